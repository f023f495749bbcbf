#include "age_of_year.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "curve_interpolation.h"
#include "stored_double.h"

namespace orvane {

namespace {
TAgeOfYear storage;

// Radiocarbon years gained per calendar year beyond the curve's end.
constexpr double kExtrapolationSlope = 0.867;

std::int32_t clampToInt32(long long value) {
    return static_cast<std::int32_t>(std::clamp<long long>(value, std::numeric_limits<std::int32_t>::min(),
                                                           std::numeric_limits<std::int32_t>::max()));
}
}  // namespace

const TAgeOfYear& AgeOfYear = storage;

std::int32_t RoundHalfEven(double value) {
    value = StoredAsDouble(value);  // what is rounded is a double
    // The floating-point environment rounds to nearest with ties to even, the
    // C default that nothing in the program changes, and llrint rounds in it
    // without the cost of switching modes. One comparison admits every value
    // inside the 32-bit range and nothing else, NaN included.
    if (std::fabs(value) < 0x1p31 - 1.0)
        return static_cast<std::int32_t>(std::llrint(value));
    if (std::isnan(value))
        return 0;
    return value > 0 ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
}

void BuildAgeOfYear() {
    std::int32_t* const ages = storage.ages_ - kFirstYear;  // ages[y] for y in range

    // Pass 1: the curve itself.
    InterpolateCurve([ages](int y, const CurveSegment& segment) { ages[y] = RoundHalfEven(segment.Age(y)); });

    // Pass 2: a straight line from the curve's oldest year.
    const long long joint = ages[kOldestCurveYear];
    for (int k = kFirstYear; k <= kOldestCurveYear; ++k) {
        // In exact arithmetic the product is a multiple of 0.001, a half just
        // when the years end in 500. Formed in double, those 26 products are
        // exact halves as well and round to even, as in the extended format.
        const int yearsBeyond = kOldestCurveYear - k;
        ages[k] = clampToInt32(RoundHalfEven(yearsBeyond * kExtrapolationSlope) + joint);
    }
}

}  // namespace orvane
