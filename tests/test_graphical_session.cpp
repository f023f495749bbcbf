// Without a display server the program says so in one line and ends, instead
// of starting Qt and letting it abort.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "graphical_session.h"

namespace {

using orvane::HasGraphicalSession;
using orvane::SessionEnvironment;

TEST(GraphicalSession, DecidedFromDisplayWaylandAndQtPlatformList) {
    struct Case {
        SessionEnvironment environment;
        bool hasSession;
    };
    const Case cases[] = {
        {{"", "", ""}, false},
        {{":0", "", ""}, true},
        {{"", "wayland-0", ""}, true},
        {{":0", "wayland-0", ""}, true},
        // Platforms that need neither, as the tests and benchmarks use them.
        {{"", "", "offscreen"}, true},
        {{"", "", "minimal"}, true},
        {{"", "", "offscreen:fontengine=freetype"}, true},
        // A named platform needs its own server; the other one does not help.
        {{"", "", "xcb"}, false},
        {{"", "wayland-0", "xcb"}, false},
        {{":0", "", "xcb"}, true},
        {{":0", "", "XCB"}, true},
        {{"", "", "XCB"}, false},
        {{":0", "", "wayland"}, false},
        {{"", "wayland-0", "wayland"}, true},
        {{"", "wayland-0", "wayland-egl"}, true},
        {{"", "", "wayland-egl"}, false},
        // Qt tries each entry of the list in turn.
        {{":0", "", "wayland;xcb"}, true},
        {{"", "", "wayland;xcb"}, false},
        {{"", "", "xcb;offscreen"}, true},
        {{"", "", "xcb;"}, false},
        {{"", "", ";"}, false},
        {{"", "", ":fontengine=freetype"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasGraphicalSession(c.environment), c.hasSession)
            << "DISPLAY='" << c.environment.display << "' WAYLAND_DISPLAY='" << c.environment.waylandDisplay
            << "' QT_QPA_PLATFORM='" << c.environment.qtQpaPlatform << "'";
}

struct Finished {
    int exitCode;  // -1 when the program did not exit by itself
    std::string output;
};

// Runs the built program under `env` with the given changes to the
// environment, standard error merged into the output; `timeout` ends it if it
// keeps running, which it does once it has a window to run in.
Finished runProgram(const std::string& environmentChanges, int seconds) {
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + environmentChanges +
                                " timeout " + std::to_string(seconds) + " '" ORVANE_BINARY "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {-1, "popen failed"};
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = pclose(pipe);
    const bool exited = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) != 124;
    return {exited ? WEXITSTATUS(status) : -1, output};
}

TEST(GraphicalSession, ProgramWithoutADisplayEndsWithOneLineAndExitCode1) {
    const std::string message = std::string(orvane::kNoGraphicalSessionMessage) + '\n';
    const char* const environments[] = {
        "",                           // none of the variables
        "DISPLAY= WAYLAND_DISPLAY=",  // set but empty
        "QT_QPA_PLATFORM=xcb WAYLAND_DISPLAY=wayland-orvane-test",
    };
    for (const char* environment : environments) {
        const Finished finished = runProgram(environment, 20);
        EXPECT_EQ(finished.exitCode, 1) << environment;
        EXPECT_EQ(finished.output, message) << environment;
    }
}

// The offscreen platform needs no server, so the program goes on to run.
TEST(GraphicalSession, ProgramOnTheOffscreenPlatformRunsWithoutADisplay) {
    const Finished finished = runProgram("QT_QPA_PLATFORM=offscreen", 3);
    EXPECT_EQ(finished.exitCode, -1) << finished.output;
    EXPECT_EQ(finished.output.find(orvane::kNoGraphicalSessionMessage), std::string::npos);
}

}  // namespace
