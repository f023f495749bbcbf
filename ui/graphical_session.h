// Whether the window has anywhere to appear, decided from the environment
// before Qt is started: without a display server Qt aborts with advice to
// reinstall, which is wrong and frightens a user who only lacks a screen.
// Plain C++, so the decision can be tested without starting Qt.
#pragma once

#include <string_view>

namespace orvane {

// The variables that decide it; a variable that is unset and one that is set
// but empty mean the same to Qt, so both are an empty view here.
struct SessionEnvironment {
    std::string_view display;         // DISPLAY, for X11
    std::string_view waylandDisplay;  // WAYLAND_DISPLAY
    std::string_view qtQpaPlatform;   // QT_QPA_PLATFORM, Qt's list of platforms to try
    // The platform Qt starts when the list is empty: "windows" on Windows;
    // empty where Qt picks X11 or Wayland from whichever is there.
    std::string_view defaultPlatform;
};

SessionEnvironment SessionEnvironmentOfProcess();

// True when one of the platforms Qt will try can start: X11 with DISPLAY,
// Wayland with WAYLAND_DISPLAY, or a named platform that needs neither
// (windows, offscreen, minimal, vnc, eglfs, ...).
bool HasGraphicalSession(const SessionEnvironment& environment);

// Where the running program lies, for advice that works there: installed
// (in a folder named bin, whatever the prefix) it is started by its name; in
// a build folder, through make from the source folder.
enum class Installation { Installed, BuildFolder };

// From the path of the program's file; an unknown path counts as installed,
// since those without a source folder are the ones who need the advice most.
Installation InstallationAt(std::string_view executablePath);
Installation InstallationOfProcess();

// The one line printed, with exit code 1, when there is none.
std::string_view NoGraphicalSessionMessage(Installation installation);

}  // namespace orvane
