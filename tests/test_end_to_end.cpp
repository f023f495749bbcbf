// The built program in a real X server: started as a user starts it, looked at
// through screenshots, clicked with a real pointer. Built a second time with
// ORVANE_WINDOWS_EXE, the same tests run the Windows executable under Wine in
// that server, and with them the installer and the scales Windows offers.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <iterator>
#include <map>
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

// Whether the point of the window, drawn at `ratio`, is black on the screen.
bool isBlack(const QImage& image, QPoint origin, Point p, qreal ratio = 1) {
    const QPoint at = origin + orvane_test::devicePixel(p, ratio);
    return image.pixelColor(at.x(), at.y()) == QColor(Qt::black);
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
        ASSERT_NO_FATAL_FAILURE(startDisplay());
#ifdef ORVANE_WINDOWS_EXE
        ASSERT_NO_FATAL_FAILURE(bootWine());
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

    // An X server of the test's own, `size` pixels large, and its bus.
    void startDisplay(QSize size = {1024, 768}) {
        ASSERT_TRUE(session.startBus());
        // -noreset: the test's xdotool calls come and go while the program
        // starts, and an X server that resets whenever its last client leaves
        // now and then drops the program's connection in the middle of it.
        session.launch(QStringLiteral("Xvfb"), QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                        QStringLiteral("-noreset"), QStringLiteral("-nolisten"), QStringLiteral("tcp")},
                       session.environment());
        const std::optional<QString> display = session.firstLine(QStringLiteral("Xvfb"));
        ASSERT_TRUE(display) << "Xvfb gave no display number (Debian package xvfb)" << session.report();
        env = session.environment();
        env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + *display);
    }

#ifdef ORVANE_WINDOWS_EXE
    // A Wine prefix of the session's own, made before the program starts so
    // that making it does not count against the window's wait; no Mono or
    // Gecko is offered for it. Its scale is `logPixels` dots per inch, 96
    // being 100 %, set where Windows' display settings keep it. Wine's
    // server keeps its socket under TMPDIR, which goes with the session.
    void bootWine(int logPixels = 96) {
        env.insert(QStringLiteral("WINEPREFIX"), session.folder() + QStringLiteral("/wine"));
        const QString temporary = session.folder() + QStringLiteral("/tmp");
        ASSERT_TRUE(QDir().mkpath(temporary)) << temporary.toStdString();
        env.insert(QStringLiteral("TMPDIR"), temporary);
        env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
        env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
        QProcess& boot = session.launch(QStringLiteral("wineboot"), QStringLiteral("wine"),
                                        {QStringLiteral("wineboot"), QStringLiteral("--init")}, env);
        ASSERT_TRUE(boot.waitForFinished(180000)) << "wineboot did not finish" << session.report();
        if (logPixels == 96)
            return;
        const orvane_test::Result set =
            wine({QStringLiteral("reg"), QStringLiteral("add"),
                  QStringLiteral("HKCU\\Control Panel\\Desktop"), QStringLiteral("/v"),
                  QStringLiteral("LogPixels"), QStringLiteral("/t"), QStringLiteral("REG_DWORD"),
                  QStringLiteral("/d"), QString::number(logPixels), QStringLiteral("/f")});
        ASSERT_TRUE(set.ok) << "reg add LogPixels: " << set.output.toStdString() << set.errors.toStdString();
    }

    // A Windows program run to its end under the test's prefix.
    orvane_test::Result wine(const QStringList& arguments, int milliseconds = 60000) {
        return orvane_test::run(QStringLiteral("wine"), arguments, env, QString(), milliseconds);
    }
#endif

    orvane_test::Result xdotool(const QStringList& arguments) {
        return orvane_test::run(QStringLiteral("xdotool"), arguments, env);
    }
    QString xdotoolOutput(const QStringList& arguments) {
        const orvane_test::Result result = xdotool(arguments);
        return result.ok ? orvane_test::withoutTrailingNewlines(result.output) : QString();
    }

    // The program's window, as soon as it is on the screen. A loaded machine
    // may take long to start it; a program that has ended will not, unless
    // what the test started was only a launcher.
    std::optional<QString> waitForWindow(bool launcherOnly = false) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000 && (launcherOnly || session.isRunning(QStringLiteral("orvane")))) {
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

    // The clock steps, its marks are shown, and a click on "+1000" moves the
    // hands a thousand years back, leaving none of the old ones behind: the
    // window's inside at `origin` on the screen, drawn at `ratio`.
    void expectRunningClockAnswersAClick(QPoint origin, qreal ratio = 1) {
        // On a loaded machine the program may step slowly: wait for what must come,
        // rather than for a fixed time.
        QImage before;
        std::vector<int> shownBefore;
        for (int tries = 0; tries < 100 && !anyWithin(shownBefore, 1, 200); ++tries) {
            QThread::msleep(100);
            before = screenshot();
            ASSERT_FALSE(before.isNull()) << "no screenshot (Debian package imagemagick)";
            shownBefore = yearsBackShown(before, origin, ratio);
        }
        ASSERT_TRUE(anyWithin(shownBefore, 1, 200))
            << "the clock has not started stepping; hands seen: " << ::testing::PrintToString(shownBefore)
            << kept(before, "before");
        for (int k = 0; k < orvane::kMarkCount; ++k) {
            EXPECT_TRUE(isBlack(before, origin, orvane::DialMark(k).inner, ratio))
                << "mark " << k << kept(before, "before");
            EXPECT_TRUE(isBlack(before, origin, orvane::DialMark(k).outer, ratio))
                << "mark " << k << kept(before, "before");
        }
        const int stepsBefore = *std::min_element(shownBefore.begin(), shownBefore.end());

        // "+1000" sits at (48, 32) in the window, 41 x 25.
        const QPoint button = origin + orvane_test::devicePixel({68, 44}, ratio);
        const orvane_test::Result click =
            xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(button.x()),
                     QString::number(button.y()), QStringLiteral("click"), QStringLiteral("1")});
        EXPECT_TRUE(click.ok) << "xdotool: " << click.errors.toStdString();
        QImage after;
        std::vector<int> shownAfter;
        for (int tries = 0;
             tries < 100 && !anyWithin(shownAfter, stepsBefore + 1000, stepsBefore + 1000 + 300); ++tries) {
            QThread::msleep(100);
            after = screenshot();
            shownAfter = yearsBackShown(after, origin, ratio);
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

    expectRunningClockAnswersAClick(*origin);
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

#ifndef ORVANE_WINDOWS_EXE
// The log is one text box under a real X server: after Tab and Shift+Tab
// typing goes in at its caret, at the end, and the view stays with the
// newest line; a selection made with the mouse is there again, and copies
// the same text, after the user has been in another window.
TEST_F(EndToEnd, LogKeepsItsCaretAndSelectionAsATextBox) {
    const std::optional<QString> window = waitForWindow();
    ASSERT_TRUE(window) << noWindow();
    const std::optional<QPoint> origin = insideOrigin(*window);
    ASSERT_TRUE(origin) << "no position in \"" << lastGeometry.toStdString() << '"';
    const auto selection = [&](const char* which) {
        return orvane_test::run(QStringLiteral("xclip"),
                                {QStringLiteral("-o"), QStringLiteral("-selection"), QLatin1String(which)},
                                env)
            .output;
    };
    const auto keys = [&](const QStringList& names) {
        const orvane_test::Result pressed = xdotool(
            QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")} + names);
        EXPECT_TRUE(pressed.ok) << "xdotool key: " << pressed.errors.toStdString();
    };
    const auto focus = [&](const QString& id) {
        return xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id}).ok;
    };
    ASSERT_TRUE(focus(*window)) << "the window took no focus";
    // The log fills past its height first, so that a view that jumped to the
    // top would show.
    QImage shot;
    const QRect log(*origin + QPoint(624, 8), QSize(153, 585));
    ASSERT_TRUE(orvane_test::waitUntil([&] {
        keys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c"), QStringLiteral("ctrl+End")});
        return selection("clipboard").count(QLatin1Char('\n')) >= 40;
    })) << "the log did not fill: "
        << selection("clipboard").toStdString();

    keys({QStringLiteral("Tab"), QStringLiteral("shift+Tab"), QStringLiteral("W")});
    keys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c"), QStringLiteral("ctrl+End")});
    const QString text = selection("clipboard");
    const QStringList lines = text.split(QLatin1Char('\n'));
    const qsizetype typed = lines.indexOf(QRegularExpression(QStringLiteral("^\\d+\t\\d+W$")));
    EXPECT_GE(typed, 40) << "the W did not land at the end of the newest line:\n" << text.toStdString();
    EXPECT_FALSE(text.startsWith(QLatin1Char('W'))) << "the W landed at the start";
    // The view did not jump to the top: it still follows the new lines, so
    // its top rows change.
    const QRect topRows(log.topLeft(), QSize(log.width(), 60));
    const QImage before = screenshot().copy(topRows);
    EXPECT_TRUE(orvane_test::waitUntil([&] {
        shot = screenshot();
        return shot.copy(topRows) != before;
    })) << "the log stopped following after the W was typed"
        << kept(shot, "log");

    // Rows 3 to 6 selected with the mouse, as a user drags.
    const QPoint from = log.topLeft() + QPoint(6, 3 * 19 + 9);
    const QPoint to = from + QPoint(60, 3 * 19);
    const orvane_test::Result dragged =
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(from.x()),
                 QString::number(from.y()), QStringLiteral("mousedown"), QStringLiteral("1"),
                 QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(to.x()),
                 QString::number(to.y()), QStringLiteral("sleep"), QStringLiteral("1"),
                 QStringLiteral("mouseup"), QStringLiteral("1")});
    ASSERT_TRUE(dragged.ok) << "xdotool: " << dragged.errors.toStdString();
    QString primary;
    ASSERT_TRUE(orvane_test::waitUntil([&] {
        primary = selection("primary");
        return primary.count(QLatin1Char('\n')) == 3;
    })) << "the drag selected \""
        << primary.toStdString() << '"';

    // Another window takes the focus a while, then the clock's window again.
    QProcess& other = session.launch(QStringLiteral("xlogo"), QStringLiteral("xlogo"),
                                     {QStringLiteral("-geometry"), QStringLiteral("200x200+820+0")}, env);
    ASSERT_EQ(other.state(), QProcess::Running) << "xlogo did not start (Debian package x11-apps)";
    std::optional<QString> xlogo;
    ASSERT_TRUE(orvane_test::waitUntil([&] {
        const orvane_test::Result found =
            xdotool({QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("xlogo")});
        if (found.ok && !found.output.trimmed().isEmpty())
            xlogo = found.output.section(QLatin1Char('\n'), 0, 0);
        return xlogo && focus(*xlogo);
    })) << "xlogo took no focus";
    QThread::msleep(1500);
    ASSERT_TRUE(focus(*window));
    keys({QStringLiteral("ctrl+c")});
    EXPECT_EQ(selection("clipboard").toStdString(), primary.toStdString())
        << "the selection did not outlast the switch";
    // And it still shows, in the highlight colour, where the mouse made it.
    shot = screenshot();
    const QColor highlight = shot.pixelColor(from + QPoint(30, 19));
    EXPECT_NE(highlight, shot.pixelColor(log.topLeft() + QPoint(140, 2))) << kept(shot, "selection");
    other.kill();
    other.waitForFinished(5000);
}
#endif

#ifdef ORVANE_WINDOWS_EXE
// Left of the dial, where nothing but the window's colour is ever drawn.
constexpr Point kBesideTheDial{10, 300};

// Whether the window shows the dial: all twelve marks black at both ends, and
// painted, not black, beside the dial, where an unpainted window is black too.
bool marksShown(const QImage& image, QPoint origin, qreal ratio = 1) {
    if (isBlack(image, origin, kBesideTheDial, ratio))
        return false;
    for (int k = 0; k < orvane::kMarkCount; ++k)
        if (!isBlack(image, origin, orvane::DialMark(k).inner, ratio) ||
            !isBlack(image, origin, orvane::DialMark(k).outer, ratio))
            return false;
    return true;
}

QByteArray digest(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result().toHex() : QByteArray();
}

// Every file below `folder`, by its path there, with its digest.
std::map<QString, QByteArray> filesBelow(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator found(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (found.hasNext()) {
        const QString path = found.next();
        files[QDir(folder).relativeFilePath(path)] = digest(path);
    }
    return files;
}

std::string listed(const std::map<QString, QByteArray>& files) {
    std::string text;
    for (const auto& [path, hash] : files)
        text += "\n  " + path.toStdString();
    return text.empty() ? " nothing" : text;
}

// The installer as Windows users run it, silently, in a prefix of the test's
// own with an X server for the program it installs.
class Installer : public EndToEnd {
protected:
    static constexpr const char* kEntry =
        "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ORVANE";

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startDisplay());
        ASSERT_NO_FATAL_FAILURE(bootWine());
        QStringList users =
            QDir(drive() + QStringLiteral("/users")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        users.removeAll(QStringLiteral("Public"));
        ASSERT_EQ(users.size(), 1) << "users in the prefix: " << users.join(u' ').toStdString();
        user = users.first();
    }

    QString drive() const { return env.value(QStringLiteral("WINEPREFIX")) + QStringLiteral("/drive_c"); }
    // Where the prefix keeps a path of drive C:.
    QString onDrive(const QString& windowsPath) const {
        return drive() + QString(windowsPath).remove(0, 2).replace(QLatin1Char('\\'), QLatin1Char('/'));
    }
    // The user's programs folder, where the installer goes unless told.
    QString defaultFolder() const {
        return QStringLiteral("C:\\users\\%1\\AppData\\Local\\Programs\\ORVANE").arg(user);
    }
    QString shortcut() const {
        return drive() +
               QStringLiteral("/users/%1/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/ORVANE.lnk")
                   .arg(user);
    }

    // Every file on drive C: but those in Windows' own folder, where Wine
    // keeps its state, and in the temporary folders.
    std::map<QString, QByteArray> userFiles() const {
        std::map<QString, QByteArray> files;
        for (const QString& top : QDir(drive()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (top != QLatin1String("windows"))
                for (const auto& [path, hash] : filesBelow(drive() + QLatin1Char('/') + top))
                    if (!path.contains(QStringLiteral("/Temp/")))
                        files[top + QLatin1Char('/') + path] = hash;
        return files;
    }

    // The installer run to its end with `arguments`, as it must: it does
    // its work before it ends.
    ::testing::AssertionResult install(const QString& installer, const QStringList& arguments = {}) {
        const orvane_test::Result ran =
            wine(QStringList{installer, QStringLiteral("/S")} + arguments, 180000);
        if (!ran.ok)
            return ::testing::AssertionFailure()
                   << "the installer failed: " << ran.output.toStdString() << ran.errors.toStdString();
        return ::testing::AssertionSuccess();
    }

    // The values of the uninstall entry by name, as reg.exe reads them;
    // nothing when there is no entry.
    std::map<QString, QString> uninstallEntry() {
        const orvane_test::Result query =
            wine({QStringLiteral("reg"), QStringLiteral("query"), QLatin1String(kEntry)});
        lastQuery = query.output + query.errors;
        std::map<QString, QString> values;
        if (!query.ok)
            return values;
        // "    Name    REG_TYPE    value", the value maybe with spaces in it.
        for (const QString& line : query.output.split(QLatin1Char('\n'))) {
            const QStringList fields = line.trimmed().split(QStringLiteral("    "));
            if (fields.size() >= 3 && fields[1].startsWith(QStringLiteral("REG_")))
                values[fields[0]] = fields.mid(2).join(QStringLiteral("    "));
        }
        return values;
    }

    // The installer's own trace of the program, anywhere in the user's part
    // of the registry.
    QString registryMentions() {
        const orvane_test::Result query = wine({QStringLiteral("reg"), QStringLiteral("query"),
                                                QStringLiteral("HKCU\\Software"), QStringLiteral("/s")});
        if (!query.ok)
            return QStringLiteral("reg query failed: ") + query.errors;
        QStringList found;
        for (const QString& line : query.output.split(QLatin1Char('\n')))
            if (line.contains(QStringLiteral("orvane"), Qt::CaseInsensitive))
                found << line.trimmed();
        return found.join(QLatin1Char('\n'));
    }

    // Whether every program of the prefix, and so Wine's server, has ended
    // within a minute.
    bool allProgramsEnded() {
        return orvane_test::run(QStringLiteral("wineserver"), {QStringLiteral("--wait")}, env, QString(),
                                60000)
            .ok;
    }

    QString user;
    QString lastQuery;
};

TEST_F(Installer, InstallsSilentlyStartsFromTheStartMenuAndUninstallsWithoutATrace) {
    const std::map<QString, QByteArray> before = userFiles();
    ASSERT_TRUE(install(QStringLiteral(ORVANE_WINDOWS_INSTALLER)));

    // The zip's files, byte for byte, and the uninstaller: nothing more.
    const QString folder = defaultFolder();
    std::map<QString, QByteArray> expected = filesBelow(QStringLiteral(ORVANE_WINDOWS_STAGE));
    std::map<QString, QByteArray> installed = filesBelow(onDrive(folder));
    EXPECT_TRUE(installed.erase(QStringLiteral("uninstall.exe")))
        << "no uninstall.exe in " << folder.toStdString();
    EXPECT_EQ(installed, expected) << "installed:" << listed(installed)
                                   << "\nin the zip:" << listed(expected);
    EXPECT_EQ(digest(onDrive(folder + QStringLiteral("\\orvane.exe"))),
              digest(QStringLiteral(ORVANE_WINDOWS_EXE)));
    ASSERT_TRUE(QFile::exists(shortcut())) << "no Start-menu shortcut " << shortcut().toStdString();

    const std::map<QString, QString> entry = uninstallEntry();
    const QString uninstaller = QLatin1Char('"') + folder + QStringLiteral("\\uninstall.exe\"");
    const std::pair<const char*, QString> values[] = {
        {"DisplayName", QStringLiteral("ORVANE")},
        {"DisplayVersion", QStringLiteral(ORVANE_VERSION)},
        {"Publisher", QStringLiteral("The ORVANE developers")},
        {"DisplayIcon", folder + QStringLiteral("\\orvane.exe,0")},
        {"InstallLocation", folder},
        {"UninstallString", uninstaller},
        {"QuietUninstallString", uninstaller + QStringLiteral(" /S")},
        {"NoModify", QStringLiteral("0x1")},
        {"NoRepair", QStringLiteral("0x1")},
    };
    for (const auto& [name, value] : values) {
        const auto found = entry.find(QLatin1String(name));
        EXPECT_TRUE(found != entry.end() && found->second == value)
            << name << " should be " << value.toStdString() << "; reg query said:\n"
            << lastQuery.toStdString();
    }
    // In KiB, what the files take: at least their bytes, at most a cluster more each.
    qint64 bytes = 0;
    for (const auto& [path, hash] : expected)
        bytes += QFileInfo(QStringLiteral(ORVANE_WINDOWS_STAGE "/") + path).size();
    const auto size = entry.find(QStringLiteral("EstimatedSize"));
    ASSERT_TRUE(size != entry.end()) << lastQuery.toStdString();
    const qint64 kib = size->second.toLongLong(nullptr, 16);
    EXPECT_GE(kib * 1024, bytes) << size->second.toStdString();
    EXPECT_LE(kib * 1024, bytes + qint64(expected.size()) * 4096) << size->second.toStdString();

    // Started from its Start-menu entry, as a user starts it, through Wine's
    // start, which returns at once.
    session.launch(QStringLiteral("orvane"), QStringLiteral("wine"),
                   {QStringLiteral("start"), QStringLiteral("/unix"), shortcut()}, env);
    const std::optional<QString> window = waitForWindow(true);
    ASSERT_TRUE(window) << noWindow();
    const std::optional<QPoint> origin = insideOrigin(*window);
    ASSERT_TRUE(origin) << "no position in \"" << lastGeometry.toStdString() << '"';
    QImage shown;
    EXPECT_TRUE(orvane_test::waitUntil(
        [&] {
            shown = screenshot();
            return marksShown(shown, *origin);
        },
        20000))
        << "the installed program shows no marks" << kept(shown, "installed");
    // Closed as its window's close button closes it, before it is removed.
    const orvane_test::Result closed =
        wine({QStringLiteral("taskkill"), QStringLiteral("/im"), QStringLiteral("orvane.exe")});
    EXPECT_TRUE(closed.ok) << closed.output.toStdString() << closed.errors.toStdString();
    ASSERT_TRUE(allProgramsEnded()) << "the program did not end when asked to close";

    // As Windows' list of installed apps runs it. The uninstaller copies
    // itself away and returns at once; that copy has done its work when every
    // program of the prefix has ended.
    const QString quiet = entry.count(QStringLiteral("QuietUninstallString"))
                              ? entry.at(QStringLiteral("QuietUninstallString"))
                              : uninstaller + QStringLiteral(" /S");
    const orvane_test::Result uninstalled =
        wine({quiet.section(QLatin1Char('"'), 1, 1), quiet.section(QLatin1Char('"'), 2).trimmed()});
    EXPECT_TRUE(uninstalled.ok) << uninstalled.output.toStdString() << uninstalled.errors.toStdString();
    ASSERT_TRUE(allProgramsEnded()) << "the uninstaller did not end";
    EXPECT_FALSE(QFileInfo::exists(onDrive(folder)))
        << "the folder is left: " << listed(filesBelow(onDrive(folder)));
    EXPECT_FALSE(QFile::exists(shortcut())) << "the shortcut is left";
    EXPECT_TRUE(uninstallEntry().empty()) << "the entry is left:\n" << lastQuery.toStdString();
    const std::map<QString, QByteArray> after = userFiles();
    std::map<QString, QByteArray> added, gone;
    std::ranges::set_difference(after, before, std::inserter(added, added.end()));
    std::ranges::set_difference(before, after, std::inserter(gone, gone.end()));
    EXPECT_TRUE(added.empty() && gone.empty())
        << "on drive C:, new or changed:" << listed(added) << "\ngone or changed:" << listed(gone);
    EXPECT_EQ(registryMentions().toStdString(), "");
}

// A newer version installed over an older one replaces it where the user put
// it: the older one's files go, the entry names the new version, and one
// shortcut starts it. The older installer is this one built with an earlier
// version and a file this version does not have.
TEST_F(Installer, NewerVersionReplacesAnOlderOne) {
    const QString folder = QStringLiteral("C:\\ORVANE-older");
    ASSERT_TRUE(install(QStringLiteral(ORVANE_WINDOWS_OLDER_INSTALLER), {QStringLiteral("/D=") + folder}));
    ASSERT_TRUE(QFile::exists(onDrive(folder + QStringLiteral("\\older-only.txt"))))
        << "the older version did not install into " << folder.toStdString();
    ASSERT_EQ(uninstallEntry()[QStringLiteral("DisplayVersion")].toStdString(), ORVANE_OLDER_VERSION);

    ASSERT_TRUE(install(QStringLiteral(ORVANE_WINDOWS_INSTALLER)));
    std::map<QString, QByteArray> installed = filesBelow(onDrive(folder));
    EXPECT_TRUE(installed.erase(QStringLiteral("uninstall.exe")));
    const std::map<QString, QByteArray> expected = filesBelow(QStringLiteral(ORVANE_WINDOWS_STAGE));
    EXPECT_EQ(installed, expected) << "installed:" << listed(installed)
                                   << "\nin the zip:" << listed(expected);
    const std::map<QString, QString> entry = uninstallEntry();
    EXPECT_EQ(entry.count(QStringLiteral("DisplayVersion"))
                  ? entry.at(QStringLiteral("DisplayVersion")).toStdString()
                  : "",
              ORVANE_VERSION)
        << lastQuery.toStdString();
    EXPECT_EQ(entry.count(QStringLiteral("InstallLocation")) ? entry.at(QStringLiteral("InstallLocation"))
                                                             : QString(),
              folder);
    EXPECT_FALSE(QFileInfo::exists(onDrive(defaultFolder())))
        << "a second installation in the default folder";
    QFile link(shortcut());
    ASSERT_TRUE(link.open(QIODevice::ReadOnly)) << "no Start-menu shortcut";
    EXPECT_TRUE(link.readAll().contains((folder + QStringLiteral("\\orvane.exe")).toLatin1()))
        << "the shortcut does not start " << folder.toStdString() << "\\orvane.exe";
}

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

class AtScale : public EndToEnd, public ::testing::WithParamInterface<Scale> {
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
#endif

}  // namespace
