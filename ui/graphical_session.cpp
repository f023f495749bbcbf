#include "graphical_session.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace orvane {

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

// xvfb-run is not there after `make run` alone, which installs only what the
// program needs: the advice says where it comes from.
std::string_view NoGraphicalSessionMessage(Installation installation) {
    if (installation == Installation::Installed)
        return "orvane needs a graphical session (X11 or Wayland) and found none; to try it without one, "
               "run: xvfb-run orvane (xvfb-run comes with Debian's packages xvfb and xauth; "
               "as root: apt-get install xvfb xauth)";
    return "orvane needs a graphical session (X11 or Wayland) and found none; to try it without one, "
           "run in its source folder: xvfb-run make run "
           "(xvfb-run comes with make test, or with Debian's packages xvfb and xauth; "
           "as root: apt-get install xvfb xauth)";
}

}  // namespace orvane
