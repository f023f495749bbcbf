// The calibration curve as the program carries it: rows of calendar year,
// radiocarbon age and one-sigma error, newest first.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace orvane {

struct TKKalRow {
    double Year;
    double Age;
    double Err;
};

inline constexpr int kKKalRows = 3500;
// Below every year that is ever looked up, so the segment search passes over it.
inline constexpr double kSentinelYear = -99999.0;

// Rows 1..kKKalRows; index 0 exists only so that row k is KKal[k]. Both are
// read-only outside BuildKKal.
extern const TKKalRow (&KKal)[kKKalRows + 1];
extern const std::int32_t& KKalCount;

// Parses each line as Year<TAB>Age<TAB>Err<TAB>... into rows 1.., newest first.
// A field ends at a TAB or at the end of its line; a field that is missing or
// does not convert as a number reads as 0. Lines past row kKKalRows are not
// stored, and every row after the last stored one holds the sentinel.
void BuildKKal(std::span<const std::string_view> lines);

// Converts one field the way the table's numbers are read: a decimal real,
// independent of the user's locale. Returns 0 for text that is not a number.
double ParseTableNumber(std::string_view text);

}  // namespace orvane
