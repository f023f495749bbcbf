// The built program in a real X server: started as a user starts it, looked at
// through screenshots, clicked with a real pointer. Built a second time with
// ORVANE_WINDOWS_EXE, the same tests run the Windows executable under Wine in
// that server.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QThread>
#include <optional>
#include <vector>

#include "dial_icon.h"
#include "program_session.h"
#include "screen_reading.h"

namespace {

using orvane::Point;
using orvane_test::anyWithin;
using orvane_test::kept;
using orvane_test::yearsBackShown;

const QString kCaption = QStringLiteral("                                 O R V A N E");

bool isBlack(const QImage& image, QPoint origin, Point p) {
    return image.pixelColor(origin.x() + p.x, origin.y() + p.y) == QColor(Qt::black);
}

// Points of the window's inside that the face leaves in the window's colour:
// below the controls, away from every mark and hand.
const QPoint kBlank[] = {{10, 100}, {600, 100}, {10, 590}, {600, 590}};

// What the screenshot lacks of the face, with the window's inside at
// `origin`: nothing when the twelve marks and a pair of hands are black and
// the blank points are `background`, with nothing of another window left.
std::string faceLacks(const QImage& shot, QPoint origin, const QColor& background) {
    std::string lacks;
    for (int k = 0; k < orvane::kMarkCount; ++k)
        if (!isBlack(shot, origin, orvane::DialMark(k).outer))
            lacks += " mark " + std::to_string(k) + ';';
    if (yearsBackShown(shot, origin).empty())
        lacks += " the hands;";
    for (const QPoint p : kBlank)
        if (shot.pixelColor(origin + p) != background)
            lacks += " the window's " + background.name().toStdString() + " at (" + std::to_string(p.x()) +
                     ", " + std::to_string(p.y()) + "), not " +
                     shot.pixelColor(origin + p).name().toStdString() + ';';
    return lacks;
}

class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { orvane_test::buildTables(); }

    void SetUp() override {
        ASSERT_TRUE(session.startBus());
        // -noreset: the test's xdotool calls come and go while the program
        // starts, and an X server that resets whenever its last client leaves
        // now and then drops the program's connection in the middle of it.
        session.launch(QStringLiteral("Xvfb"), QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-noreset"),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp")},
                       session.environment());
        const std::optional<QString> display = session.firstLine(QStringLiteral("Xvfb"));
        ASSERT_TRUE(display) << "Xvfb gave no display number (Debian package xvfb)" << session.report();

        env = session.environment();
        env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + *display);
#ifdef ORVANE_WINDOWS_EXE
        // A Wine prefix of the session's own, made before the program starts so
        // that making it does not count against the window's wait; no Mono or
        // Gecko is offered for it.
        env.insert(QStringLiteral("WINEPREFIX"), session.folder() + QStringLiteral("/wine"));
        env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
        env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
        QProcess& boot = session.launch(QStringLiteral("wineboot"), QStringLiteral("wine"),
                                        {QStringLiteral("wineboot"), QStringLiteral("--init")}, env);
        ASSERT_TRUE(boot.waitForFinished(180000)) << "wineboot did not finish" << session.report();
        session.launch(QStringLiteral("orvane"), QStringLiteral("wine"), {QStringLiteral(ORVANE_WINDOWS_EXE)},
                       env);
#else
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        session.launch(QStringLiteral("orvane"), QStringLiteral(ORVANE_BINARY), {}, env);
#endif
    }

    void TearDown() override {
#ifdef ORVANE_WINDOWS_EXE
        // Wine's server outlives its programs for a while; it goes with the test.
        orvane_test::run(QStringLiteral("wineserver"), {QStringLiteral("--kill")}, env);
#endif
        EXPECT_TRUE(session.end());
        if (HasFailure())
            std::cerr << "What the processes of the test printed:" << session.report() << std::endl;
    }

    orvane_test::Result xdotool(const QStringList& arguments) {
        return orvane_test::run(QStringLiteral("xdotool"), arguments, env);
    }
    QString xdotoolOutput(const QStringList& arguments) {
        const orvane_test::Result result = xdotool(arguments);
        return result.ok ? orvane_test::withoutTrailingNewlines(result.output) : QString();
    }

    // The program's window, as soon as it is on the screen. A loaded machine
    // may take long to start it; a program that has ended will not.
    std::optional<QString> waitForWindow() {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000 && session.isRunning(QStringLiteral("orvane"))) {
            const orvane_test::Result found =
                xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("O R V A N E")});
            lastSearch = found.output + found.errors;
            if (found.ok && !found.output.trimmed().isEmpty())
                return found.output.section(QLatin1Char('\n'), 0, 0);
            QThread::msleep(100);
        }
        return std::nullopt;
    }
    // Where the window's inside lies on the screen, as the X server has it.
    std::optional<QPoint> insideOrigin(const QString& window) {
        const QString geometry = xdotoolOutput({QStringLiteral("getwindowgeometry"), window});
        lastGeometry = geometry;
        const QString position =
            geometry.section(QStringLiteral("Position: "), 1).section(QLatin1Char(' '), 0, 0);
        bool xOk = false, yOk = false;
        const QPoint at(position.section(QLatin1Char(','), 0, 0).toInt(&xOk),
                        position.section(QLatin1Char(','), 1, 1).toInt(&yOk));
        if (!xOk || !yOk)
            return std::nullopt;
        return at;
    }

    std::string noWindow() const {
        return "no window named \"O R V A N E\" appeared; the last search said: \"" +
               lastSearch.trimmed().toStdString() + "\"";
    }

    QImage screenshot() {
        QProcess import;
        import.setProcessEnvironment(env);
        import.start(QStringLiteral("import"),
                     {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
        import.waitForFinished(20000);
        return QImage::fromData(import.readAllStandardOutput(), "PNG");
    }

    orvane_test::Session session;
    QProcessEnvironment env;
    QString lastSearch;
    QString lastGeometry;
};

TEST_F(EndToEnd, WindowShowsTheRunningClockAndAnswersAClick) {
    const std::optional<QString> window = waitForWindow();
    ASSERT_TRUE(window) << noWindow();
    EXPECT_EQ(xdotoolOutput({QStringLiteral("getwindowname"), *window}).toStdString(),
              kCaption.toStdString());
    const std::optional<QPoint> origin = insideOrigin(*window);
    ASSERT_TRUE(origin) << "no position in \"" << lastGeometry.toStdString() << '"';
#ifndef ORVANE_WINDOWS_EXE
    // The program puts its window in the screen's corner; under Wine the frame
    // Windows would draw lies between.
    EXPECT_EQ(*origin, QPoint(0, 0)) << lastGeometry.toStdString();
#endif

    // On a loaded machine the program may step slowly: wait for what must come,
    // rather than for a fixed time.
    QImage before;
    std::vector<int> shownBefore;
    for (int tries = 0; tries < 100 && !anyWithin(shownBefore, 1, 200); ++tries) {
        QThread::msleep(100);
        before = screenshot();
        ASSERT_FALSE(before.isNull()) << "no screenshot (Debian package imagemagick)";
        shownBefore = yearsBackShown(before, *origin);
    }
    ASSERT_TRUE(anyWithin(shownBefore, 1, 200))
        << "the clock has not started stepping; hands seen: " << ::testing::PrintToString(shownBefore)
        << kept(before, "before");
    for (int k = 0; k < orvane::kMarkCount; ++k) {
        EXPECT_TRUE(isBlack(before, *origin, orvane::DialMark(k).inner))
            << "mark " << k << kept(before, "before");
        EXPECT_TRUE(isBlack(before, *origin, orvane::DialMark(k).outer))
            << "mark " << k << kept(before, "before");
    }
    const int stepsBefore = *std::min_element(shownBefore.begin(), shownBefore.end());

    // "+1000" sits at (48, 32) in the window, 41 x 25.
    const orvane_test::Result click =
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(origin->x() + 68),
                 QString::number(origin->y() + 44), QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(click.ok) << "xdotool: " << click.errors.toStdString();
    QImage after;
    std::vector<int> shownAfter;
    for (int tries = 0; tries < 100 && !anyWithin(shownAfter, stepsBefore + 1000, stepsBefore + 1000 + 300);
         ++tries) {
        QThread::msleep(100);
        after = screenshot();
        shownAfter = yearsBackShown(after, *origin);
    }
    EXPECT_TRUE(anyWithin(shownAfter, stepsBefore + 1000, stepsBefore + 1000 + 300))
        << "the hands did not move a thousand years back from " << stepsBefore
        << "; hands seen: " << ::testing::PrintToString(shownAfter) << kept(after, "after");
    // The hands shown before the click are gone: those still seen lie on the
    // new ones, as years apart may where the curve is flat.
    std::vector<int> left;
    for (const int old : orvane_test::leftBehind(shownAfter, 0, 200, stepsBefore + 1000))
        if (anyWithin(shownBefore, old, old))
            left.push_back(old);
    EXPECT_TRUE(left.empty()) << "the hands of these years back are still on screen: "
                              << ::testing::PrintToString(left) << kept(after, "after");
}

#ifdef ORVANE_WINDOWS_EXE
// What Windows reads off the file before it runs it: a program with a window
// and no console, which needs only Windows' own libraries, and whose icon (in
// Explorer and the task bar) is the dial, with its version in the properties.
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
}
#else
// The window manager gets the dial as the window's icon, and the class by which
// the desktop entry claims the window, so title bar and task switcher show it.
TEST_F(EndToEnd, WindowCarriesTheDialIconAndTheEntrysClass) {
    const std::optional<QString> window = waitForWindow();
    ASSERT_TRUE(window) << noWindow();

    QFile entry(QStringLiteral(ORVANE_DESKTOP_ENTRY));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    QString entryClass;
    for (const QByteArray& line : entry.readAll().split('\n'))
        if (line.startsWith("StartupWMClass="))
            entryClass = QString::fromUtf8(line.mid(line.indexOf('=') + 1));
    ASSERT_FALSE(entryClass.isEmpty());
    const QString wmClass = orvane_test::withoutTrailingNewlines(
        orvane_test::run(QStringLiteral("xprop"),
                         {QStringLiteral("-id"), *window, QStringLiteral("WM_CLASS")}, env)
            .output);
    EXPECT_TRUE(wmClass.endsWith(QStringLiteral(", \"%1\"").arg(entryClass)))
        << wmClass.toStdString() << " (Debian package x11-utils)";

    // Width, height and that many ARGB pixels, for each size the program offers.
    const QString property = orvane_test::withoutTrailingNewlines(
        orvane_test::run(QStringLiteral("xprop"),
                         {QStringLiteral("-id"), *window, QStringLiteral("-notype"), QStringLiteral("-f"),
                          QStringLiteral("_NET_WM_ICON"), QStringLiteral("32c"), QStringLiteral("=$0+"),
                          QStringLiteral("_NET_WM_ICON")},
                         env)
            .output);
    const QStringList numbers = property.section(QLatin1Char('='), 1).split(QStringLiteral(", "));
    QImage icon;
    for (qsizetype i = 0; i + 2 <= numbers.size() && icon.isNull();) {
        const int width = numbers[i].toInt();
        const int height = numbers[i + 1].toInt();
        if (width <= 0 || height <= 0 || i + 2 + qsizetype(width) * height > numbers.size())
            break;
        if (width == 128 && height == 128) {
            icon = QImage(width, height, QImage::Format_ARGB32);
            for (int p = 0; p < width * height; ++p)
                icon.setPixel(p % width, p / width, numbers[i + 2 + p].toUInt());
        }
        i += 2 + qsizetype(width) * height;
    }
    ASSERT_FALSE(icon.isNull()) << "no 128-pixel icon on the window: " << property.left(200).toStdString();
    EXPECT_EQ(orvane_test::dialIconMismatches(icon), "");
}
#endif

// The picture must come back whole when the window is uncovered or shown
// again, not only the marks and hands that the next steps draw again.
TEST_F(EndToEnd, DialAndHandsSurviveBeingCoveredAndHidden) {
    const std::optional<QString> window = waitForWindow();
    ASSERT_TRUE(window) << noWindow();
    const std::optional<QPoint> origin = insideOrigin(*window);
    ASSERT_TRUE(origin) << "no position in \"" << lastGeometry.toStdString() << '"';
    // The window's colour and, on it, the whole face with the hands of a step.
    QImage before;
    QColor background;
    const bool whole = orvane_test::waitUntil([&] {
        before = screenshot();
        background = before.pixelColor(*origin + kBlank[0]);
        return background != QColor(Qt::black) && faceLacks(before, *origin, background).empty();
    });
    ASSERT_TRUE(whole) << "the face is not whole before it is covered; it lacks"
                       << faceLacks(before, *origin, background) << kept(before, "before");

    QProcess& cover =
        session.launch(QStringLiteral("xlogo"), QStringLiteral("xlogo"),
                       {QStringLiteral("-geometry"), QStringLiteral("620x620+0+0"), QStringLiteral("-fg"),
                        QStringLiteral("red"), QStringLiteral("-bg"), QStringLiteral("red")},
                       env);
    ASSERT_EQ(cover.state(), QProcess::Running) << "xlogo did not start (Debian package x11-apps)";
    QImage covered;
    const bool coveredInTime = orvane_test::waitUntil([&] {
        covered = screenshot();
        return covered.pixelColor(origin->x() + orvane::kCentre.x, origin->y() + orvane::kCentre.y) ==
               QColor(Qt::red);
    });
    EXPECT_TRUE(coveredInTime) << "the window was not covered" << kept(covered, "covered");
    cover.kill();
    cover.waitForFinished(5000);

    // What covered or hid the window stays on screen until the window
    // repaints itself: the blank points show it even where the steps redraw
    // the marks and hands.
    QImage uncovered;
    EXPECT_TRUE(orvane_test::waitUntil([&] {
        uncovered = screenshot();
        return faceLacks(uncovered, *origin, background).empty();
    })) << "after covering the face lacks"
        << faceLacks(uncovered, *origin, background) << kept(uncovered, "uncovered");

    for (const char* action : {"windowunmap", "windowmap"}) {
        const orvane_test::Result result =
            xdotool({QLatin1String(action), QStringLiteral("--sync"), *window});
        EXPECT_TRUE(result.ok) << action << ": " << result.errors.toStdString();
    }
    QImage shown;
    EXPECT_TRUE(orvane_test::waitUntil([&] {
        shown = screenshot();
        return faceLacks(shown, *origin, background).empty();
    })) << "after hiding the face lacks"
        << faceLacks(shown, *origin, background) << kept(shown, "shown-again");
}

}  // namespace
