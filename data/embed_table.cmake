# Turns the table text into a C++ source: one short string literal per line,
# since some compilers cap a single literal at 64 KiB.
# Usage: cmake -DINPUT=table.txt -DOUTPUT=table.cpp -P embed_table.cmake
file(READ "${INPUT}" text)
string(REGEX REPLACE "\n$" "" text "${text}")
string(REPLACE "\\" "\\\\" text "${text}")
string(REPLACE "\"" "\\\"" text "${text}")
string(REPLACE "\t" "\\t" text "${text}")
string(REPLACE "\r" "\\r" text "${text}")
string(REPLACE "\n" "\"sv,\n    \"" text "${text}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.
#include \"builtin_table.h\"

namespace orvane {
namespace {
using namespace std::string_view_literals;
constexpr std::string_view kLines[] = {
    \"${text}\"sv,
};
}  // namespace

std::span<const std::string_view> BuiltInTableLines() { return kLines; }

}  // namespace orvane
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
