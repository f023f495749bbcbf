// The built program in a real X server: started as a user starts it, looked at
// through screenshots, clicked with a real pointer.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QThread>
#include <optional>
#include <vector>

#include "dial_icon.h"
#include "program_session.h"

namespace {

using orvane::Point;
using orvane_test::anyWithin;
using orvane_test::kept;
using orvane_test::yearsBackShown;

const QString kCaption = QStringLiteral("                                 O R V A N E");

bool isBlack(const QImage& image, Point p) { return image.pixelColor(p.x, p.y) == QColor(Qt::black); }

class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { orvane_test::buildTables(); }

    void SetUp() override {
        ASSERT_TRUE(session.startBus());
        session.launch(QStringLiteral("Xvfb"), QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")},
                       session.environment());
        const std::optional<QString> display = session.firstLine(QStringLiteral("Xvfb"));
        ASSERT_TRUE(display) << "Xvfb gave no display number (Debian package xvfb)" << session.report();

        env = session.environment();
        env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + *display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        session.launch(QStringLiteral("orvane"), QStringLiteral(ORVANE_BINARY), {}, env);
    }

    void TearDown() override {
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
};

TEST_F(EndToEnd, WindowShowsTheRunningClockAndAnswersAClick) {
    const std::optional<QString> window = waitForWindow();
    ASSERT_TRUE(window) << noWindow();
    EXPECT_EQ(xdotoolOutput({QStringLiteral("getwindowname"), *window}).toStdString(),
              kCaption.toStdString());
    const QString geometry = xdotoolOutput({QStringLiteral("getwindowgeometry"), *window});
    EXPECT_TRUE(geometry.contains(QStringLiteral("Position: 0,0"))) << geometry.toStdString();

    // On a loaded machine the program may step slowly: wait for what must come,
    // rather than for a fixed time.
    QImage before;
    std::vector<int> shownBefore;
    for (int tries = 0; tries < 100 && !anyWithin(shownBefore, 1, 200); ++tries) {
        QThread::msleep(100);
        before = screenshot();
        ASSERT_FALSE(before.isNull()) << "no screenshot (Debian package imagemagick)";
        shownBefore = yearsBackShown(before);
    }
    ASSERT_TRUE(anyWithin(shownBefore, 1, 200))
        << "the clock has not started stepping; hands seen: " << ::testing::PrintToString(shownBefore)
        << kept(before, "before");
    for (int k = 0; k < orvane::kMarkCount; ++k) {
        EXPECT_TRUE(isBlack(before, orvane::DialMark(k).inner)) << "mark " << k << kept(before, "before");
        EXPECT_TRUE(isBlack(before, orvane::DialMark(k).outer)) << "mark " << k << kept(before, "before");
    }
    const int stepsBefore = *std::min_element(shownBefore.begin(), shownBefore.end());

    // "+1000" sits at (48, 32), 41 x 25, and the window at the screen's corner.
    const orvane_test::Result click =
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("68"),
                 QStringLiteral("44"), QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(click.ok) << "xdotool: " << click.errors.toStdString();
    QImage after;
    std::vector<int> shownAfter;
    for (int tries = 0; tries < 100 && !anyWithin(shownAfter, stepsBefore + 1000, stepsBefore + 1000 + 300);
         ++tries) {
        QThread::msleep(100);
        after = screenshot();
        shownAfter = yearsBackShown(after);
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

// The picture must come back at once when the window is uncovered or shown
// again, not only when the next steps redraw the marks.
TEST_F(EndToEnd, DialAndHandsSurviveBeingCoveredAndHidden) {
    const std::optional<QString> window = waitForWindow();
    ASSERT_TRUE(window) << noWindow();
    QThread::msleep(1200);

    QProcess& cover =
        session.launch(QStringLiteral("xlogo"), QStringLiteral("xlogo"),
                       {QStringLiteral("-geometry"), QStringLiteral("620x620+0+0"), QStringLiteral("-fg"),
                        QStringLiteral("red"), QStringLiteral("-bg"), QStringLiteral("red")},
                       env);
    ASSERT_EQ(cover.state(), QProcess::Running) << "xlogo did not start (Debian package x11-apps)";
    QThread::msleep(800);
    const QImage covered = screenshot();
    EXPECT_EQ(covered.pixelColor(orvane::kCentre.x, orvane::kCentre.y), QColor(Qt::red))
        << "the window was not covered" << kept(covered, "covered");
    cover.kill();
    cover.waitForFinished(5000);

    QThread::msleep(150);
    const QImage uncovered = screenshot();
    for (int k = 0; k < orvane::kMarkCount; ++k)
        EXPECT_TRUE(isBlack(uncovered, orvane::DialMark(k).outer))
            << "mark " << k << " after covering" << kept(uncovered, "uncovered");
    EXPECT_FALSE(yearsBackShown(uncovered).empty())
        << "no hands after covering" << kept(uncovered, "uncovered");

    for (const char* action : {"windowunmap", "windowmap"}) {
        const orvane_test::Result result =
            xdotool({QLatin1String(action), QStringLiteral("--sync"), *window});
        EXPECT_TRUE(result.ok) << action << ": " << result.errors.toStdString();
    }
    QThread::msleep(150);
    const QImage shown = screenshot();
    for (int k = 0; k < orvane::kMarkCount; ++k)
        EXPECT_TRUE(isBlack(shown, orvane::DialMark(k).outer))
            << "mark " << k << " after hiding" << kept(shown, "shown-again");
    EXPECT_FALSE(yearsBackShown(shown).empty()) << "no hands after hiding" << kept(shown, "shown-again");
}

}  // namespace
