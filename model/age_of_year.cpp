#include "age_of_year.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "curve_interpolation.h"

namespace orvane {

namespace {
TAgeOfYear storage;

// Radiocarbon years gained per calendar year beyond the curve's end.
constexpr long double kExtrapolationSlope = 0.867L;

std::int32_t clampToInt32(long long value) {
    return static_cast<std::int32_t>(std::clamp<long long>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}
}  // namespace

const TAgeOfYear& AgeOfYear = storage;

std::int32_t RoundHalfEven(long double value) {
    if (std::isnan(value))
        return 0;
    if (value >= std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value <= std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    // In range now. The floating-point environment rounds to nearest with
    // ties to even, the C default that nothing in the program changes, and
    // llrint rounds in it without the cost of switching modes.
    return static_cast<std::int32_t>(std::llrint(value));
}

void BuildAgeOfYear() {
    std::int32_t* const ages = storage.ages_ - kFirstYear;  // ages[y] for y in range

    // Pass 1: the curve itself.
    InterpolateCurve([ages](int y, double value) { ages[y] = RoundHalfEven(value); });

    // Pass 2: a straight line from the curve's oldest usable year.
    const long long joint = ages[kLastCurveYear];
    for (int k = kFirstYear; k <= kLastCurveYear; ++k) {
        const long double yearsBeyond = std::fabs(static_cast<long double>(k) - kLastCurveYear);
        ages[k] = clampToInt32(RoundHalfEven(yearsBeyond * kExtrapolationSlope) + joint);
    }
}

}  // namespace orvane
