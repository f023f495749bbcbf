/*
 * Checks how lines of tab-separated text become rows of the global KKal array, and how
 * ParseTableNumber turns one field into a double. KKal and KKalCount are shared by the whole
 * process and keep what the last load left, so a test loads the lines it needs through BuildKKal
 * before it looks at them. Loaded rows count from 1, and the rows after them up to kKKalRows must
 * hold the sentinel. The parser is tested against fixed cases, with text that ends at an
 * unreadable page, under a locale with a decimal comma and, where the library has from_chars for
 * double, against a second reader on thousands of generated texts.
 */
#include <gtest/gtest.h>

#ifdef _WIN32
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "builtin_table.h"
#include "extended_real.h"
#include "kkal.h"

namespace orvane {
namespace {

// The views borrow the caller's strings, which therefore have to stay alive and unchanged until
// BuildKKal returns.
void loadLines(const std::vector<std::string>& text) {
    const std::vector<std::string_view> lines(text.begin(), text.end());
    BuildKKal(lines);
}

// Checks through kKKalRows inclusive; a firstRow beyond that checks nothing. The ASSERTs leave
// only this helper, so one bad row does not bring thousands of failures, and the calling test goes
// on.
void expectSentinelFrom(int firstRow) {
    for (int k = firstRow; k <= kKKalRows; ++k) {
        ASSERT_EQ(KKal[k].Year, kSentinelYear) << "row " << k;
        ASSERT_EQ(KKal[k].Age, 0.0) << "row " << k;
        ASSERT_EQ(KKal[k].Err, 0.0) << "row " << k;
    }
}

class BuiltInTable : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so a shorter table loaded by another test cannot leak
    // into these.
    void SetUp() override { BuildKKal(BuiltInTableLines()); }
};

TEST_F(BuiltInTable, TellingRowsLoadExactly) {
    struct Case {
        int row;
        double year, age, err;
    };
    // The listed years fit steps of 5 down to row 2502, of 10 down to row 2752 and of 20 after
    // that: 1955 - 5 * 2501 = -10550, then -10550 - 10 * 250 = -13050, then -13050 - 20 * 550 =
    // -24050 at row 3302. The neighbouring pairs 2502/2503 and 2752/2753 sit where the step
    // changes, so a row lost or doubled shows up there.
    const Case cases[] = {
        {1, 1955, 0, 8},
        {2, 1950, 199, 9},
        {3, 1945, 188, 8},
        {500, -540, 2459, 13},
        {1000, -3040, 4436, 12},
        {1500, -5540, 6605, 17},
        {2000, -8040, 8892, 16},
        {2502, -10550, 10479, 33},
        {2503, -10560, 10478, 32},
        {2752, -13050, 12698, 94},
        {2753, -13070, 12717, 96},
        {3000, -18010, 16843, 69},
        {3292, -23850, 21381, 66},
        {3300, -24010, 21354, 98},
        {3301, -24030, 21348, 103},
        {3302, -24050, 21341, 108},
    };
    EXPECT_EQ(KKalCount, 3302);
    for (const Case& c : cases) {
        EXPECT_EQ(KKal[c.row].Year, c.year) << "row " << c.row;
        EXPECT_EQ(KKal[c.row].Age, c.age) << "row " << c.row;
        EXPECT_EQ(KKal[c.row].Err, c.err) << "row " << c.row;
    }
}

// The sums cover the rows that the spot checks skip. Two swapped rows would leave the sums alone,
// but they break the strict fall of the years.
TEST_F(BuiltInTable, ColumnSumsAndShapeMatchTheCurve) {
    double years = 0, ages = 0, errs = 0;
    int ageFalls = 0;
    for (int k = 1; k <= KKalCount; ++k) {
        years += KKal[k].Year;
        ages += KKal[k].Age;
        errs += KKal[k].Err;
        // Row 1 has no loaded row before it to compare with.
        if (k > 1) {
            EXPECT_LT(KKal[k].Year, KKal[k - 1].Year) << "row " << k;
            // Ages, unlike years, may fall from one row to the next, so the falls are counted, not
            // forbidden. The comparison adds 1 or 0: from row 2 to row 3 the age goes from 199 to
            // 188, which counts as one fall.
            ageFalls += KKal[k].Age < KKal[k - 1].Age;
        }
    }
    EXPECT_EQ(years, -23911595);
    EXPECT_EQ(ages, 26297321);
    EXPECT_EQ(errs, 98363);
    EXPECT_EQ(ageFalls, 750);
}

TEST_F(BuiltInTable, RowsPastTheTableHoldTheSentinel) { expectSentinelFrom(3303); }

// Text placed right before a page that cannot be read: a parser that looks
// past the end of its text faults here, with or without a sanitizer.
class TextBeforeUnreadablePage {
public:
    // Takes two adjacent pages and bars access to the second. A failure is kept in error_ and not
    // thrown, so a test must find error() empty before it calls place().
    TextBeforeUnreadablePage() {
#ifdef _WIN32
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        page_ = system.dwPageSize;
        // Both pages come from one allocation, because the guard page has to follow the readable
        // one directly.
        memory_ = VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        // VirtualProtect fails without a place to store the old protection, even though the value
        // is not used here.
        DWORD previous;
        // The order matters: if the allocation failed, the test of memory_ ends the condition
        // before an address is worked out from a null pointer.
        if (!memory_ || !VirtualProtect(static_cast<char*>(memory_) + page_, page_, PAGE_NOACCESS, &previous))
            error_ = "Windows error " + std::to_string(GetLastError());
#else
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        memory_ = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // mmap reports failure as MAP_FAILED, which is not null. Storing null instead lets the
        // destructor's single test hold for both systems.
        if (memory_ == MAP_FAILED) {
            memory_ = nullptr;
            error_ = std::strerror(errno);
        } else if (mprotect(static_cast<char*>(memory_) + page_, page_, PROT_NONE) != 0) {
            // The mapping itself exists at this point, so memory_ stays set and the destructor
            // still unmaps it.
            error_ = std::strerror(errno);
        }
#endif
    }
    ~TextBeforeUnreadablePage() {
        if (!memory_)
            return;
#ifdef _WIN32
        // With MEM_RELEASE the size must be 0; the whole reservation is given back.
        VirtualFree(memory_, 0, MEM_RELEASE);
#else
        // The length must cover both pages, as in the mmap call; munmap does not look it up.
        munmap(memory_, 2 * page_);
#endif
    }
    // The object owns its pages, and a copy would free them a second time.
    TextBeforeUnreadablePage(const TextBeforeUnreadablePage&) = delete;
    TextBeforeUnreadablePage& operator=(const TextBeforeUnreadablePage&) = delete;

    // Empty once the page is in place, otherwise what the system said.
    const std::string& error() const { return error_; }
    // Copies the text so that its last byte is the last readable one: with a page of 4096 bytes,
    // "12x" starts at offset 4093. An empty text gives an empty view at the barred page itself, so
    // reading even one character faults. The text must fit in one page, and the next call may
    // overwrite it, so use a view before placing another text.
    std::string_view place(std::string_view text) {
        char* const start = static_cast<char*>(memory_) + page_ - text.size();
        std::memcpy(start, text.data(), text.size());
        return {start, text.size()};
    }

private:
    std::size_t page_ = 0;
    void* memory_ = nullptr;
    std::string error_;
};

// Fields are views into a line, and lines need not end in a NUL: "inf",
// "nan" and a lone "-" once made the parser read past the field's end. So
// every text is read as it stands and again right before an unreadable page.
TEST(ParseTableNumber, ConvertsDecimalTextAndGivesZeroForAnythingElse) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"1955", 1955},
        {"-24050", -24050},
        {"0", 0},
        {"+7", 7},
        {"1.5", 1.5},
        {"-1.5", -1.5},
        {"-0.25", -0.25},
        {".5", 0.5},
        {"1e3", 1000},
        {"123456789012345678", 123456789012345678.0},
        {"12345678901234567890123", 12345678901234567890123.0},
        // Rounded to the extended format first, then to double: not the
        // double nearest to the text (that is 9007199254740994).
        {"9007199254740993.0000000001", 9007199254740992.0},
        // Exponents far beyond any double's, with a value in range.
        {"0e99999999999999999999999", 0},
        {"1e-0000000000000000000000003", 0.001},
        {"1e-400", 0},
        // Not numbers: each reads as 0.
        {"", 0},
        {"-", 0},
        {"+", 0},
        {"x", 0},
        {"1,5", 0},
        {"12x", 0},
        {" 12", 0},
        {"1e", 0},
        {"nan", 0},
        {"NaN", 0},
        {"nanx", 0},
        {"nan(1)", 0},
        {"inf", 0},
        {"-inf", 0},
        {"+inf", 0},
        {"infinity", 0},
        {"1e400", 0},
    };
    TextBeforeUnreadablePage memory;
    ASSERT_EQ(memory.error(), "");
    for (const Case& c : cases) {
        // Here the literal's terminating NUL follows the text, which can hide a read past the end;
        // the second check has no readable byte there.
        EXPECT_EQ(ParseTableNumber(c.text), c.value) << '"' << c.text << '"';
        EXPECT_EQ(ParseTableNumber(memory.place(c.text)), c.value)
            << '"' << c.text << "\" before an unreadable page";
    }
}

// A double's bits, to tell 0.0 from -0.0 (std::bit_cast is not in every
// C++ library the tests are built with).
std::uint64_t bitsOf(double value) {
    std::uint64_t bits;
    // Copying the bytes is the defined way to see them; reading the double through an integer
    // pointer would break the aliasing rules.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Where the sign of zero and the edge of the doubles decide, compared bit for
// bit (0.0 == -0.0 would hide a wrong sign). These hold on every target,
// with or without from_chars for double.
TEST(ParseTableNumber, ReadsZerosAndTheSmallestNumbersBitForBit) {
    // This is 2^-1074, so the halfway point between it and 0 is 2^-1075. In the cases below,
    // digits ending in 327 lie just under that point and read as 0, while those ending in 328 lie
    // just over it and read as this value. The same digits return with the decimal point moved and
    // the exponent adjusted to match.
    const double tiniest = std::numeric_limits<double>::denorm_min();
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"-0.0", 0.0},  // the extended format keeps no sign on zero
        {"-0e99999999999", -0.0},
        {"0e99999999999", 0.0},
        {"-000.000e-5", 0.0},
        // A nonzero number that rounds to 0 is out of range: +0, whatever its sign.
        {"-1e-400", 0.0},
        {"-1e-999999999", 0.0},
        {"-1e-99999999999", 0.0},
        {"-1e99999999999", 0.0},
        // 2^-1075, half the smallest subnormal, is 2.47032822920623272088...e-324.
        {"2.4703282292062327e-324", 0.0},
        {"-2.4703282292062327e-324", 0.0},
        {"0.0000024703282292062327e-318", 0.0},
        {"2.4703282292062328e-324", tiniest},
        {"-2.4703282292062328e-324", -tiniest},
        {"24703282292062328e-340", tiniest},
        {"4.9406564584124654e-324", tiniest},
        {"1e-323", 2 * tiniest},
        {"-1.5e308", -1.5e308},
        {"1.8e308", 0.0},
        {"-1.8e308", 0.0},
        {"1e", 0.0},
        {"1e+", 0.0},
        {"1e-", 0.0},
        {"1.e5", 100000.0},
        {"-.e5", 0.0},
        {".", 0.0},
        {"1.5E+2", 150.0},
        {"1x10", 0.0},
        {"0x1p10", 0.0},
        {"1.5.", 0.0},
        {"--5", 0.0},
        {"+-5", -5.0},
        {"-+5", 0.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bitsOf(ParseTableNumber(c.text)), bitsOf(c.value))
            << '"' << c.text << "\" reads as " << ParseTableNumber(c.text) << ", not " << c.value;
}

#if defined(__cpp_lib_to_chars)
// How the table's numbers were read while every C++ library the program was
// built with had std::from_chars for double: the form and the range checked
// by from_chars, the value from the extended format.
double readThroughFromChars(std::string_view text) {
    // Handles an optional minus and 1 to 18 digits in integer arithmetic. Eighteen nines still fit
    // in a long long, so the loop cannot overflow. The result leaves out the sign and is never
    // negative for such text, which frees -1 to mean that the text needs the longer way below.
    const long long fast = [&] {
        long long value = 0;
        const bool negative = !text.empty() && text.front() == '-';
        const std::string_view digits = negative ? text.substr(1) : text;
        if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string_view::npos)
            return -1LL;
        for (char ch : digits)
            value = value * 10 + (ch - '0');
        return value;
    }();
    // The sign goes on after the conversion to double, so "-0" gives -0.0; negating the integer 0
    // would lose it.
    if (fast >= 0)
        return text.front() == '-' ? -static_cast<double>(fast) : static_cast<double>(fast);
    // from_chars takes no leading plus. Since only the plus is removed, "+-5" goes on as "-5" and
    // reads as -5, while "-+5" is turned away below.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const std::size_t sign = !text.empty() && text.front() == '-' ? 1 : 0;
    // Demands a digit or a point after the sign, because from_chars would also accept "inf" and
    // "nan". A lone "-" has size 1 and sign 1, so the size test stops it before text[sign] is
    // read.
    if (text.size() <= sign || !((text[sign] >= '0' && text[sign] <= '9') || text[sign] == '.'))
        return 0.0;
    double checked = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), checked);
    // Both tests are needed: "1e400" gives a range error, while "1,5", "12x" and "0x1p10" convert
    // without an error but stop before the end of the text.
    if (error != std::errc() || end != text.data() + text.size())
        return 0.0;
    const std::size_t e = text.find_first_of("eE");
    if (e != std::string_view::npos) {
        std::string_view exponent = text.substr(e + 1);
        if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+'))
            exponent.remove_prefix(1);
        const std::size_t significant = exponent.find_first_not_of('0');
        // An exponent with more than nine digits after its leading zeros is not passed to
        // ReadExtended; the from_chars value is returned as it is. So "-0e99999999999", with
        // eleven, keeps its minus sign and gives -0.0. In "1e-0000000000000000000000003" only the
        // 3 counts, so that text takes the extended way.
        if (significant != std::string_view::npos && exponent.size() - significant > 9)
            return checked;
    }
    const std::optional<Extended> extended = ReadExtended(text);
    if (!extended)
        return 0.0;
    const double rounded = StoreToDouble(*extended);
    // That from_chars found the text in range does not settle this second rounding, so a result
    // that is not finite reads as 0.
    return std::isfinite(rounded) ? rounded : 0.0;
}

// The parser reads every text bit for bit as the from_chars reading did:
// the fuzzer's seed lines, the edges of the doubles' range, and many numbers
// made up of random digits, points, signs and exponents around those edges.
TEST(ParseTableNumber, ReadsEveryTextAsFromCharsDid) {
    // The very long entries spell out 2^-1075, the tie between 0 and the smallest subnormal, and
    // values that differ from it only in the last digits. A reader that drops digits far to the
    // right cannot tell them apart.
    std::vector<std::string> texts = {
        "1955", "1e308", "-1e308", "1e400", "1e-400", "0x1p10", "+7", "123456789012345678901234", "-1.5e-3",
        "9e18", "nan", "inf", "1,5", "1.79769313486231570815e308", "1.797693134862315807937e308",
        "1.7976931348623158e308", "1.7976931348623159e308", "2.2250738585072011e-308", "4.9e-324",
        "2.4703282292062327208828439643411068618252990130716238221279284125033775363510437593264991818081799618989828234772285886546332835517796989819938739800539093906315035659515570226392290858392449105184435931802849936536152500319370457678249219365623669863658480757001585769269903706311928279558551332927834338409351978015531246597263579574622766465272827220056374006485499977096599470454020828166226237857393450736339007967761930577506740176324673600968951340535537458516661134223766678604162159680461914467291840300530057530849048765391711386591646239524912623653881879636239373280423891018672348497668235089863388587925628302755995657524455507255189313690836254779186948667994968324049705821028513185451396213837722826145437693412532098591327667236328125e-324",
        "2.4703282292062327208828439643411068618252990130716238221279284125033775363510437593264991818081799618989828234772285886546332835517796989819938739800539093906315035659515570226392290858392449105184435931802849936536152500319370457678249219365623669863658480757001585769269903706311928279558551332927834338409351978015531246597263579574622766465272827220056374006485499977096599470454020828166226237857393450736339007967761930577506740176324673600968951340535537458516661134223766678604162159680461914467291840300530057530849048765391711386591646239524912623653881879636239373280423891018672348497668235089863388587925628302755995657524455507255189313690836254779186948667994968324049705821028513185451396213837722826145437693412532098591327667236328126e-324",
        "-2.4703282292062327208828439643411068618252990130716238221279284125033775363510437593264991818081799618989828234772285886546332835517796989819938739800539093906315035659515570226392290858392449105184435931802849936536152500319370457678249219365623669863658480757001585769269903706311928279558551332927834338409351978015531246597263579574622766465272827220056374006485499977096599470454020828166226237857393450736339007967761930577506740176324673600968951340535537458516661134223766678604162159680461914467291840300530057530849048765391711386591646239524912623653881879636239373280423891018672348497668235089863388587925628302755995657524455507255189313690836254779186948667994968324049705821028513185451396213837722826145437693412532098591327667236328125e-324",
        "-2.47032822920623272088284396434110686182529901307162382212792841250337753635104375932649918180817996189898282347722858865463328355177969898199387398005390939063150356595155702263922908583924491051844359318028499365361525003193704576782492193656236698636584807570015857692699037063119282795585513329278343384093519780155312465972635795746227664652728272200563740064854999770965994704540208281662262378573934507363390079677619305775067401763246736009689513405355374585166611342237666786041621596804619144672918403005300575308490487653917113865916462395249126236538818796362393732804238910186723484976682350898633885879256283027559956575244555072551893136908362547791869486679949683240497058210285131854513962138377228261454376934125320985913276672363281249999e-324",
        "0e99999999999999999999999", "1e-0000000000000000000000003", "12345678901234567890.5",
        "9007199254740993.0000000001", ".5", "5.", "-.5e1", "0.0", "-0.0", "00000000000000000000001.5",
    };
    // The fixed seed brings the same texts on every run of a build, so a mismatch can be
    // reproduced.
    std::mt19937_64 random(20240623);
    const auto digits = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text.push_back(static_cast<char>('0' + random() % 10));
        return text;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string text = random() % 4 == 0 ? "-" : "";
        // Up to 24 digits on either side of the point, so texts fall on both sides of the 18-digit
        // limit of the integer path above.
        const int whole = static_cast<int>(random() % 25);
        const int fraction = static_cast<int>(random() % 25);
        text += digits(whole);
        // The point is added even when no fraction digits follow, which yields forms such as "5.".
        // With no whole digits and no point the fraction is dropped and the text has no digits
        // before its exponent; both readers must then agree on that as well.
        if (random() % 3 != 0)
            text += '.' + digits(fraction);
        if (whole + fraction == 0)
            text += "7";
        // Exponents near the largest and the smallest doubles and the ordinary ones.
        static const int centres[] = {0, 4, -3, 308, -308, -324, -330, -340, 300};
        // Spreads each centre by 10 either way: random() % 21 is 0 to 20, less 10 is -10 to 10, so
        // the centre 308 gives 298 to 318.
        const int exponent = centres[random() % std::size(centres)] + static_cast<int>(random() % 21) - 10;
        if (random() % 8 != 0)
            text += (random() % 2 ? "e" : "E") + std::to_string(exponent);
        texts.push_back(text);
    }
    int mismatches = 0;
    for (const std::string& text : texts) {
        const double expected = readThroughFromChars(text);
        const double read = ParseTableNumber(text);
        // The count goes up only when the bits differ, since && tests that first. The first 20
        // mismatches are printed, but all are counted for the check after the loop.
        if (bitsOf(read) != bitsOf(expected) && ++mismatches <= 20)
            ADD_FAILURE() << '"' << text << "\" reads as " << read << ", the from_chars reading gave " << expected;
    }
    EXPECT_EQ(mismatches, 0) << "of " << texts.size() << " texts";
}
#endif

TEST(BuildKKalBadInput, ReadsNothingPastTheEndOfTheLastLine) {
    TextBeforeUnreadablePage memory;
    ASSERT_EQ(memory.error(), "");
    // The last line ends at the barred page in the middle of its third field, with no tab or
    // fourth field after it. "nan" must read as 0 there without harming the 199 before it.
    const std::string_view lines[] = {"1955\t0\t8\tx", memory.place("1950\t199\tnan")};
    BuildKKal(lines);
    EXPECT_EQ(KKalCount, 2);
    EXPECT_EQ(KKal[2].Age, 199);
    EXPECT_EQ(KKal[2].Err, 0);
}

// The program runs under Polish locales, whose decimal separator is a comma.
// Windows' C library knows its locales by its own names.
#ifdef _WIN32
constexpr const char* kCommaLocale = "Polish_Poland.1250";
constexpr const char* kCommaLocaleSource = "Windows' own locales";
#else
constexpr const char* kCommaLocale = "pl_PL.UTF-8";
constexpr const char* kCommaLocaleSource =
    "the build compiles it with localedef (Debian package locales) and CTest points LOCPATH at it";
#endif

TEST(ParseTableNumber, IgnoresACommaLocale) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "emscripten's C library (musl) has no locale with a decimal comma";
#endif
    // Copied into a string because a later setlocale call may overwrite the buffer that the
    // returned pointer refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, kCommaLocale), nullptr)
        << "the " << kCommaLocale << " locale is missing: " << kCommaLocaleSource;
    // Makes sure the locale really has a decimal comma; without one the checks below would pass
    // and prove nothing.
    ASSERT_EQ(*std::localeconv()->decimal_point, ',');

    EXPECT_EQ(ParseTableNumber("1.5"), 1.5);
    EXPECT_EQ(ParseTableNumber("1,5"), 0.0);
    EXPECT_EQ(ParseTableNumber("12345678901234567890.5"), 12345678901234567890.5);
    // Loads the whole table while the comma locale is in force, so the path through BuildKKal is
    // covered as well as single numbers.
    BuildKKal(BuiltInTableLines());
    EXPECT_EQ(KKalCount, 3302);
    EXPECT_EQ(KKal[3302].Year, -24050);
    EXPECT_EQ(KKal[3302].Err, 108);

    // The locale belongs to the whole process, so tests that run later would otherwise inherit the
    // comma.
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(BuildKKalBadInput, ShortLinesEndTheirFieldsAtTheLineEnd) {
    struct Case {
        std::string line;
        TKKalRow row;
    };
    // A field that is missing, empty or not a number gives 0 and does not shift its neighbours:
    // "a\t-3\tb\t4" keeps -3 as the age. Anything after the third field is ignored.
    const Case cases[] = {
        {"1955\t0\t8\tx", {1955, 0, 8}},
        {"1955\t0\t8", {1955, 0, 8}},
        {"1955\t12", {1955, 12, 0}},
        {"1955", {1955, 0, 0}},
        {"", {0, 0, 0}},
        {"\t\t\t", {0, 0, 0}},
        {"a\t-3\tb\t4", {0, -3, 0}},
        {"1\t2\t3\t4\t5\t6", {1, 2, 3}},
    };
    for (const Case& c : cases) {
        loadLines({c.line});
        EXPECT_EQ(KKalCount, 1);
        EXPECT_EQ(KKal[1].Year, c.row.Year) << c.line;
        EXPECT_EQ(KKal[1].Age, c.row.Age) << c.line;
        EXPECT_EQ(KKal[1].Err, c.row.Err) << c.line;
        // Each load must also clear what earlier loads left in the rows after its own single one.
        expectSentinelFrom(2);
    }
}

TEST(BuildKKalBadInput, EveryRowAfterTheLastLoadedHoldsTheSentinel) {
    BuildKKal(BuiltInTableLines());
    // Copies one element more than kKKalRows because rows count from 1; element 0 comes along so
    // that full[k] and KKal[k] mean the same row.
    const std::vector<TKKalRow> full(KKal, KKal + kKKalRows + 1);
    // Runs from no lines at all to the full 3302, so both an empty load and an unshortened one are
    // covered.
    for (int count : {0, 1, 10, 1498, 1499, 1500, 3302}) {
        BuildKKal(BuiltInTableLines());  // leave real values behind in every row
        BuildKKal(BuiltInTableLines().first(count));
        EXPECT_EQ(KKalCount, count);
        for (int k = 1; k <= count; ++k) {
            ASSERT_EQ(KKal[k].Year, full[k].Year) << "row " << k << " of " << count;
            ASSERT_EQ(KKal[k].Age, full[k].Age) << "row " << k << " of " << count;
        }
        expectSentinelFrom(count + 1);
    }
}

TEST(BuildKKalBadInput, LinesPastTheLastRowAreNotStored) {
    std::vector<std::string> text;
    // Line i belongs in row i + 1, so the last row should hold i = kKKalRows - 1. The 200 lines
    // beyond it carry other years and ages, and one of them written over the last row would fail
    // the checks below.
    for (int i = 0; i < kKKalRows + 200; ++i)
        text.push_back(std::to_string(1955 - i) + "\t" + std::to_string(i) + "\t1\tx");
    loadLines(text);
    EXPECT_EQ(KKalCount, kKKalRows);
    EXPECT_EQ(KKal[kKKalRows].Year, 1955 - (kKKalRows - 1));
    EXPECT_EQ(KKal[kKKalRows].Age, kKKalRows - 1);
}

}  // namespace
}  // namespace orvane
