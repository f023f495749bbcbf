// Whole-number radiocarbon age for every calendar year the program can show,
// computed once from KKal.
#pragma once

#include <cassert>
#include <cstdint>

namespace orvane {

inline constexpr int kFirstYear = -50000;
inline constexpr int kLastYear = 1954;
// The oldest year the cubic reaches: the table's last row, 20 years older,
// only sets the slope of the segment that ends here. Older years lie on a
// straight line.
inline constexpr int kOldestCurveYear = -24030;

class TAgeOfYear {
public:
    std::int32_t operator[](int year) const {
        assert(year >= kFirstYear && year <= kLastYear);
        return ages_[year - kFirstYear];
    }

private:
    friend void BuildAgeOfYear();
    std::int32_t ages_[kLastYear - kFirstYear + 1] = {};
};

// Read-only outside BuildAgeOfYear.
extern const TAgeOfYear& AgeOfYear;

// Interpolates KKal into AgeOfYear: a piecewise cubic over the curve, a straight
// line beyond it. Safe whatever KKal holds.
void BuildAgeOfYear();

// Nearest integer, an exact half going to the even neighbour. NaN gives 0 and
// values beyond the 32-bit range give its nearest end.
std::int32_t RoundHalfEven(double value);

}  // namespace orvane
