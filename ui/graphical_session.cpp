#include "graphical_session.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace orvane {

namespace {

std::string_view variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// One entry of QT_QPA_PLATFORM is "name" or "name:options".
bool platformCanStart(std::string_view entry, const SessionEnvironment& environment) {
    const std::string_view name = entry.substr(0, entry.find(':'));
    if (name.empty())
        return false;
    if (startsWithIgnoringCase(name, "wayland"))  // wayland, wayland-egl, ...
        return !environment.waylandDisplay.empty();
    if (name.size() == 3 && startsWithIgnoringCase(name, "xcb"))
        return !environment.display.empty();
    return true;
}

// The one place the program asks which system it runs on: Qt starts its own
// platform there without being told, and it needs no display server.
#ifdef _WIN32
constexpr std::string_view kDefaultPlatform = "windows";
#else
constexpr std::string_view kDefaultPlatform = "";
#endif

}  // namespace

SessionEnvironment SessionEnvironmentOfProcess() {
    return {variable("DISPLAY"), variable("WAYLAND_DISPLAY"), variable("QT_QPA_PLATFORM"), kDefaultPlatform};
}

bool HasGraphicalSession(const SessionEnvironment& environment) {
    if (environment.qtQpaPlatform.empty()) {
        if (!environment.defaultPlatform.empty())
            return platformCanStart(environment.defaultPlatform, environment);
        // Qt picks X11 or Wayland itself, from whichever is there.
        return !environment.display.empty() || !environment.waylandDisplay.empty();
    }
    // Qt tries the entries in turn, separated by ';', and takes the first that starts.
    std::string_view rest = environment.qtQpaPlatform;
    while (true) {
        const std::size_t end = rest.find(';');
        if (platformCanStart(rest.substr(0, end), environment))
            return true;
        if (end == std::string_view::npos)
            return false;
        rest.remove_prefix(end + 1);
    }
}

Installation InstallationAt(std::string_view executablePath) {
    const std::filesystem::path path(executablePath);
    if (path.empty() || path.parent_path().filename() == "bin")
        return Installation::Installed;
    return Installation::BuildFolder;
}

Installation InstallationOfProcess() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return InstallationAt(error ? std::string() : executable.string());
}

std::string_view NoGraphicalSessionMessage(Installation installation) {
    if (installation == Installation::Installed)
        return "orvane needs a graphical session (X11 or Wayland) and found none; to try it without one, "
               "run: xvfb-run orvane (xvfb-run comes with Debian's packages xvfb and xauth)";
    return "orvane needs a graphical session (X11 or Wayland) and found none; to try it without one, "
           "run in its source folder: xvfb-run make run "
           "(xvfb-run comes with Debian's packages xvfb and xauth)";
}

}  // namespace orvane
