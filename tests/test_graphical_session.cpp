// Without a display server, with one named that does not answer, or with a
// platform that cannot start, the program says so in one line and ends,
// instead of letting Qt abort.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "graphical_session.h"

namespace {

// Where the program lies decides the advice it gives.
TEST(GraphicalSession, AdviceFollowsWhereTheProgramLies) {
    struct Case {
        const char* path;
        orvane::Installation installation;
    };
    const Case cases[] = {
        {"/usr/bin/orvane", orvane::Installation::Installed},
        {"/usr/local/bin/orvane", orvane::Installation::Installed},
        {"/home/ewa/.local/bin/orvane", orvane::Installation::Installed},
        {"/home/ewa/orvane/build/ui/orvane", orvane::Installation::BuildFolder},
        {"/home/ewa/bin-tools/orvane", orvane::Installation::BuildFolder},
        // Unknown: the advice that needs no source folder.
        {"", orvane::Installation::Installed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orvane::InstallationAt(c.path), c.installation) << c.path;

    const std::string_view installed = orvane::NoGraphicalSessionMessage(orvane::Installation::Installed);
    const std::string_view built = orvane::NoGraphicalSessionMessage(orvane::Installation::BuildFolder);
    EXPECT_NE(installed.find("run: xvfb-run orvane "), std::string_view::npos) << installed;
    EXPECT_EQ(installed.find("make"), std::string_view::npos) << installed;
    EXPECT_NE(built.find("in its source folder: xvfb-run make run "), std::string_view::npos) << built;
    // After `make run` alone xvfb-run is not there: where it comes from.
    EXPECT_NE(built.find("(xvfb-run comes with make test, or with Debian's packages xvfb and xauth"),
              std::string_view::npos)
        << built;
    for (const std::string_view message : {installed, built}) {
        EXPECT_NE(message.find("Debian's packages xvfb and xauth"), std::string_view::npos) << message;
        EXPECT_NE(message.find("as root: apt-get install xvfb xauth)"), std::string_view::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string_view::npos) << message;
    }
}

struct Finished {
    int exitCode;  // -1 when the program did not exit by itself
    std::string output;
    std::string busOutput;  // what the session bus said, apart from the program
};

// A folder of its own under /tmp, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder() {
        char name[] = "/tmp/orvane-test-XXXXXX";
        if (mkdtemp(name))
            path_ = name;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Runs `program` with the given changes to the environment, standard error
// merged into the output, in a home, XDG folders and session bus of its own
// (dbus-run-session ends the bus with the program); `timeout` ends it if it
// keeps running, which it does once it has a window to run in.
Finished runProgram(const std::filesystem::path& program, const std::string& environmentChanges,
                    int seconds) {
    const TemporaryFolder session;
    if (session.path().empty())
        return {-1, "no temporary folder", ""};
    std::string folders;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                             "XDG_RUNTIME_DIR"}) {
        const std::filesystem::path folder = session.path() / name;
        std::filesystem::create_directory(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        folders += std::string(name) + "='" + folder.native() + "' ";
    }
    const std::filesystem::path busOutput = session.path() / "bus.out";
    const std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "
        "-u DBUS_SESSION_BUS_ADDRESS " +
        folders + environmentChanges + " dbus-run-session -- sh -c 'exec timeout " + std::to_string(seconds) +
        " \"" + program.native() + "\" 2>&1' 2>'" + busOutput.native() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {-1, "popen failed", ""};
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = pclose(pipe);
    const bool exited = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) != 124;
    std::ifstream bus(busOutput);
    return {exited ? WEXITSTATUS(status) : -1, output,
            std::string(std::istreambuf_iterator<char>(bus), std::istreambuf_iterator<char>())};
}

TEST(GraphicalSession, ProgramWithoutADisplayEndsWithOneLineAndExitCode1) {
    // The built program, and a copy where an installed one lies.
    const TemporaryFolder installation;
    ASSERT_FALSE(installation.path().empty());
    const std::filesystem::path installed = installation.path() / "bin" / "orvane";
    std::filesystem::create_directory(installed.parent_path());
    std::filesystem::copy_file(ORVANE_BINARY, installed);
    const struct {
        std::filesystem::path program;
        orvane::Installation installation;
    } programs[] = {
        {ORVANE_BINARY, orvane::Installation::BuildFolder},
        {installed, orvane::Installation::Installed},
    };
    const char* const environments[] = {
        "",                           // none of the variables
        "DISPLAY= WAYLAND_DISPLAY=",  // set but empty
        // A named platform needs its own server; the other one does not help.
        "QT_QPA_PLATFORM=xcb WAYLAND_DISPLAY=wayland-orvane-test",
        "QT_QPA_PLATFORM=XCB",
        "QT_QPA_PLATFORM=wayland DISPLAY=:32767",
        "QT_QPA_PLATFORM=wayland-egl",
        // Qt tries each entry of the list in turn, and none starts.
        "QT_QPA_PLATFORM='wayland;xcb'",
        "QT_QPA_PLATFORM='xcb;'",
        "QT_QPA_PLATFORM=';'",
        "QT_QPA_PLATFORM=:fontengine=freetype",
        // Named, but nothing there for Qt to start on: it would abort.
        "DISPLAY=:32767",                       // a display that does not answer
        "WAYLAND_DISPLAY=wayland-orvane-test",  // no such socket in the session's folder
        "QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=wayland-orvane-test",
        "QT_QPA_PLATFORM=orvane-no-such-platform",  // not installed
        "QT_QPA_PLATFORM=orvane-no-such-platform DISPLAY=:32767",
    };
    for (const auto& p : programs) {
        const std::string message = std::string(orvane::NoGraphicalSessionMessage(p.installation)) + '\n';
        for (const char* environment : environments) {
            const Finished finished = runProgram(p.program, environment, 20);
            EXPECT_EQ(finished.exitCode, 1) << p.program << " " << environment << "\n" << finished.busOutput;
            EXPECT_EQ(finished.output, message) << p.program << " " << environment;
        }
    }
}

// Platforms that need no server, as the tests and benchmarks use them, so
// the program goes on to run; also when Qt comes to one after an entry that
// cannot start.
TEST(GraphicalSession, ProgramOnTheOffscreenPlatformRunsWithoutADisplay) {
    const char* const environments[] = {
        "QT_QPA_PLATFORM=offscreen",
        "QT_QPA_PLATFORM=minimal",
        "QT_QPA_PLATFORM=offscreen:fontengine=freetype",
        "QT_QPA_PLATFORM='xcb;offscreen'",
    };
    for (const char* environment : environments) {
        const Finished finished = runProgram(ORVANE_BINARY, environment, 3);
        EXPECT_EQ(finished.exitCode, -1) << environment << "\n" << finished.output << finished.busOutput;
        for (const auto installation : {orvane::Installation::Installed, orvane::Installation::BuildFolder})
            EXPECT_EQ(finished.output.find(orvane::NoGraphicalSessionMessage(installation)),
                      std::string::npos)
                << environment << "\n"
                << finished.output;
    }
}

}  // namespace
