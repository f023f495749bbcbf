// The calendar years the program can show, and where the curve ends among them.
#pragma once

namespace orvane {

inline constexpr int kFirstYear = -50000;
inline constexpr int kLastYear = 1954;
// The oldest year the cubic reaches: the table's last row, 20 years older,
// only sets the slope of the segment that ends here. Older years lie on a
// straight line.
inline constexpr int kOldestCurveYear = -24030;

}  // namespace orvane
