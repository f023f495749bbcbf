// The built program in a real X server: started as a user starts it, looked at
// through screenshots, clicked with a real pointer.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <optional>
#include <vector>

#include "age_of_year.h"
#include "builtin_table.h"
#include "clock_face.h"
#include "dial_icon.h"
#include "kkal.h"

namespace {

using namespace std::chrono_literals;
using orvane::Point;

const QString kCaption = QStringLiteral("                                 O R V A N E");

QString run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return QString();
    QString output = QString::fromUtf8(process.readAllStandardOutput());
    while (output.endsWith(QLatin1Char('\n')))
        output.chop(1);
    return output;
}

bool isBlack(const QImage& image, Point p) { return image.pixelColor(p.x, p.y) == QColor(Qt::black); }

Point midpoint(Point a, Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// Every YearsBack whose two hands the screenshot shows in black.
std::vector<int> yearsBackShown(const QImage& shot) {
    std::vector<int> shown;
    for (int yearsBack = 0; yearsBack <= 13800; ++yearsBack) {
        const orvane::HandEnds ends = orvane::HandEndsForAge(orvane::AgeOfYear[1954 - yearsBack]);
        if (isBlack(shot, ends.hour) && isBlack(shot, ends.minute) &&
            isBlack(shot, midpoint(orvane::kCentre, ends.hour)) &&
            isBlack(shot, midpoint(orvane::kCentre, ends.minute)))
            shown.push_back(yearsBack);
    }
    return shown;
}

bool anyWithin(const std::vector<int>& values, int low, int high) {
    return std::any_of(values.begin(), values.end(), [&](int v) { return v >= low && v <= high; });
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        orvane::BuildKKal(orvane::BuiltInTableLines());
        orvane::BuildAgeOfYear();

        ASSERT_TRUE(runtimeDir.isValid());
        xvfb.setProgram(QStringLiteral("Xvfb"));
        xvfb.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                           QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp")});
        xvfb.start();
        ASSERT_TRUE(xvfb.waitForStarted(10000)) << "Xvfb did not start (Debian package xvfb)";
        while (!xvfb.canReadLine() && xvfb.waitForReadyRead(10000)) {
        }
        const QString display = QString::fromLatin1(xvfb.readLine()).trimmed();
        ASSERT_FALSE(display.isEmpty()) << "Xvfb gave no display number";

        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());

        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(ORVANE_BINARY), {});
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    void TearDown() override {
        for (QProcess* process : {&program, &xvfb}) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished(5000);
        }
    }

    QString xdotool(const QStringList& arguments) { return run(QStringLiteral("xdotool"), arguments, env); }

    std::optional<QString> waitForWindow() {
        for (int tries = 0; tries < 200; ++tries) {
            const QString id = xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                                        QStringLiteral("O R V A N E")});
            if (!id.isEmpty())
                return id.split(QLatin1Char('\n')).first();
            QThread::msleep(100);
        }
        return std::nullopt;
    }

    QImage screenshot() {
        QProcess import;
        import.setProcessEnvironment(env);
        import.start(QStringLiteral("import"),
                     {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
        import.waitForFinished(20000);
        return QImage::fromData(import.readAllStandardOutput(), "PNG");
    }

    QTemporaryDir runtimeDir;
    QProcessEnvironment env;
    QProcess xvfb;
    QProcess program;
};

TEST_F(EndToEnd, WindowShowsTheRunningClockAndAnswersAClick) {
    const std::optional<QString> window = waitForWindow();
    ASSERT_TRUE(window) << "no window appeared; program output: " << program.readAll().toStdString();
    EXPECT_EQ(xdotool({QStringLiteral("getwindowname"), *window}).toStdString(), kCaption.toStdString());
    EXPECT_TRUE(xdotool({QStringLiteral("getwindowgeometry"), *window})
                    .contains(QStringLiteral("Position: 0,0")));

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
    ASSERT_TRUE(anyWithin(shownBefore, 1, 200)) << "the clock has not started stepping";
    for (int k = 0; k < orvane::kMarkCount; ++k) {
        EXPECT_TRUE(isBlack(before, orvane::DialMark(k).inner)) << "mark " << k;
        EXPECT_TRUE(isBlack(before, orvane::DialMark(k).outer)) << "mark " << k;
    }
    const int stepsBefore = *std::min_element(shownBefore.begin(), shownBefore.end());

    // "+1000" sits at (48, 32), 41 x 25, and the window at the screen's corner.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("68"),
             QStringLiteral("44"), QStringLiteral("click"), QStringLiteral("1")});
    std::vector<int> shownAfter;
    for (int tries = 0; tries < 100 && !anyWithin(shownAfter, stepsBefore + 1000, stepsBefore + 1000 + 300);
         ++tries) {
        QThread::msleep(100);
        shownAfter = yearsBackShown(screenshot());
    }
    EXPECT_TRUE(anyWithin(shownAfter, stepsBefore + 1000, stepsBefore + 1000 + 300))
        << "the hands did not move a thousand years back";
    // The hands shown before the click are gone. Where the curve is flat,
    // years apart share the same hands: those standing exactly where the new
    // hands stand are not left behind.
    const auto sameHands = [](int a, int b) {
        const orvane::HandEnds x = orvane::HandEndsForAge(orvane::AgeOfYear[1954 - a]);
        const orvane::HandEnds y = orvane::HandEndsForAge(orvane::AgeOfYear[1954 - b]);
        return x.hour.x == y.hour.x && x.hour.y == y.hour.y && x.minute.x == y.minute.x &&
               x.minute.y == y.minute.y;
    };
    for (int old : shownBefore) {
        if (old > 200)
            continue;
        const bool standsWhereTheNewOnesStand = std::any_of(shownAfter.begin(), shownAfter.end(), [&](int now) {
            return now >= stepsBefore + 1000 && sameHands(old, now);
        });
        if (!standsWhereTheNewOnesStand)
            EXPECT_FALSE(anyWithin(shownAfter, old, old)) << "the hands of " << old << " years back are still on screen";
    }
}

// The window manager gets the dial as the window's icon, and the class by which
// the desktop entry claims the window, so title bar and task switcher show it.
TEST_F(EndToEnd, WindowCarriesTheDialIconAndTheEntrysClass) {
    const std::optional<QString> window = waitForWindow();
    ASSERT_TRUE(window);

    QFile entry(QStringLiteral(ORVANE_DESKTOP_ENTRY));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    QString entryClass;
    for (const QByteArray& line : entry.readAll().split('\n'))
        if (line.startsWith("StartupWMClass="))
            entryClass = QString::fromUtf8(line.mid(line.indexOf('=') + 1));
    ASSERT_FALSE(entryClass.isEmpty());
    const QString wmClass =
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), *window, QStringLiteral("WM_CLASS")}, env);
    EXPECT_TRUE(wmClass.endsWith(QStringLiteral(", \"%1\"").arg(entryClass)))
        << wmClass.toStdString() << " (Debian package x11-utils)";

    // Width, height and that many ARGB pixels, for each size the program offers.
    const QString property = run(QStringLiteral("xprop"),
                                 {QStringLiteral("-id"), *window, QStringLiteral("-notype"),
                                  QStringLiteral("-f"), QStringLiteral("_NET_WM_ICON"),
                                  QStringLiteral("32c"), QStringLiteral("=$0+"),
                                  QStringLiteral("_NET_WM_ICON")},
                                 env);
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
    ASSERT_FALSE(icon.isNull()) << "no 128-pixel icon on the window: "
                                << property.left(200).toStdString();
    EXPECT_EQ(orvane_test::dialIconMismatches(icon), "");
}

// The picture must come back at once when the window is uncovered or shown
// again, not only when the next steps redraw the marks.
TEST_F(EndToEnd, DialAndHandsSurviveBeingCoveredAndHidden) {
    const std::optional<QString> window = waitForWindow();
    ASSERT_TRUE(window);
    QThread::msleep(1200);

    QProcess cover;
    cover.setProcessEnvironment(env);
    cover.start(QStringLiteral("xlogo"), {QStringLiteral("-geometry"), QStringLiteral("620x620+0+0"),
                                          QStringLiteral("-fg"), QStringLiteral("red"),
                                          QStringLiteral("-bg"), QStringLiteral("red")});
    ASSERT_TRUE(cover.waitForStarted(10000)) << "xlogo did not start (Debian package x11-apps)";
    QThread::msleep(800);
    const QImage covered = screenshot();
    EXPECT_EQ(covered.pixelColor(orvane::kCentre.x, orvane::kCentre.y), QColor(Qt::red))
        << "the window was not covered";
    cover.kill();
    cover.waitForFinished(5000);

    QThread::msleep(150);
    const QImage uncovered = screenshot();
    for (int k = 0; k < orvane::kMarkCount; ++k)
        EXPECT_TRUE(isBlack(uncovered, orvane::DialMark(k).outer)) << "mark " << k << " after covering";
    EXPECT_FALSE(yearsBackShown(uncovered).empty()) << "no hands after covering";

    xdotool({QStringLiteral("windowunmap"), QStringLiteral("--sync"), *window});
    xdotool({QStringLiteral("windowmap"), QStringLiteral("--sync"), *window});
    QThread::msleep(150);
    const QImage shown = screenshot();
    for (int k = 0; k < orvane::kMarkCount; ++k)
        EXPECT_TRUE(isBlack(shown, orvane::DialMark(k).outer)) << "mark " << k << " after hiding";
    EXPECT_FALSE(yearsBackShown(shown).empty()) << "no hands after hiding";
}

}  // namespace
