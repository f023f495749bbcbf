// Derives the digests and tables of expected numbers that the tests pin, from
// the program's definitions alone: the built-in table text, the piecewise cubic
// and the straight line beyond it, and the dial's geometry, all in the x87
// 80-bit extended format, whose results the program shows. It shares
// no code with the model or the clock, which take plain-double shortcuts, so a
// change there that moves a number shows up as a mismatch with this output.
//
// It needs long double to be that format, which it is only on amd64 and i386
// (x87); the tests themselves compare against its output on every CPU.
//
//   cmake --build build --target derive_digests && build/tests/derive_digests
#include <algorithm>
#include <cfenv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "builtin_table.h"
#include "digest.h"

static_assert(std::numeric_limits<long double>::digits == 64,
              "derive_digests computes in the x87 80-bit format: build it on amd64 or i386");

namespace {

using Real = long double;  // the x87 extended format

// A value rounded to double now: i386 keeps doubles in 80-bit registers
// across statements, and the store through memory is what the program does.
double storedAsDouble(Real value) {
    volatile double stored = static_cast<double>(value);
    return stored;
}

// Nearest whole number, an exact half to even: the default rounding mode,
// checked in main.
std::int32_t roundHalfEven(Real value) { return static_cast<std::int32_t>(std::llrint(value)); }

// ---- The year-to-age table ------------------------------------------------

constexpr int kFirstYear = -50000;
constexpr int kLastYear = 1954;
constexpr int kOldestCurveYear = -24030;
constexpr int kRows = 3500;
constexpr double kSentinelYear = -99999.0;

struct Row {
    double year = 0, age = 0;
};

// Rows 1..kRows: the table's lines, Year and Age each read as an extended
// real and stored to double; the rows after them hold the sentinel.
std::vector<Row> readTable() {
    std::vector<Row> rows(kRows + 1, Row{kSentinelYear, 0});
    int k = 0;
    for (std::string_view line : orvane::BuiltInTableLines()) {
        const std::size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
        const std::string year(line.substr(0, tab1)), age(line.substr(tab1 + 1, tab2 - tab1 - 1));
        ++k;
        rows[k] = {storedAsDouble(std::strtold(year.c_str(), nullptr)),
                   storedAsDouble(std::strtold(age.c_str(), nullptr))};
    }
    return rows;
}

struct AgeTable {
    std::vector<std::int32_t> ages = std::vector<std::int32_t>(kLastYear - kFirstYear + 1);
    int exactHalves = 0;  // among the curve's values before rounding
    std::int32_t& operator[](int year) { return ages[year - kFirstYear]; }
};

AgeTable buildAges(const std::vector<Row>& kkal) {
    AgeTable table;
    // The curve: from the oldest year up, the cursor c moving towards row 1
    // so that row c is the nearest row after the year; coefficients are
    // stored to double, everything between them is extended.
    int c = kRows, coefficientsOf = 0;
    double s = 0, m = 0, n = 0;
    for (int y = kOldestCurveYear; y <= kLastYear; ++y) {
        while (y >= kkal[c].year)
            --c;
        if (c != coefficientsOf) {
            const double dA = kkal[c + 1].age - kkal[c].age;
            const double dY = kkal[c + 1].year - kkal[c].year;
            s = storedAsDouble(Real(dA) / dY);
            const double h = storedAsDouble((Real(kkal[c + 2].age) - kkal[c].age) /
                                            (Real(kkal[c + 2].year) - kkal[c].year));
            m = storedAsDouble((3 * Real(dA) - (2 * Real(s) + h) * dY) / (Real(dY) * dY));
            n = storedAsDouble(((Real(h) - s) - 2 * Real(m) * dY) / (3 * Real(dY) * dY));
            coefficientsOf = c;
        }
        const double x = y - kkal[c].year;
        const double value =
            storedAsDouble(Real(s) * x + kkal[c].age + Real(m) * (x * x) + Real(n) * (x * x * x));
        table.exactHalves += value - std::floor(value) == 0.5;
        table[y] = roundHalfEven(value);
    }
    // The straight line beyond the curve, 0.867 radiocarbon years a year.
    const Real slope = 0.867L;
    const std::int32_t joint = table[kOldestCurveYear];
    for (int k = kFirstYear; k <= kOldestCurveYear; ++k)
        table[k] = roundHalfEven(Real(kOldestCurveYear - k) * slope) + joint;
    return table;
}

// ---- The dial and the hands -----------------------------------------------

constexpr int kCentreX = 300, kCentreY = 320;
constexpr Real kRadius = 250;
// Pi as the x87 holds it; the digits give the significand 0xC90FDAA22168C235.
constexpr Real kPi = 3.14159265358979323851281L;
static_assert(kPi == 3.141592653589793238462643383279502884L);

struct Point {
    int x, y;
};

// The point at radius and angle (the angle stored to double, as the program
// keeps it): sine, cosine and products extended, then rounded. The C
// library's long double sine may be off in its last bit; that cannot move a
// pixel, since of the ages 0..44,000 and the marks, the points that lie on a
// half in exact arithmetic lie at least 7 units of that bit off it here, but
// for those at radius 262.5 straight up and down, where sine and cosine are
// exact.
Point pointAt(double angle, Real radius) {
    return {kCentreX + roundHalfEven(std::sin(Real(angle)) * radius),
            kCentreY - roundHalfEven(std::cos(Real(angle)) * radius)};
}

struct Mark {
    Point inner, outer;
};

Mark dialMark(int k) {
    const double angle = storedAsDouble(k * (kPi / 6));
    return {pointAt(angle, kRadius * 1.05L), pointAt(angle, kRadius * 1.1L)};
}

struct Hands {
    Point hour, minute;
};

Hands handEnds(std::int32_t age) {
    const double minute = storedAsDouble(Real(2 * (age % 1000)) * kPi / 1000);
    const double hour = storedAsDouble(Real(age) / 12 * 2 * kPi / 1000);
    return {pointAt(hour, kRadius * 0.5L), pointAt(minute, kRadius)};
}

void printPoint(Point p) { std::printf("{%d, %d}", p.x, p.y); }

// As significand * 2^exponent, a 64-bit significand.
void printBits(const char* name, Real value) {
    int exponent = 0;
    const Real fraction = std::frexp(value, &exponent);
    std::printf(" {\"%s\", 0x%016" PRIX64 ", %d}", name, static_cast<std::uint64_t>(std::ldexp(fraction, 64)),
                exponent - 64);
}

}  // namespace

int main() {
    if (std::fegetround() != FE_TONEAREST) {
        std::fprintf(stderr, "derive_digests: the rounding mode is not to nearest\n");
        return 1;
    }
    const std::vector<Row> kkal = readTable();
    AgeTable ages = buildAges(kkal);

    // tests/test_age_of_year.cpp
    orvane::Digest ageDigest;
    std::int32_t lowest = std::numeric_limits<std::int32_t>::max(),
                 highest = std::numeric_limits<std::int32_t>::min();
    for (int y = kFirstYear; y <= kLastYear; ++y) {
        ageDigest.Add(ages[y]);
        lowest = std::min(lowest, ages[y]);
        highest = std::max(highest, ages[y]);
    }
    std::printf("AgeOfYear, every year %d..%d: digest 0x%016" PRIX64 "\n", kFirstYear, kLastYear,
                ageDigest.Value());
    std::printf("AgeOfYear: lowest %d, highest %d; exact halves on the curve %d\n", lowest, highest,
                ages.exactHalves);
    std::printf("AgeOfYear of known years:");
    for (int year : {1954, 1953, 1950, 1949, 1945, 954, 0, -10000, -11845, -11846, -23589, -23825, -24030,
                     -24031, -30000, -50000})
        std::printf(" {%d, %d}", year, ages[year]);
    std::printf("\n");
    // tests/test_clock_cycle.cpp: the log lines of steps at these years back.
    std::printf("Log lines, years back and age:");
    for (int yearsBack : {0, 5, 1000, 13800})
        std::printf(" \"%d\\t%d\"", yearsBack, ages[kLastYear - yearsBack]);
    std::printf("\n");

    // tests/test_clock_face.cpp
    orvane::Digest faceDigest;
    std::printf("Dial marks, inner and outer:");
    for (int k = 0; k < 12; ++k) {
        const Mark mark = dialMark(k);
        for (int coordinate : {mark.inner.x, mark.inner.y, mark.outer.x, mark.outer.y})
            faceDigest.Add(coordinate);
        std::printf(" {");
        printPoint(mark.inner);
        std::printf(", ");
        printPoint(mark.outer);
        std::printf("}");
    }
    std::printf("\n");
    for (std::int32_t age = 0; age <= 44000; ++age) {
        const Hands ends = handEnds(age);
        for (int coordinate : {ends.hour.x, ends.hour.y, ends.minute.x, ends.minute.y})
            faceDigest.Add(coordinate);
    }
    std::printf("Dial marks, then hand ends of ages 0..44000: digest 0x%016" PRIX64 "\n", faceDigest.Value());
    std::printf("Hour hand at 1000..12000:");
    for (std::int32_t age = 1000; age <= 12000; age += 1000) {
        std::printf(" ");
        printPoint(handEnds(age).hour);
    }
    std::printf("\n");
    std::printf("Hand ends, age, hour, minute:");
    for (std::int32_t age : {43, 1114, 11946, 2012, 1000, 2000, 12000, 0, 250, 1250, 7250}) {
        std::printf(" {%d, ", age);
        printPoint(handEnds(age).hour);
        std::printf(", ");
        printPoint(handEnds(age).minute);
        std::printf("}");
    }
    std::printf("\n");

    // tests/test_extended_real.cpp
    std::printf("x87 constants and quotients, significand and exponent:");
    printBits("pi", kPi);
    printBits("0.867", 0.867L);
    printBits("1.05", 1.05L);
    printBits("1.1", 1.1L);
    printBits("1/3", Real(1) / 3);
    printBits("2/3", Real(2) / 3);
    std::printf("\n");
    return 0;
}
