// What the program says when it finds nowhere to show its window: no display
// server, one named that does not answer, or a platform that is not
// installed. Qt would abort with advice to reinstall, which is wrong and
// frightens a user who only lacks a screen. Plain C++, so the advice can be
// tested without starting Qt.
#pragma once

#include <string_view>

namespace orvane {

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
