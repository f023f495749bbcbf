// The built-in calibration table, compiled into the program.
#pragma once

#include <span>
#include <string_view>

namespace orvane {

// The table's lines in order, without line ends.
std::span<const std::string_view> BuiltInTableLines();

}  // namespace orvane
