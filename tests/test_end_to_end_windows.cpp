// The Windows program under Wine, in an X server and a Wine prefix of the
// test's own: the window's clock, its face after covering and hiding, what
// Windows reads off the file, and the scales Windows offers. make
// check-windows builds and runs these.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QXmlStreamReader>
#include <cmath>
#include <optional>

#include "dial_icon.h"
#include "end_to_end.h"

namespace {

using orvane::Point;
using orvane_test::kept;
using orvane_test::marksShown;

class EndToEnd : public orvane_test::ProgramOnScreen {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startDisplay());
        ASSERT_NO_FATAL_FAILURE(bootWine());
        session.launch(QStringLiteral("orvane"), QStringLiteral("wine"), {QStringLiteral(ORVANE_WINDOWS_EXE)},
                       env);
    }
};

// Under Wine the frame Windows would draw lies between the screen's corner
// and the window's inside.
TEST_F(EndToEnd, WindowShowsTheRunningClockAndAnswersAClick) {
    const std::optional<QString> window = waitForWindow();
    ASSERT_TRUE(window) << noWindow();
    EXPECT_EQ(xdotoolOutput({QStringLiteral("getwindowname"), *window}).toStdString(),
              orvane_test::kCaption.toStdString());
    const std::optional<QPoint> origin = insideOrigin(*window);
    ASSERT_TRUE(origin) << "no position in \"" << lastGeometry.toStdString() << '"';

    expectRunningClockAnswersAClick(*origin);
}

// What Windows reads off the file before it runs it: a program with a window
// and no console, which needs only Windows' own libraries, and whose icon (in
// Explorer and the task bar) is the dial, with its version in the properties
// and a manifest.
TEST_F(EndToEnd, ExecutableIsAWindowsProgramWithTheDialIcon) {
    const std::optional<QString> window = waitForWindow();
    ASSERT_TRUE(window) << noWindow();
    const QString exe = QStringLiteral(ORVANE_WINDOWS_EXE);

    const orvane_test::Result headers =
        orvane_test::run(QStringLiteral("x86_64-w64-mingw32-objdump"), {QStringLiteral("-p"), exe}, env);
    ASSERT_TRUE(headers.ok) << headers.errors.toStdString() << " (Debian package binutils-mingw-w64-x86-64)";
    EXPECT_TRUE(headers.output.contains(QStringLiteral("(Windows GUI)"))) << "not a Windows GUI program";
    // Every library it imports is one that Windows itself has (Wine's copy of
    // system32 stands in for it): nothing of Qt or the compiler's runtime. The
    // api-ms-win-* names are API sets, which Windows' loader resolves itself.
    const QDir system32(env.value(QStringLiteral("WINEPREFIX")) +
                        QStringLiteral("/drive_c/windows/system32"));
    const QStringList present = system32.entryList(QDir::Files);
    QStringList imported, missing;
    for (const QString& line : headers.output.split(QLatin1Char('\n')))
        if (line.trimmed().startsWith(QStringLiteral("DLL Name:")))
            imported << line.section(QLatin1Char(':'), 1).trimmed();
    for (const QString& dll : imported)
        if (!present.contains(dll, Qt::CaseInsensitive) && !dll.startsWith(QStringLiteral("api-ms-win-")))
            missing << dll;
    EXPECT_FALSE(imported.isEmpty()) << headers.output.left(2000).toStdString();
    EXPECT_TRUE(missing.isEmpty()) << "imports libraries Windows lacks: " << missing.join(u' ').toStdString();

    const QString folder = session.folder();
    const orvane_test::Result group =
        orvane_test::run(QStringLiteral("wrestool"),
                         {QStringLiteral("-x"), QStringLiteral("--type=14"), QStringLiteral("-o"),
                          folder + QStringLiteral("/orvane.ico"), exe},
                         env);
    ASSERT_TRUE(group.ok) << "no icon in the executable: " << group.errors.toStdString()
                          << " (Debian package icoutils)";
    const orvane_test::Result icon128 = orvane_test::run(
        QStringLiteral("icotool"),
        {QStringLiteral("-x"), QStringLiteral("-w"), QStringLiteral("128"), QStringLiteral("-o"),
         folder + QStringLiteral("/icon-128.png"), folder + QStringLiteral("/orvane.ico")},
        env);
    ASSERT_TRUE(icon128.ok) << icon128.errors.toStdString();
    const QImage icon(folder + QStringLiteral("/icon-128.png"));
    EXPECT_EQ(orvane_test::dialIconMismatches(icon.convertToFormat(QImage::Format_ARGB32)), "");

    QProcess resource;  // binary, its strings UTF-16
    resource.start(QStringLiteral("wrestool"),
                   {QStringLiteral("-x"), QStringLiteral("--raw"), QStringLiteral("--type=16"), exe});
    ASSERT_TRUE(resource.waitForFinished(20000) && resource.exitCode() == 0)
        << "no version information: " << resource.readAllStandardError().toStdString();
    const QByteArray bytes = resource.readAllStandardOutput();
    for (const QString& text : {QStringLiteral("ORVANE"), QStringLiteral(ORVANE_VERSION)}) {
        const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        EXPECT_TRUE(bytes.contains(utf16)) << "the version information lacks \"" << text.toStdString() << '"';
    }

    // Its manifest, which Windows reads before the program runs: the systems
    // it was made for and the scaling it does itself.
    const orvane_test::Result manifest =
        orvane_test::run(QStringLiteral("wrestool"),
                         {QStringLiteral("-x"), QStringLiteral("--raw"), QStringLiteral("--type=24"),
                          QStringLiteral("--name=1"), exe},
                         env);
    ASSERT_TRUE(manifest.ok && !manifest.output.isEmpty())
        << "no manifest: " << manifest.errors.toStdString();
    QStringList supported, awareness;
    QString level;
    QXmlStreamReader xml(manifest.output);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("supportedOS"))
            supported << xml.attributes().value(QLatin1String("Id")).toString();
        else if (xml.name() == QLatin1String("dpiAwareness"))
            awareness << xml.readElementText().split(QLatin1Char(','));
        else if (xml.name() == QLatin1String("requestedExecutionLevel"))
            level = xml.attributes().value(QLatin1String("level")).toString();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << '\n' << manifest.output.toStdString();
    // One identifier stands for Windows 10 and 11.
    EXPECT_EQ(supported, QStringList{QStringLiteral("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}")})
        << manifest.output.toStdString();
    EXPECT_EQ(awareness.value(0).trimmed(), QStringLiteral("PerMonitorV2")) << manifest.output.toStdString();
    EXPECT_EQ(level, QStringLiteral("asInvoker")) << manifest.output.toStdString();
}

TEST_F(EndToEnd, DialAndHandsSurviveBeingCoveredAndHidden) { expectFaceWholeAfterCoveringAndHiding(); }

// The scales Windows offers on high-density screens, set as its display
// settings set them: the window is drawn at the screen's own pixels, its
// layout and marks at their places scaled, and its buttons answer there.
struct Scale {
    int logPixels;
    qreal ratio;
};

void PrintTo(const Scale& scale, std::ostream* out) {
    *out << "LogPixels " << scale.logPixels << ", ratio " << scale.ratio;
}

class AtScale : public orvane_test::ProgramOnScreen, public ::testing::WithParamInterface<Scale> {
protected:
    void SetUp() override {
        // Room for the window at twice its size, frame and all.
        ASSERT_NO_FATAL_FAILURE(startDisplay({2048, 1536}));
        ASSERT_NO_FATAL_FAILURE(bootWine(GetParam().logPixels));
        session.launch(QStringLiteral("orvane"), QStringLiteral("wine"), {QStringLiteral(ORVANE_WINDOWS_EXE)},
                       env);
    }
};

// Length of the run of black through `at` along `step`.
int blackRun(const QImage& image, QPoint at, QPoint step) {
    const auto black = [&](QPoint p) { return image.valid(p) && image.pixelColor(p) == QColor(Qt::black); };
    if (!black(at))
        return 0;
    int length = 1;
    for (QPoint p = at + step; black(p); p += step)
        ++length;
    for (QPoint p = at - step; black(p); p -= step)
        ++length;
    return length;
}

TEST_P(AtScale, WindowIsDrawnAtTheScaleWithItsLayoutAndMarks) {
    const qreal ratio = GetParam().ratio;
    const std::optional<QString> window = waitForWindow();
    ASSERT_TRUE(window) << noWindow();
    const std::optional<QPoint> origin = insideOrigin(*window);
    ASSERT_TRUE(origin) << "no position in \"" << lastGeometry.toStdString() << '"';
    // The inside is the layout's at the scale: at least 778 x 598, at most
    // the 797 x 637 the window takes with its frame, the last device pixel
    // taken whole.
    const QString size = lastGeometry.section(QStringLiteral("Geometry: "), 1).trimmed();
    const int width = size.section(QLatin1Char('x'), 0, 0).toInt();
    const int height = size.section(QLatin1Char('x'), 1, 1).toInt();
    EXPECT_TRUE(width >= 778 * ratio && width <= std::ceil(797 * ratio) && height >= 598 * ratio &&
                height <= std::ceil(637 * ratio))
        << "the window's inside is " << size.toStdString();

    QImage shown;
    ASSERT_TRUE(orvane_test::waitUntil(
        [&] {
            shown = screenshot();
            return marksShown(shown, *origin, ratio);
        },
        20000))
        << "the marks are not at " << ratio << " times their places" << kept(shown, "marks");
    // Sharp: each mark is its pen's width times the ratio across, drawn in
    // the screen's pixels rather than stretched from a smaller picture, which
    // at twice the size would leave every two-by-two block of pixels one
    // colour.
    struct Mark {
        int k;
        QPoint across;
    };
    const Mark marks[] = {{0, {1, 0}}, {3, {0, 1}}, {6, {1, 0}}, {9, {0, 1}}};
    for (const Mark& m : marks) {
        const orvane::MarkPoints mark = orvane::DialMark(m.k);
        const Point middle{(mark.inner.x + mark.outer.x) / 2, (mark.inner.y + mark.outer.y) / 2};
        EXPECT_NEAR(blackRun(shown, *origin + orvane_test::devicePixel(middle, ratio), m.across),
                    orvane::kMarkPenWidth * ratio, 1.0)
            << "mark " << m.k << kept(shown, "marks");
    }
    if (ratio == 2) {
        const QImage inside = shown.copy(QRect(*origin, QSize(width, height)));
        bool finerThanBlocks = false;
        for (int y = 0; y + 1 < inside.height() && !finerThanBlocks; y += 2)
            for (int x = 0; x + 1 < inside.width() && !finerThanBlocks; x += 2)
                finerThanBlocks = inside.pixel(x, y) != inside.pixel(x + 1, y) ||
                                  inside.pixel(x, y) != inside.pixel(x, y + 1) ||
                                  inside.pixel(x, y) != inside.pixel(x + 1, y + 1);
        EXPECT_TRUE(finerThanBlocks) << "the window is a picture at 100 % doubled" << kept(shown, "marks");
    }

    expectRunningClockAnswersAClick(*origin, ratio);
}

INSTANTIATE_TEST_SUITE_P(Wine, AtScale, ::testing::Values(Scale{144, 1.5}, Scale{192, 2}),
                         [](const ::testing::TestParamInfo<Scale>& info) {
                             return "percent" + std::to_string(qRound(info.param.ratio * 100));
                         });
}  // namespace
