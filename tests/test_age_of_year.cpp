#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "age_of_year.h"
#include "builtin_table.h"
#include "curve_interpolation.h"
#include "digest.h"
#include "kkal.h"

namespace orvane {
namespace {

constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();

class BuiltInAges : public ::testing::Test {
protected:
    void SetUp() override {
        BuildKKal(BuiltInTableLines());
        BuildAgeOfYear();
    }
};

TEST_F(BuiltInAges, KnownYears) {
    struct Case {
        int year;
        std::int32_t age;
    };
    // Re-derived by `cmake --build build --target derive_digests && build/tests/derive_digests`,
    // its line "AgeOfYear of known years".
    // clang-format off
    const Case cases[] = {
        {1954, 43},     {1953, 90},     {1950, 199},    {1949, 197},
        {1945, 188},    {954, 1114},    {0, 2012},      {-10000, 10166},
        {-11845, 11946}, {-11846, 11947},
        {-23589, 21194},  // 21193.5, an exact half, to even
        {-23825, 21378},  // 21378.5, an exact half, to even (not 21379)
        {-24030, 21348}, {-24031, 21349}, {-30000, 26524}, {-50000, 43864},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(AgeOfYear[c.year], c.age) << "year " << c.year;
}

TEST_F(BuiltInAges, EveryEntryIsTheOneOfExtendedPrecisionArithmetic) {
    // Every entry from -50000 up to 1954, in order, as the x87 80-bit
    // arithmetic gives them: the same on every CPU and compiler.
    Digest digest;
    for (int y = kFirstYear; y <= kLastYear; ++y)
        digest.Add(AgeOfYear[y]);
    // Re-derived from the table text and the definitions in the x87 format, without the code under test
    // (on amd64 or i386), by
    //   cmake --build build --target derive_digests && build/tests/derive_digests
    // its line "AgeOfYear, every year".
    EXPECT_EQ(digest.Value(), 0x65761BC77E330A86u);
}

TEST_F(BuiltInAges, EveryAgeLiesBetweenTheFirstAndTheOldest) {
    std::int32_t lowest = kIntMax, highest = kIntMin;
    for (int y = kFirstYear; y <= kLastYear; ++y) {
        lowest = std::min(lowest, AgeOfYear[y]);
        highest = std::max(highest, AgeOfYear[y]);
    }
    // Re-derived by `cmake --build build --target derive_digests && build/tests/derive_digests`,
    // its line "AgeOfYear: lowest ..., highest ...".
    EXPECT_EQ(lowest, 43);
    EXPECT_EQ(highest, 43864);
}

TEST_F(BuiltInAges, ExactHalvesRoundToEvenAndNoOtherValueComesNearAHalf) {
    // What lets the table be computed in plain double: every value is either
    // an exact half or well clear of one.
    int halves = 0;
    double nearest = 1.0;
    InterpolateCurve([&](int year, const CurveSegment& segment) {
        const double value = segment.Age(year);
        const double distance = std::fabs(value - std::floor(value) - 0.5);
        if (distance == 0.0) {
            ++halves;
            EXPECT_EQ(AgeOfYear[year] % 2, 0) << "year " << year << " value " << value;
            EXPECT_EQ(std::abs(AgeOfYear[year] - value), 0.5) << "year " << year;
        } else {
            nearest = std::min(nearest, distance);
        }
    });
    // Re-derived by `cmake --build build --target derive_digests && build/tests/derive_digests`,
    // its line "AgeOfYear: ... exact halves on the curve".
    EXPECT_EQ(halves, 499);
    EXPECT_GT(nearest, 0.0009);
}

TEST_F(BuiltInAges, TheCurvePassesThroughItsPoints) {
    for (int k = 2; k <= 3301; ++k) {
        const int year = static_cast<int>(KKal[k].Year);
        ASSERT_EQ(AgeOfYear[year], KKal[k].Age) << "row " << k;
    }
}

// Over tables whose values fall on, next to and far from halves, at small and
// huge magnitudes and with fractional years, every year of the curve holds its
// cubic's value rounded, a half to even.
TEST(CurveSegment, EveryYearHoldsItsValueRounded) {
    struct Table {
        const char* name;
        double step;             // years between rows
        double (*age)(int row);  // the age of row i
    };
    const Table tables[] = {
        {"quarter ages", 5, [](int i) { return 100 + i * 0.25; }},
        {"ages a thousandth apart from whole", 3, [](int i) { return 100 + i * 1.001; }},
        {"huge ages, half apart", 10, [](int i) { return 1e12 + i * 0.5; }},
        {"zigzag", 7, [](int i) { return i % 2 ? 10.5 : -10.5; }},
        {"fractional years", 0.7, [](int i) { return 3000 + i * 0.35; }},
        {"one row in three", 20, [](int i) { return i % 3 ? 500.0 : 500.5 + i; }},
    };
    for (const Table& table : tables) {
        std::vector<std::string> text;
        for (int i = 0; i < kKKalRows; ++i) {
            char line[96];
            std::snprintf(line, sizeof line, "%.17g\t%.17g\t1", 1955 - i * table.step, table.age(i));
            text.emplace_back(line);
        }
        const std::vector<std::string_view> lines(text.begin(), text.end());
        BuildKKal(lines);
        BuildAgeOfYear();
        int halves = 0;
        InterpolateCurve([&](int year, const CurveSegment& segment) {
            const double value = segment.Age(year);
            halves += value - std::floor(value) == 0.5;
            ASSERT_EQ(AgeOfYear[year], RoundHalfEven(value)) << table.name << ", year " << year;
        });
        EXPECT_GT(halves, 0) << table.name << ": no value on a half";
    }
}

TEST(RoundHalfEven, RoundsToNearestWithHalvesToEven) {
    struct Case {
        double value;
        std::int32_t rounded;
    };
    const Case cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {2.4999999, 2},
        {2.5000001, 3},
        {-7.6, -8},
        {21193.5, 21194},
        {21378.5, 21378},
        {2147483646.5, 2147483646},
        {1e20, kIntMax},
        {-1e20, kIntMin},
        {std::numeric_limits<double>::infinity(), kIntMax},
        {-std::numeric_limits<double>::infinity(), kIntMin},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;
}

// Tables other than the built-in one must still give a defined age for every
// year, read only inside KKal and never convert an out-of-range real.
class BadTables : public ::testing::Test {
protected:
    static void load(const std::vector<std::string>& text) {
        const std::vector<std::string_view> lines(text.begin(), text.end());
        BuildKKal(lines);
        BuildAgeOfYear();
    }
    static std::vector<std::string> rows(int count, double firstYear, double step, const std::string& age) {
        std::vector<std::string> text;
        for (int i = 0; i < count; ++i)
            text.push_back(std::to_string(firstYear - i * step) + "\t" + age + "\t1\tx");
        return text;
    }
};

TEST_F(BadTables, EmptyTableGivesZeroOnTheCurveAndTheLineBeyond) {
    load({});
    EXPECT_EQ(AgeOfYear[kLastYear], 0);
    EXPECT_EQ(AgeOfYear[kOldestCurveYear], 0);
    EXPECT_EQ(AgeOfYear[kFirstYear], 22516);  // 25970 years at 0.867
}

TEST_F(BadTables, RepeatedYearsGiveZeroInsteadOfNaN) {
    // Years at or after 1900 find no newer row; its segment has no length.
    load(rows(3, 1900, 0, "100"));
    EXPECT_EQ(AgeOfYear[1954], 0);
    EXPECT_EQ(AgeOfYear[1900], 0);
    EXPECT_EQ(AgeOfYear[1899], 100);
}

TEST_F(BadTables, HugeAgesSaturate) {
    load(rows(3302, 1955, 10, "1e300"));
    EXPECT_EQ(AgeOfYear[0], kIntMax);
    EXPECT_EQ(AgeOfYear[kFirstYear], kIntMax);
    load(rows(3302, 1955, 10, "-1e300"));
    EXPECT_EQ(AgeOfYear[0], kIntMin);
    EXPECT_EQ(AgeOfYear[kFirstYear], kIntMin + 22516);
}

TEST_F(BadTables, CursorStaysInsideWhenEveryRowIsNewerThanEveryYear) {
    // All 3500 rows lie after 1954: the search never moves off the last row.
    load(rows(kKKalRows, 1e6, 1, "100"));
    EXPECT_EQ(AgeOfYear[kLastYear], 100);
    EXPECT_EQ(AgeOfYear[kOldestCurveYear], 100);
}

TEST_F(BadTables, CursorStaysInsideWhenEveryRowIsOlderThanEveryYear) {
    // The search runs past row 1; the first three rows still give the segment.
    load(rows(10, -1e6, 1, "100"));
    EXPECT_EQ(AgeOfYear[kLastYear], 100);
    EXPECT_EQ(AgeOfYear[kOldestCurveYear], 100);
}

TEST_F(BadTables, ShortTableEndsAtTheSentinel) {
    // Ten rows from 1955 down to 1910: older years fall in the segment that
    // reaches the sentinel; every entry is still an ordinary number.
    load(rows(10, 1955, 5, "100"));
    EXPECT_EQ(AgeOfYear[1954], 100);
    EXPECT_EQ(AgeOfYear[1915], 100);
    for (int y = kFirstYear; y <= kLastYear; ++y)
        ASSERT_GE(AgeOfYear[y], 0) << "year " << y;
}

}  // namespace
}  // namespace orvane
