/*
 * Checks a floating type with a 64-bit significand for exact results: its constants, its
 * arithmetic, its narrowing to double and to 32-bit integers, its decimal reader, and its sine and
 * cosine. Expected values are mostly built from an integer significand and a power of two, so they
 * don't lean on the decimal parsing under test. Comparisons use plain equality without a
 * tolerance, so an error of one last bit fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "extended_real.h"

namespace orvane {
namespace {

constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();

// significand * 2^exponent, exact.
Extended bits(std::uint64_t significand, int exponent) { return ldexp(Extended(significand), exponent); }
// The sum itself rounds. The last bit of a value in [1, 2) is 2^-63, so exponents from 0 down to
// -63 give an exact result, while -64 is half a last bit and already exercises the tie rule.
Extended onePlus(int exponent) { return 1 + ldexp(Extended(1), exponent); }

// A full significand has its top bit at 2^63, so the exponent fixes the range: -62 puts pi in [2,
// 4), -63 puts 1.05 in [1, 2), -64 puts 0.867 in [0.5, 1).
TEST(ExtendedFormat, ConstantsHoldTheX87Significands) {
    struct Case {
        const char* name;
        Extended value;
        Extended x87;
    };
    // The x87's own values, re-derived with its long double by
    //   cmake --build build --target derive_digests && build/tests/derive_digests
    // (its "x87 constants and quotients" line, which holds 1/3 and 2/3 below too).
    const Case cases[] = {
        {"pi", ExtendedPi(), bits(0xC90FDAA22168C235u, -62)},
        {"0.867", ExtendedConstant("0.867"), bits(0xDDF3B645A1CAC083u, -64)},
        {"1.05", ExtendedConstant("1.05"), bits(0x8666666666666666u, -63)},
        {"1.1", ExtendedConstant("1.1"), bits(0x8CCCCCCCCCCCCCCDu, -63)},
        {"0.5", ExtendedConstant("0.5"), bits(1, -1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, c.x87) << c.name;
}

TEST(ExtendedFormat, EachOperationRoundsToSixtyFourBitsHalvesToEven) {
    struct Case {
        const char* name;
        Extended result;
        Extended expected;
    };
    // In units of the last bit, 2^-63, the second row adds 0.75 and goes up to 1; the third
    // reaches 1.5 and goes to the even 2, which is 2^-62. The square is 1 + 2^-31 + 2^-64, whose
    // final term is half a unit and drops.
    const Case cases[] = {
        {"1 + 2^-64, a tie, to even", onePlus(-64), 1},
        {"1 + 3*2^-65, above the tie", 1 + ldexp(Extended(3), -65), onePlus(-63)},
        {"(1 + 2^-63) + 2^-64, a tie, up to even", onePlus(-63) + ldexp(Extended(1), -64), onePlus(-62)},
        {"(1 + 2^-32)^2, a tie", onePlus(-32) * onePlus(-32), onePlus(-31)},
        {"1/3", Extended(1) / 3, bits(0xAAAAAAAAAAAAAAABu, -65)},
        {"2/3", Extended(2) / 3, bits(0xAAAAAAAAAAAAAAABu, -64)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.name;
}

TEST(ExtendedFormat, StoringToDoubleRoundsAgainHalvesToEven) {
    struct Case {
        const char* name;
        Extended value;
        double stored;
    };
    // A double's last bit at 1 is 2^-52. The 2^-63 in the second row survives only in the wider
    // type, and it alone turns the tie into a round up. The all-ones significand times 2^960 lies
    // just under 2^1024 and rounds up past the largest double.
    const Case cases[] = {
        {"1 + 2^-53, a tie", onePlus(-53), 1.0},
        {"1 + 2^-53 + 2^-63, just above", onePlus(-53) + ldexp(Extended(1), -63), 1.0 + 0x1p-52},
        {"1 + 3*2^-53, a tie, up to even", 1 + ldexp(Extended(3), -53), 1.0 + 0x1p-51},
        {"2^1024, beyond double", ldexp(Extended(1), 1024), std::numeric_limits<double>::infinity()},
        {"-(1 + 2^-53 + 2^-63)", -(onePlus(-53) + ldexp(Extended(1), -63)), -(1.0 + 0x1p-52)},
        {"largest double's significand all ones", ldexp(Extended(0xFFFFFFFFFFFFFFFFu), 960),
         std::numeric_limits<double>::infinity()},
        {"2^-1022, the smallest normal double", ldexp(Extended(1), -1022), 0x1p-1022},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoreToDouble(c.value), c.stored) << c.name;
}

// Widening must lose nothing, even for the largest finite double and the subnormal 1e-310.
TEST(ExtendedFormat, DoublesComeBackUnchanged) {
    const double cases[] = {1.0, -0.1, 1955.0, -24050.0, 0x1.fffffffffffffp1023, 0x1p-1022, 1e-310, 0.0};
    for (double value : cases)
        EXPECT_EQ(StoreToDouble(Extended(value)), value) << value;
}

TEST(ExtendedFormat, ReadsDecimalTextCorrectlyRoundedOrNotAtAll) {
    EXPECT_EQ(ReadExtended("0.867"), ExtendedConstant("0.867"));
    EXPECT_EQ(ReadExtended("1.1"), bits(0x8CCCCCCCCCCCCCCDu, -63));
    // 2^53 + 1 + 1e-10: held exactly to 64 bits, unlike in a double.
    EXPECT_EQ(ReadExtended("9007199254740993.0000000001"), bits(0x8000000000000400u, -10));
    EXPECT_EQ(ReadExtended("not a number"), std::nullopt);
}

// The arguments are doubles, so they miss pi and pi/2 slightly and the results are that tiny gap,
// not zero. Reducing with a 64-bit pi would leave only about ten correct bits of it.
TEST(ExtendedFormat, SineAndCosineAreCorrectlyRounded) {
    // pi - double(pi) and pi/2 - double(pi)/2 to 37 digits; their cubes lie far below the last bit.
    EXPECT_EQ(ExtendedSin(std::numbers::pi), ExtendedConstant("1.224646799147353177226065932275001e-16"));
    EXPECT_EQ(ExtendedCos(std::numbers::pi / 2), ExtendedConstant("6.123233995736765886130329661375001e-17"));
    EXPECT_EQ(ExtendedCos(0.0), 1);
    EXPECT_EQ(ExtendedSin(0.0), 0);
}

TEST(ExtendedFormat, RoundExtendedHalfEvenRoundsTheExtendedValueItself) {
    struct Case {
        const char* name;
        Extended value;
        std::int32_t rounded;
    };
    // Going through double first would turn 2.5 + 2^-61 into 2.5 and then 2 instead of 3.
    // Out-of-range values clamp to the nearest int32 limit, and NaN gives 0.
    const Case cases[] = {
        {"0.5", bits(1, -1), 0},
        {"1.5", bits(3, -1), 2},
        {"-2.5", -bits(5, -1), -2},
        {"21378.5", bits(42757, -1), 21378},
        {"2.5 + 2^-61, which double would store as 2.5", bits(5, -1) + ldexp(Extended(1), -61), 3},
        {"-0.5 - 2^-62", -bits(1, -1) - ldexp(Extended(1), -62), -1},
        {"-0.5 + 2^-62", -bits(1, -1) + ldexp(Extended(1), -62), 0},
        {"2147483646.5", bits(4294967293u, -1), 2147483646},
        {"1e20", ExtendedConstant("1e20"), kIntMax},
        {"-1e20", ExtendedConstant("-1e20"), kIntMin},
        {"NaN", std::numeric_limits<Extended>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundExtendedHalfEven(c.value), c.rounded) << c.name;
}

}  // namespace
}  // namespace orvane
