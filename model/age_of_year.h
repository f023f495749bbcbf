// Whole-number radiocarbon age for every calendar year the program can show,
// computed once from KKal.
#pragma once

#include <cassert>
#include <cstdint>

#include "years.h"

namespace orvane {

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
