// What the tests that start the built program share: a session of their own
// that leaves the user's home and desktop alone, and what every process
// printed kept in files for a failing test to show. Reading the screen is in
// screen_reading.h.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane_test {

struct Result {
    bool ok = false;
    QString output;
    QString errors;
};

// Runs a helper program to its end, 20 s at most unless told.
inline Result run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
                  const QString& directory = QString(), int milliseconds = 20000) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(directory);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(milliseconds);
    if (!finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    return {finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Asks `done` every tenth of a second until it holds or `milliseconds` have
// passed; whether it held.
inline bool waitUntil(const std::function<bool()>& done, int milliseconds = 15000) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() >= milliseconds)
            return false;
        QThread::msleep(100);
    }
    return true;
}

inline QString withoutTrailingNewlines(QString text) {
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// A session of the test's own: HOME and the XDG folders in one temporary
// folder, a session bus, and the servers and program the test starts in it.
// Whatever they write (Qt's caches, the accessibility switch that dconf
// stores) stays there, and ending the session ends every process it started,
// and theirs.
//
// The test process itself points HOME and the XDG folders at an empty decoy
// meanwhile: a process that is not given the session's folders would write
// there, and end() says so, rather than into the user's home.
class Session {
public:
    Session() {
        // The accessibility bus and dconf are started by the session bus and
        // outlive their parents for a moment; as their subreaper the test
        // collects them rather than leave them to init.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        for (const char* name : kFolders) {
            saved_.emplace_back(name, qgetenv(name));
            qputenv(name, decoy_.path().toLocal8Bit());
        }
        env_ = QProcessEnvironment::systemEnvironment();
        // Nothing of the desktop the tests run in: its display, bus, session
        // manager and settings.
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XAUTHORITY", "SESSION_MANAGER",
              "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP",
              "XDG_SESSION_TYPE", "DESKTOP_SESSION", "QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME",
              "QT_STYLE_OVERRIDE", "QT_LOGGING_RULES", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
              "QT_ACCESSIBILITY", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"})
            env_.remove(QLatin1String(name));
        for (const char* name : kFolders) {
            const QString path = folder_.filePath(QLatin1String(name));
            QDir().mkdir(path);
            // Qt and D-Bus insist on a private runtime folder.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            env_.insert(QLatin1String(name), path);
        }
    }

    ~Session() { end(); }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Starts the session bus, to which every later process talks. The daemon
    // itself, not dbus-run-session, which gives a bus to one command only:
    // here the processes a test starts one after another all join it, and
    // the session ends them newest first, the bus last.
    ::testing::AssertionResult startBus() {
        launch(QStringLiteral("dbus-daemon"), QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")},
               env_);
        const std::optional<QString> address = firstLine(QStringLiteral("dbus-daemon"));
        if (!address)
            return ::testing::AssertionFailure()
                   << "dbus-daemon gave no address (Debian package dbus-daemon)" << report();
        env_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), *address);
        return ::testing::AssertionSuccess();
    }

    // The environment of the session: its folders and its bus.
    const QProcessEnvironment& environment() const { return env_; }
    QString folder() const { return folder_.path(); }

    // Starts a process that runs until the session ends; what it prints goes
    // to NAME.out and NAME.err in the session's folder.
    QProcess& launch(const QString& name, const QString& program, const QStringList& arguments,
                     const QProcessEnvironment& env) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(folder_.path());
        process->setStandardOutputFile(outputFile(name, "out"));
        process->setStandardErrorFile(outputFile(name, "err"));
        // Ended with the test even when the test itself is killed, by a
        // timeout say; the bus's own children then lose their bus and end.
        process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process->start(program, arguments);
        process->waitForStarted(10000);
        processes_.emplace_back(name, std::move(process));
        return *processes_.back().second;
    }

    // The first line NAME printed, such as a server's address, once it is there.
    std::optional<QString> firstLine(const QString& name, int milliseconds = 20000) const {
        QElapsedTimer waited;
        waited.start();
        do {
            const QString text = printed(name, "out");
            if (text.contains(QLatin1Char('\n')))
                return text.section(QLatin1Char('\n'), 0, 0).trimmed();
            QThread::msleep(20);
        } while (waited.elapsed() < milliseconds && isRunning(name));
        return std::nullopt;
    }

    QString printed(const QString& name, const char* stream) const {
        QFile file(outputFile(name, stream));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    bool isRunning(const QString& name) const {
        for (const auto& [processName, process] : processes_)
            if (processName == name)
                return process->state() == QProcess::Running && !process->waitForFinished(0);
        return false;
    }

    // Each process, whether it still runs, and what it printed.
    std::string report() const {
        std::string text;
        for (const auto& [name, process] : processes_) {
            const bool running = endedByTheSession_.contains(name) || isRunning(name);
            text += "\n--- " + name.toStdString() + ": " +
                    (running ? std::string("ran until the session ended")
                     : process->exitStatus() == QProcess::CrashExit
                         ? "crashed"
                         : "exited with code " + std::to_string(process->exitCode()));
            for (const char* stream : {"out", "err"}) {
                const QString output = printed(name, stream);
                text += "\n  std" + std::string(stream) + (output.isEmpty() ? ": nothing" : ":\n");
                text += output.right(6000).toStdString();
            }
        }
        return text;
    }

    // Ends every process, newest first, and those they started; then the
    // decoy must still be empty.
    ::testing::AssertionResult end() {
        if (ended_)
            return ::testing::AssertionSuccess();
        ended_ = true;
        for (const auto& [name, process] : processes_)
            if (isRunning(name))
                endedByTheSession_ << name;
        for (auto p = processes_.rbegin(); p != processes_.rend(); ++p) {
            QProcess& process = *p->second;
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(5000);
        }
        collectOrphans();
        for (const auto& [name, value] : saved_)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
        QStringList written;
        QDirIterator files(decoy_.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                           QDirIterator::Subdirectories);
        while (files.hasNext())
            written << files.next();
        if (!written.isEmpty())
            return ::testing::AssertionFailure() << "written outside the session's own folders:\n"
                                                 << written.join(QLatin1Char('\n')).toStdString();
        return ::testing::AssertionSuccess();
    }

private:
    static constexpr const char* kFolders[] = {"HOME",          "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                               "XDG_DATA_HOME", "XDG_STATE_HOME",  "XDG_RUNTIME_DIR"};

    QString outputFile(const QString& name, const char* stream) const {
        return folder_.filePath(name + QLatin1Char('.') + QLatin1String(stream));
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

    QTemporaryDir decoy_;
    QTemporaryDir folder_;
    std::vector<std::pair<const char*, QByteArray>> saved_;
    QProcessEnvironment env_;
    std::vector<std::pair<QString, std::unique_ptr<QProcess>>> processes_;
    QStringList endedByTheSession_;
    bool ended_ = false;
};

}  // namespace orvane_test
