// The built program under Wayland: a headless weston of its own, looked at
// through weston's screenshooter, and read and pressed over the accessibility
// bus as a screen reader does.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <map>
#include <optional>
#include <vector>

#include "program_session.h"
#include "screen_reading.h"

namespace {

using orvane_test::anyWithin;
using orvane_test::kept;
using orvane_test::Result;

const QString kSocket = QStringLiteral("orvane-test");
const QString kDialName = QString::fromUtf8("Tarcza zegara, ");
const QString kLogName = QString::fromUtf8("Dziennik: lata wstecz i wiek radiowęglowy");

// Where the window's client area may stand on the screen: every place from
// which all twelve dial marks are black. The marks are four pixels wide, so
// these are a few places a pixel apart.
std::vector<QPoint> dialOrigins(const QImage& shot) {
    const auto black = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < shot.width() && y < shot.height() && shot.pixel(x, y) == qRgb(0, 0, 0);
    };
    std::vector<QPoint> origins;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            bool all = true;
            for (int k = 0; k < orvane::kMarkCount && all; ++k) {
                const orvane::MarkPoints mark = orvane::DialMark(k);
                all = black(x + mark.inner.x, y + mark.inner.y) && black(x + mark.outer.x, y + mark.outer.y);
            }
            if (all)
                origins.emplace_back(x, y);
        }
    return origins;
}

// Every YearsBack whose two hands the screenshot shows in black, seen from
// the one of the origins that sees the most: the window's own.
std::vector<int> yearsBackShown(const QImage& shot, const std::vector<QPoint>& origins) {
    std::vector<int> best;
    for (const QPoint origin : origins) {
        std::vector<int> shown = orvane_test::yearsBackShown(shot, origin);
        if (shown.size() > best.size())
            best = std::move(shown);
    }
    return best;
}

class Wayland : public ::testing::Test {
protected:
    static void SetUpTestSuite() { orvane_test::buildTables(); }

    void SetUp() override {
        ASSERT_TRUE(shotDir.isValid());
        ASSERT_TRUE(session.startBus());
        const QProcessEnvironment& env = session.environment();
        const QString runtimeDir = env.value(QStringLiteral("XDG_RUNTIME_DIR"));
        session.launch(QStringLiteral("weston"), QStringLiteral("weston"),
                       {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--use-pixman"),
                        QStringLiteral("--socket=") + kSocket, QStringLiteral("--idle-time=0"),
                        QStringLiteral("--width=1024"), QStringLiteral("--height=768"),
                        // Lets weston-screenshooter take the screen.
                        QStringLiteral("--debug")},
                       env);
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(runtimeDir + QLatin1Char('/') + kSocket) && waited.elapsed() < 15000 &&
               session.isRunning(QStringLiteral("weston")))
            QThread::msleep(50);
        ASSERT_TRUE(QFile::exists(runtimeDir + QLatin1Char('/') + kSocket))
            << "weston did not start (Debian package weston)" << session.report();

        // What a screen reader does when it starts.
        const Result enabled = orvane_test::run(
            QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"),
             QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
             QStringLiteral("org.freedesktop.DBus.Properties.Set"), QStringLiteral("string:org.a11y.Status"),
             QStringLiteral("string:IsEnabled"), QStringLiteral("variant:boolean:true")},
            env);
        ASSERT_TRUE(enabled.ok) << "the accessibility bus did not start (Debian package at-spi2-core): "
                                << enabled.errors.toStdString();

        QProcessEnvironment programEnv = waylandEnv();
        programEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        // Qt's messages to stderr even where they would go to the journal.
        programEnv.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
        session.launch(QStringLiteral("orvane"), QStringLiteral(ORVANE_BINARY), {}, programEnv);
    }

    void TearDown() override {
        const bool ranThroughout = session.isRunning(QStringLiteral("orvane"));
        EXPECT_TRUE(session.end());
        EXPECT_TRUE(ranThroughout) << "the program ended by itself";
        // Nothing on stderr, not even the warning Wayland gives a program
        // that places its window.
        EXPECT_EQ(session.printed(QStringLiteral("orvane"), "err").toStdString(), "");
        if (HasFailure())
            std::cerr << "What the processes of the test printed:" << session.report() << std::endl;
    }

    Result client(const QStringList& arguments) {
        // Debian's own interpreter, which python3-pyatspi installs into,
        // whatever python3 comes first on the PATH.
        return orvane_test::run(QStringLiteral("/usr/bin/python3"),
                                QStringList{QStringLiteral(ATSPI_CLIENT)} + arguments, session.environment());
    }

    // The years back the dial's element reads out, as a screen reader hears it.
    std::optional<int> dialYearsBack() {
        static const QRegularExpression reading(
            QRegularExpression::escape(kDialName) +
            QString::fromUtf8("lat wstecz: (\\d+), rok kalendarzowy: -?\\d+, wiek radiowęglowy: \\d+\\t"));
        const Result tree = client({QStringLiteral("tree")});
        lastTree = tree.output + tree.errors;
        const QRegularExpressionMatch match = reading.match(tree.output);
        if (!match.hasMatch())
            return std::nullopt;
        return match.captured(1).toInt();
    }

    std::optional<int> waitForDial() {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000 && session.isRunning(QStringLiteral("orvane"))) {
            if (const std::optional<int> yearsBack = dialYearsBack())
                return yearsBack;
            QThread::msleep(200);
        }
        return std::nullopt;
    }
    std::string noDial() const {
        return "the window did not appear on the accessibility bus; the client last said:\n" +
               lastTree.toStdString();
    }

    QImage screenshot() {
        if (!orvane_test::run(QStringLiteral("weston-screenshooter"), {}, waylandEnv(), shotDir.path()).ok)
            return {};
        QDir dir(shotDir.path());
        QImage shot;
        for (const QString& name : dir.entryList({QStringLiteral("*.png")}, QDir::Files)) {
            shot.load(dir.filePath(name));
            dir.remove(name);
        }
        return shot.convertToFormat(QImage::Format_RGB32);
    }

    QProcessEnvironment waylandEnv() const {
        QProcessEnvironment waylandEnv = session.environment();
        waylandEnv.insert(QStringLiteral("WAYLAND_DISPLAY"), kSocket);
        return waylandEnv;
    }

    orvane_test::Session session;
    QTemporaryDir shotDir;
    QString lastTree;
};

TEST_F(Wayland, StartsStepsAndDrawsTheDial) {
    const std::optional<int> first = waitForDial();
    ASSERT_TRUE(first) << noDial();
    // The clock steps on: three steps later, and no jump on the way.
    std::optional<int> later;
    const bool stepped = orvane_test::waitUntil([&] {
        later = dialYearsBack();
        return later && *later >= *first + 3;
    });
    ASSERT_TRUE(stepped) << "from " << *first << " the dial reads " << ::testing::PrintToString(later) << "; "
                         << noDial();
    EXPECT_LE(*later, *first + 100);

    const QImage shot = screenshot();
    ASSERT_FALSE(shot.isNull()) << "no screenshot (weston-screenshooter, weston --debug)";
    const std::vector<QPoint> origins = dialOrigins(shot);
    ASSERT_FALSE(origins.empty()) << "no dial on the screen" << kept(shot, "screen");
    const std::vector<int> shown = yearsBackShown(shot, origins);
    EXPECT_TRUE(anyWithin(shown, *later, *later + 100))
        << "the hands are not where the dial's element says (" << *later
        << "): " << ::testing::PrintToString(shown) << kept(shot, "screen");
}

TEST_F(Wayland, AScreenReaderHearsThePartsPressesAButtonAndIsNotFlooded) {
    const std::optional<int> before = waitForDial();
    ASSERT_TRUE(before) << noDial();
    const QString tree = client({QStringLiteral("tree")}).output;
    const char* const parts[] = {
        " frame\t                                 O R V A N E\t\n",
        "dial\tTarcza zegara, lat wstecz: ",
        "push button\t+100\tZegar skacze o 100 lat dalej w przeszłość\n",
        "push button\t-100\tZegar skacze o 100 lat bliżej roku 1954\n",
        "push button\t+1000\tZegar skacze o 1000 lat dalej w przeszłość\n",
        "push button\t-1000\tZegar skacze o 1000 lat bliżej roku 1954\n",
        "push button\t0\tZegar wraca do roku 1954\n",
        "text\tDziennik: lata wstecz i wiek radiowęglowy\t\n",
    };
    for (const char* part : parts)
        EXPECT_TRUE(tree.contains(QString::fromUtf8(part))) << part << "\nin\n" << tree.toStdString();
    // The window's parts are what it shows: the hidden table box would be
    // one without a name and with nothing in it. A nameless part may only
    // group others, as the log column holds its text box.
    const QStringList lines = tree.split(QLatin1Char('\n'));
    const auto depth = [](const QString& line) {
        return line.indexOf(QRegularExpression(QStringLiteral("\\S")));
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const bool partOfTheWindow = depth(lines[i]) == 2;
        const bool groupsOthers = i + 1 < lines.size() && depth(lines[i + 1]) > 2;
        if (partOfTheWindow && !groupsOthers) {
            EXPECT_FALSE(lines[i].section(QLatin1Char('\t'), 1, 1).isEmpty())
                << "a part without a name: " << lines[i].toStdString() << "\nin\n"
                << tree.toStdString();
        }
    }

    // The dial as a reader finds it: its reading is in its name, and it is
    // read only, with nothing to press and no value to set.
    const Result dialOffers = client({QStringLiteral("offers"), kDialName});
    ASSERT_TRUE(dialOffers.ok) << dialOffers.errors.toStdString();
    std::map<QString, QStringList> offered;
    for (const QString& line : dialOffers.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QStringList items = line.split(QLatin1Char('\t'));
        const QString what = items.takeFirst();
        offered[what] = items;
    }
    const std::string said = dialOffers.output.toStdString();
    EXPECT_TRUE(offered.contains(QStringLiteral("interfaces"))) << said;
    EXPECT_FALSE(offered[QStringLiteral("interfaces")].contains(QStringLiteral("Action"))) << said;
    EXPECT_FALSE(offered[QStringLiteral("interfaces")].contains(QStringLiteral("Value"))) << said;
    EXPECT_TRUE(offered[QStringLiteral("actions")].isEmpty()) << said;
    EXPECT_TRUE(offered[QStringLiteral("states")].contains(QStringLiteral("read only"))) << said;
    EXPECT_FALSE(offered[QStringLiteral("states")].contains(QStringLiteral("editable"))) << said;

    const Result pressed = client({QStringLiteral("press"), QStringLiteral("+1000")});
    ASSERT_TRUE(pressed.ok) << pressed.errors.toStdString();
    // The jump shows with the next step.
    std::optional<int> after;
    const bool jumped = orvane_test::waitUntil([&] {
        after = dialYearsBack();
        return after && *after >= *before + 1000;
    });
    ASSERT_TRUE(jumped) << "from " << *before << " the dial reads " << ::testing::PrintToString(after) << "; "
                        << noDial();
    EXPECT_LE(*after, *before + 1000 + 100);
    const QImage shot = screenshot();
    const std::vector<QPoint> origins = dialOrigins(shot);
    ASSERT_FALSE(origins.empty()) << "no dial on the screen" << kept(shot, "screen");
    const std::vector<int> shown = yearsBackShown(shot, origins);
    EXPECT_TRUE(anyWithin(shown, *before + 1000, *after + 100))
        << "the hands did not jump: " << ::testing::PrintToString(shown) << kept(shot, "screen");
    // Years before the jump seen on the screen are seen on the new hands.
    EXPECT_EQ(orvane_test::leftBehind(shown, 0, *before + 999, *before + 1000), std::vector<int>())
        << "the old hands are still on the screen: " << ::testing::PrintToString(shown)
        << kept(shot, "screen");

    // The clock's steps send nothing: the dial is read when asked, and the
    // log's new lines are not announced. What the user does in the log is:
    // a caret the reader moves for its user is heard.
    const Result events = client({QStringLiteral("events"), QStringLiteral("1.5"), kDialName, kLogName});
    const QStringList counts = events.output.split(QLatin1Char('\n'));
    ASSERT_GE(counts.size(), 2) << events.errors.toStdString();
    EXPECT_EQ(counts[0].toInt(), 0) << "events from the dial";
    EXPECT_EQ(counts[1].toInt(), 0) << "events from the log while nobody used it";
    const Result moved = client({QStringLiteral("caret"), kLogName, QStringLiteral("0")});
    ASSERT_TRUE(moved.ok) << moved.errors.toStdString();
    EXPECT_GE(moved.output.trimmed().toInt(), 1)
        << "the listener heard no caret move: " << moved.output.toStdString();
}

}  // namespace
