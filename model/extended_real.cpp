#include "extended_real.h"

#include <cmath>
#include <exception>
#include <limits>
#include <string>

namespace orvane {

namespace {
using Wide = boost::multiprecision::number<
    boost::multiprecision::cpp_bin_float<128, boost::multiprecision::digit_base_2>,
    boost::multiprecision::et_off>;
}  // namespace

const Extended& ExtendedPi() {
    static const Extended pi = boost::math::constants::pi<Extended>();
    return pi;
}

Extended ExtendedConstant(const char* decimal) { return Extended(decimal); }

std::optional<Extended> ReadExtended(std::string_view decimal) {
    try {
        return Extended(std::string(decimal));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Extended ExtendedSin(double angle) { return Extended(sin(Wide(angle))); }

Extended ExtendedCos(double angle) { return Extended(cos(Wide(angle))); }

double StoreToDouble(const Extended& value) {
    if (value == 0 || !isfinite(value))
        return value.convert_to<double>();
    int exponent = 0;
    const Extended fraction = frexp(abs(value), &exponent);  // 0.5 <= fraction < 1
    if (exponent > 1024 || exponent < -1021)
        return value.convert_to<double>();  // beyond double's normal range
    // The whole 64-bit significand, rounded to 53 bits by the conversion of a
    // 64-bit integer to double, which every IEEE target does to nearest, ties
    // to even.
    const auto significand = ldexp(fraction, 64).convert_to<std::uint64_t>();
    const double magnitude = std::ldexp(static_cast<double>(significand), exponent - 64);
    return value < 0 ? -magnitude : magnitude;
}

std::int32_t RoundExtendedHalfEven(const Extended& value) {
    using Limits = std::numeric_limits<std::int32_t>;
    if (isnan(value))
        return 0;
    if (value >= Limits::max())
        return Limits::max();
    if (value <= Limits::min())
        return Limits::min();
    const Extended below = floor(value);
    const Extended half = below + 0.5;  // exact this far inside the 32-bit range
    auto whole = below.convert_to<std::int64_t>();
    if (value > half || (value == half && whole % 2 != 0))
        ++whole;
    return static_cast<std::int32_t>(whole);
}

}  // namespace orvane
