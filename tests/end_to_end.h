// What the tests that start the program and look at its window share: an X
// server and a session of the test's own, for the Windows program a Wine
// prefix too; the window found, looked at through screenshots and clicked
// with a real pointer; and what the Linux and the Windows program must both
// show.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QThread>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "program_session.h"
#include "screen_reading.h"

namespace orvane_test {

using orvane::Point;

inline const QString kCaption = QStringLiteral("                                 O R V A N E");

// Whether the point of the window, drawn at `ratio`, is black on the screen.
inline bool isBlack(const QImage& image, QPoint origin, Point p, qreal ratio = 1) {
    const QPoint at = origin + devicePixel(p, ratio);
    return image.pixelColor(at.x(), at.y()) == QColor(Qt::black);
}

// Points of the window's inside that the face leaves in the window's colour:
// below the controls, away from every mark and hand.
inline const QPoint kBlank[] = {{10, 100}, {600, 100}, {10, 590}, {600, 590}};

// What the screenshot lacks of the face, with the window's inside at
// `origin`: nothing when the twelve marks and a pair of hands are black and
// the blank points are `background`, with nothing of another window left.
inline std::string faceLacks(const QImage& shot, QPoint origin, const QColor& background) {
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

// Left of the dial, where nothing but the window's colour is ever drawn.
inline constexpr Point kBesideTheDial{10, 300};

// Whether the window shows the dial: all twelve marks black at both ends, and
// painted, not black, beside the dial, where an unpainted window is black too.
inline bool marksShown(const QImage& image, QPoint origin, qreal ratio = 1) {
    if (isBlack(image, origin, kBesideTheDial, ratio))
        return false;
    for (int k = 0; k < orvane::kMarkCount; ++k)
        if (!isBlack(image, origin, orvane::DialMark(k).inner, ratio) ||
            !isBlack(image, origin, orvane::DialMark(k).outer, ratio))
            return false;
    return true;
}

// The program's window on a screen of the test's own. Each test starts the
// program itself, in its SetUp or its body.
class ProgramOnScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() { buildTables(); }

    void TearDown() override {
        // Wine's server outlives its programs for a while; it goes with the test.
        if (env.contains(QStringLiteral("WINEPREFIX")))
            run(QStringLiteral("wineserver"), {QStringLiteral("--kill")}, env);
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
        const Result set =
            wine({QStringLiteral("reg"), QStringLiteral("add"),
                  QStringLiteral("HKCU\\Control Panel\\Desktop"), QStringLiteral("/v"),
                  QStringLiteral("LogPixels"), QStringLiteral("/t"), QStringLiteral("REG_DWORD"),
                  QStringLiteral("/d"), QString::number(logPixels), QStringLiteral("/f")});
        ASSERT_TRUE(set.ok) << "reg add LogPixels: " << set.output.toStdString() << set.errors.toStdString();
    }

    // A Windows program run to its end under the test's prefix.
    Result wine(const QStringList& arguments, int milliseconds = 60000) {
        return run(QStringLiteral("wine"), arguments, env, QString(), milliseconds);
    }

    Result xdotool(const QStringList& arguments) { return run(QStringLiteral("xdotool"), arguments, env); }
    QString xdotoolOutput(const QStringList& arguments) {
        const Result result = xdotool(arguments);
        return result.ok ? withoutTrailingNewlines(result.output) : QString();
    }

    // The program's window, as soon as it is on the screen. A loaded machine
    // may take long to start it; a program that has ended will not, unless
    // what the test started was only a launcher.
    std::optional<QString> waitForWindow(bool launcherOnly = false,
                                         const QString& name = QStringLiteral("orvane")) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000 && (launcherOnly || session.isRunning(name))) {
            const Result found =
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

    // The screen, or the window with the id given.
    QImage screenshot(const QString& window = QStringLiteral("root")) {
        QProcess import;
        import.setProcessEnvironment(env);
        import.start(QStringLiteral("import"), {QStringLiteral("-window"), window, QStringLiteral("png:-")});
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
        const QPoint button = origin + devicePixel({68, 44}, ratio);
        const Result click =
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
        for (const int old : leftBehind(shownAfter, 0, 200, stepsBefore + 1000))
            if (anyWithin(shownBefore, old, old))
                left.push_back(old);
        EXPECT_TRUE(left.empty()) << "the hands of these years back are still on screen: "
                                  << ::testing::PrintToString(left) << kept(after, "after");
    }

    // The picture must come back whole when the window is uncovered or
    // shown again, not only the marks and hands that the next steps draw
    // again.
    void expectFaceWholeAfterCoveringAndHiding() {
        const std::optional<QString> window = waitForWindow();
        ASSERT_TRUE(window) << noWindow();
        const std::optional<QPoint> origin = insideOrigin(*window);
        ASSERT_TRUE(origin) << "no position in \"" << lastGeometry.toStdString() << '"';
        // The window's colour and, on it, the whole face with the hands of a step.
        QImage before;
        QColor background;
        const bool whole = waitUntil([&] {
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
        const bool coveredInTime = waitUntil([&] {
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
        EXPECT_TRUE(waitUntil([&] {
            uncovered = screenshot();
            return faceLacks(uncovered, *origin, background).empty();
        })) << "after covering the face lacks"
            << faceLacks(uncovered, *origin, background) << kept(uncovered, "uncovered");

        for (const char* action : {"windowunmap", "windowmap"}) {
            const Result result = xdotool({QLatin1String(action), QStringLiteral("--sync"), *window});
            EXPECT_TRUE(result.ok) << action << ": " << result.errors.toStdString();
        }
        QImage shown;
        EXPECT_TRUE(waitUntil([&] {
            shown = screenshot();
            return faceLacks(shown, *origin, background).empty();
        })) << "after hiding the face lacks"
            << faceLacks(shown, *origin, background) << kept(shown, "shown-again");
    }

    Session session;
    QProcessEnvironment env;
    QString lastSearch;
    QString lastGeometry;
};

}  // namespace orvane_test
