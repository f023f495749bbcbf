// The program's numbers were defined by arithmetic in the x87 80-bit extended
// format: a 64-bit significand, every operation rounded to nearest with ties
// to even, and results stored to double where the program stores them. Most
// results sit far from a rounding boundary and come out the same in plain
// double. Those that land on or next to an exact half do not, and no CPU or
// compiler can be relied on for the format (long double is double, IEEE quad
// or double-double elsewhere; sin and cos differ in their last bits; multiply-
// adds get fused). So the few values near a half are recomputed here, in a
// software model of that format that behaves the same on every target.
//
// The model is Boost.Multiprecision's cpp_bin_float: header-only, correctly
// rounded at any significand width, and far better tested than big-number
// code of our own would be.
#pragma once

#include <boost/multiprecision/cpp_bin_float.hpp>
#include <cmath>
#include <cstdint>
#include <optional>

#include "age_of_year.h"

namespace orvane {

// The x87 extended format, its exponent range included.
using Extended = boost::multiprecision::number<
    boost::multiprecision::cpp_bin_float<64, boost::multiprecision::digit_base_2, void, std::int16_t, -16382,
                                         16383>,
    boost::multiprecision::et_off>;

// IEEE double, for steps the program does in double: the same result whatever
// the CPU does with double arithmetic (i386 keeps it in 80-bit registers).
using ExactDouble = boost::multiprecision::number<
    boost::multiprecision::cpp_bin_float<53, boost::multiprecision::digit_base_2, void, std::int16_t, -1022,
                                         1023>,
    boost::multiprecision::et_off>;

// Pi as the x87 holds it (significand 0xC90FDAA22168C235).
const Extended& ExtendedPi();
// A decimal constant held in the extended format, correctly rounded.
Extended ExtendedConstant(const char* decimal);

// Sine and cosine correctly rounded to the extended format; worked out with
// twice its precision, which leaves no doubt about the last bit.
Extended ExtendedSin(double angle);
Extended ExtendedCos(double angle);

// A double in the extended format, or as an ExactDouble, exactly; several
// times faster than Boost's own conversion, which matters where thousands
// are made at start.
Extended ToExtended(double value);
ExactDouble ToExactDouble(double value);

// Stores a value to double: round to nearest, ties to even. Exact for an
// ExactDouble.
double StoreToDouble(const Extended& value);
double StoreToDouble(const ExactDouble& value);

// As RoundHalfEven(double), without first storing to double.
std::int32_t RoundHalfEven(const Extended& value);

// The nearest whole number to a value known to within tolerance, when every
// value in that range rounds the same way; nothing when a half lies inside
// it or either is not finite, and the exact form must decide.
// Inline, and a single llrint while inside the 32-bit range: called for every
// year, it must cost little more than the rounding itself.
inline std::optional<std::int32_t> RoundIfClear(double value, double tolerance) {
    if (std::fabs(value) < 0x1p31 - 1.0 && tolerance >= 0.0) {
        const double nearest = static_cast<double>(std::llrint(value));
        // value - nearest is exact here; a half is 0.5 away from the nearest.
        // With no tolerance the value is exact, and llrint rounds a half to even.
        if (tolerance == 0.0 || 0.5 - std::fabs(value - nearest) > tolerance)
            return static_cast<std::int32_t>(nearest);
        return std::nullopt;
    }
    // Saturating, or not finite.
    if (!std::isfinite(value) || !std::isfinite(tolerance))
        return std::nullopt;
    const std::int32_t lowRounded = RoundHalfEven(value - tolerance);
    if (lowRounded != RoundHalfEven(value + tolerance))
        return std::nullopt;
    return lowRounded;
}

}  // namespace orvane
