#include "age_of_year.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "curve_interpolation.h"
#include "extended_real.h"

namespace orvane {

namespace {
TAgeOfYear storage;

// Radiocarbon years gained per calendar year beyond the curve's end, in the
// extended format for the products that land on a half, in double otherwise.
const Extended& extrapolationSlope() {
    static const Extended slope = ExtendedConstant("0.867");
    return slope;
}
constexpr double kExtrapolationSlope = 0.867;

std::int32_t clampToInt32(long long value) {
    return static_cast<std::int32_t>(std::clamp<long long>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}
}  // namespace

const TAgeOfYear& AgeOfYear = storage;

std::int32_t RoundHalfEven(double value) {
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
    InterpolateCurve([ages](int y, CurveSegment& segment) { ages[y] = segment.RoundedValue(y); });

    // Pass 2: a straight line from the curve's oldest usable year.
    const long long joint = ages[kLastCurveYear];
    for (int k = kFirstYear; k <= kLastCurveYear; ++k) {
        // In exact arithmetic the product is a multiple of 0.001, a half just
        // when the years end in 500: those the extended format decides, the
        // rest lie 0.001 or more from a half, far beyond the double's error.
        const int yearsBeyond = std::abs(k - kLastCurveYear);
        const std::int32_t gained = yearsBeyond % 1000 == 500
                                        ? RoundHalfEven(Extended(yearsBeyond) * extrapolationSlope())
                                        : static_cast<std::int32_t>(std::llrint(yearsBeyond * kExtrapolationSlope));
        ages[k] = clampToInt32(gained + joint);
    }
}

}  // namespace orvane
