// The built program under Wayland: a headless weston of its own, looked at
// through weston's screenshooter, and read and pressed over the accessibility
// bus as a screen reader does.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <optional>
#include <vector>

#include "age_of_year.h"
#include "builtin_table.h"
#include "clock_face.h"
#include "kkal.h"

namespace {

using orvane::Point;

const QString kSocket = QStringLiteral("orvane-test");
const QString kDialName = QString::fromUtf8("Tarcza zegara, ");
const QString kLogName = QString::fromUtf8("Dziennik: lata wstecz i wiek radiowęglowy");

struct Result {
    bool ok = false;
    QString output;
};

Result run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
           const QString& directory = QString()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(directory);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(20000);
    if (!finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    return {finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
            QString::fromUtf8(process.readAllStandardOutput())};
}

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
        const auto black = [&](Point p) {
            return shot.pixel(origin.x() + p.x, origin.y() + p.y) == qRgb(0, 0, 0);
        };
        const auto half = [](Point a, Point b) { return Point{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
        std::vector<int> shown;
        for (int yearsBack = 0; yearsBack <= 13800; ++yearsBack) {
            const orvane::HandEnds ends =
                orvane::HandEndsForAge(orvane::AgeOfYear[orvane::kLastYear - yearsBack]);
            if (black(ends.hour) && black(ends.minute) && black(half(orvane::kCentre, ends.hour)) &&
                black(half(orvane::kCentre, ends.minute)))
                shown.push_back(yearsBack);
        }
        if (shown.size() > best.size())
            best = shown;
    }
    return best;
}

bool anyWithin(const std::vector<int>& values, int low, int high) {
    return std::any_of(values.begin(), values.end(), [&](int v) { return v >= low && v <= high; });
}

class Wayland : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        orvane::BuildKKal(orvane::BuiltInTableLines());
        orvane::BuildAgeOfYear();
        // The accessibility bus and its registry are started by the session
        // bus and outlive their parents for a moment; as their subreaper the
        // test collects them rather than leave them to init.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
    }

    void SetUp() override {
        ASSERT_TRUE(runtimeDir.isValid() && shotDir.isValid());
        env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
                                 "QT_LOGGING_RULES", "QT_SCALE_FACTOR"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());

        bus.setProcessEnvironment(env);
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(bus.waitForStarted(10000)) << "dbus-daemon did not start (Debian package dbus-daemon)";
        while (!bus.canReadLine() && bus.waitForReadyRead(10000)) {
        }
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty()) << "dbus-daemon gave no address";
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);

        weston.setProcessEnvironment(env);
        weston.setProcessChannelMode(QProcess::MergedChannels);
        weston.start(QStringLiteral("weston"),
                     {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--use-pixman"),
                      QStringLiteral("--socket=") + kSocket, QStringLiteral("--idle-time=0"),
                      QStringLiteral("--width=1024"), QStringLiteral("--height=768"),
                      // Lets weston-screenshooter take the screen.
                      QStringLiteral("--debug")});
        ASSERT_TRUE(weston.waitForStarted(10000)) << "weston did not start (Debian package weston)";
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(runtimeDir.filePath(kSocket)) && waited.elapsed() < 15000)
            QThread::msleep(50);
        ASSERT_TRUE(QFile::exists(runtimeDir.filePath(kSocket))) << "weston: " << weston.readAll().toStdString();

        // What a screen reader does when it starts.
        ASSERT_TRUE(run(QStringLiteral("dbus-send"),
                        {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                         QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                         QStringLiteral("org.freedesktop.DBus.Properties.Set"), QStringLiteral("string:org.a11y.Status"),
                         QStringLiteral("string:IsEnabled"), QStringLiteral("variant:boolean:true")},
                        env)
                        .ok)
            << "the accessibility bus did not start (Debian package at-spi2-core)";

        QProcessEnvironment programEnv = env;
        programEnv.insert(QStringLiteral("WAYLAND_DISPLAY"), kSocket);
        programEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        // Qt's messages to stderr even where they would go to the journal.
        programEnv.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
        program.setProcessEnvironment(programEnv);
        program.start(QStringLiteral(ORVANE_BINARY), {});
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    void TearDown() override {
        const bool ranThroughout = program.state() == QProcess::Running && !program.waitForFinished(0);
        for (QProcess* process : {&program, &weston, &bus}) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished(5000);
        }
        collectOrphans();
        EXPECT_TRUE(ranThroughout) << "the program ended by itself";
        // Nothing on stderr, not even the warning Wayland gives a program
        // that places its window.
        EXPECT_EQ(QString::fromUtf8(program.readAllStandardError()).toStdString(), "");
    }

    // Waits for the children the test inherited to end, and ends those that
    // do not within a few seconds.
    static void collectOrphans() {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            const pid_t pid = waitpid(-1, nullptr, WNOHANG);
            if (pid < 0)
                return;  // no children left
            if (pid > 0)
                continue;
            if (waited.elapsed() > 5000) {
                for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
                    bool isProcess = false;
                    const pid_t child = entry.toInt(&isProcess);
                    QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
                    if (!isProcess || child <= 0 || !stat.open(QIODevice::ReadOnly))
                        continue;
                    // "pid (name) state ppid ...", where the name may hold anything.
                    const QByteArray line = stat.readAll();
                    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
                    if (fields.value(1).toInt() == getpid())
                        kill(child, SIGKILL);
                }
                waited.restart();
            }
            QThread::msleep(50);
        }
    }

    Result client(const QStringList& arguments) {
        // Debian's own interpreter, which python3-pyatspi installs into,
        // whatever python3 comes first on the PATH.
        return run(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(ATSPI_CLIENT)} + arguments, env);
    }

    // The years back the dial's element reads out, as a screen reader hears it.
    std::optional<int> dialYearsBack() {
        static const QRegularExpression reading(QRegularExpression::escape(kDialName) +
                                                QStringLiteral("lat wstecz: (\\d+), wiek radiowęglowy: \\d+\\t"));
        const QRegularExpressionMatch match = reading.match(client({QStringLiteral("tree")}).output);
        if (!match.hasMatch())
            return std::nullopt;
        return match.captured(1).toInt();
    }

    std::optional<int> waitForDial() {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000) {
            if (const std::optional<int> yearsBack = dialYearsBack())
                return yearsBack;
            QThread::msleep(200);
        }
        return std::nullopt;
    }

    QImage screenshot() {
        if (!run(QStringLiteral("weston-screenshooter"), {}, waylandEnv(), shotDir.path()).ok)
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
        QProcessEnvironment waylandEnv = env;
        waylandEnv.insert(QStringLiteral("WAYLAND_DISPLAY"), kSocket);
        return waylandEnv;
    }

    QTemporaryDir runtimeDir;
    QTemporaryDir shotDir;
    QProcessEnvironment env;
    QProcess bus;
    QProcess weston;
    QProcess program;
};

TEST_F(Wayland, StartsStepsAndDrawsTheDial) {
    const std::optional<int> first = waitForDial();
    ASSERT_TRUE(first) << "the window did not appear on the accessibility bus; program: "
                       << program.readAllStandardError().toStdString();
    QThread::msleep(1000);
    const std::optional<int> later = dialYearsBack();
    ASSERT_TRUE(later);
    // Ten steps a second, however busy the machine.
    EXPECT_GE(*later, *first + 3);
    EXPECT_LE(*later, *first + 100);

    const QImage shot = screenshot();
    ASSERT_FALSE(shot.isNull()) << "no screenshot (weston-screenshooter, weston --debug)";
    const std::vector<QPoint> origins = dialOrigins(shot);
    ASSERT_FALSE(origins.empty()) << "no dial on the screen";
    const std::vector<int> shown = yearsBackShown(shot, origins);
    EXPECT_TRUE(anyWithin(shown, *later, *later + 100))
        << "the hands are not where the dial's element says (" << *later << "): "
        << ::testing::PrintToString(shown);
}

TEST_F(Wayland, AScreenReaderHearsThePartsPressesAButtonAndIsNotFlooded) {
    const std::optional<int> before = waitForDial();
    ASSERT_TRUE(before) << "the window did not appear on the accessibility bus; program: "
                        << program.readAllStandardError().toStdString();
    const QString tree = client({QStringLiteral("tree")}).output;
    const char* const parts[] = {
        "push button\t+100\tZegar skacze o 100 lat dalej w przeszłość\n",
        "push button\t-100\tZegar skacze o 100 lat bliżej roku 1954\n",
        "push button\t+1000\tZegar skacze o 1000 lat dalej w przeszłość\n",
        "push button\t-1000\tZegar skacze o 1000 lat bliżej roku 1954\n",
        "push button\t0\tZegar wraca do roku 1954\n",
        "text\tDziennik: lata wstecz i wiek radiowęglowy\t\n",
    };
    for (const char* part : parts)
        EXPECT_TRUE(tree.contains(QString::fromUtf8(part))) << part << "\nin\n" << tree.toStdString();

    ASSERT_TRUE(client({QStringLiteral("press"), QStringLiteral("+1000")}).ok);
    QThread::msleep(500);
    const std::optional<int> after = dialYearsBack();
    ASSERT_TRUE(after);
    EXPECT_GE(*after, *before + 1000);
    EXPECT_LE(*after, *before + 1000 + 100);
    const QImage shot = screenshot();
    const std::vector<QPoint> origins = dialOrigins(shot);
    ASSERT_FALSE(origins.empty()) << "no dial on the screen";
    const std::vector<int> shown = yearsBackShown(shot, origins);
    EXPECT_TRUE(anyWithin(shown, *before + 1000, *after + 100)) << "the hands did not jump";
    EXPECT_FALSE(anyWithin(shown, 0, *before + 999)) << "the old hands are still on the screen";

    // The log announces every line it gets; the dial is read when asked and
    // says nothing of its own.
    const QStringList counts =
        client({QStringLiteral("events"), QStringLiteral("1.5"), kDialName, kLogName}).output.split(QLatin1Char('\n'));
    ASSERT_GE(counts.size(), 2);
    EXPECT_EQ(counts[0].toInt(), 0) << "events from the dial";
    EXPECT_GT(counts[1].toInt(), 0) << "the listener heard nothing at all";
}

}  // namespace
