#include "extended_real.h"

#include <cmath>
#include <limits>

#include "age_of_year.h"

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

Extended ExtendedSin(double angle) { return Extended(sin(Wide(angle))); }

Extended ExtendedCos(double angle) { return Extended(cos(Wide(angle))); }

double StoreToDouble(const Extended& value) { return value.convert_to<double>(); }

std::int32_t RoundHalfEven(const Extended& value) {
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

std::optional<std::int32_t> RoundIfClear(double value, double tolerance) {
    if (!std::isfinite(value) || !std::isfinite(tolerance))
        return std::nullopt;
    const std::int32_t low = RoundHalfEven(value - tolerance);
    const std::int32_t high = RoundHalfEven(value + tolerance);
    if (low != high)
        return std::nullopt;
    return low;
}

}  // namespace orvane
