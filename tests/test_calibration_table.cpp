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

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "builtin_table.h"
#include "kkal.h"

namespace orvane {
namespace {

void loadLines(const std::vector<std::string>& text) {
    const std::vector<std::string_view> lines(text.begin(), text.end());
    BuildKKal(lines);
}

void expectSentinelFrom(int firstRow) {
    for (int k = firstRow; k <= kKKalRows; ++k) {
        ASSERT_EQ(KKal[k].Year, kSentinelYear) << "row " << k;
        ASSERT_EQ(KKal[k].Age, 0.0) << "row " << k;
        ASSERT_EQ(KKal[k].Err, 0.0) << "row " << k;
    }
}

class BuiltInTable : public ::testing::Test {
protected:
    void SetUp() override { BuildKKal(BuiltInTableLines()); }
};

TEST_F(BuiltInTable, TellingRowsLoadExactly) {
    struct Case {
        int row;
        double year, age, err;
    };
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

TEST_F(BuiltInTable, ColumnSumsAndShapeMatchTheCurve) {
    double years = 0, ages = 0, errs = 0;
    int ageFalls = 0;
    for (int k = 1; k <= KKalCount; ++k) {
        years += KKal[k].Year;
        ages += KKal[k].Age;
        errs += KKal[k].Err;
        if (k > 1) {
            EXPECT_LT(KKal[k].Year, KKal[k - 1].Year) << "row " << k;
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
    TextBeforeUnreadablePage() {
#ifdef _WIN32
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        page_ = system.dwPageSize;
        memory_ = VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        DWORD previous;
        if (!memory_ || !VirtualProtect(static_cast<char*>(memory_) + page_, page_, PAGE_NOACCESS, &previous))
            error_ = "Windows error " + std::to_string(GetLastError());
#else
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        memory_ = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory_ == MAP_FAILED) {
            memory_ = nullptr;
            error_ = std::strerror(errno);
        } else if (mprotect(static_cast<char*>(memory_) + page_, page_, PROT_NONE) != 0) {
            error_ = std::strerror(errno);
        }
#endif
    }
    ~TextBeforeUnreadablePage() {
        if (!memory_)
            return;
#ifdef _WIN32
        VirtualFree(memory_, 0, MEM_RELEASE);
#else
        munmap(memory_, 2 * page_);
#endif
    }
    TextBeforeUnreadablePage(const TextBeforeUnreadablePage&) = delete;
    TextBeforeUnreadablePage& operator=(const TextBeforeUnreadablePage&) = delete;

    // Empty once the page is in place, otherwise what the system said.
    const std::string& error() const { return error_; }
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
        EXPECT_EQ(ParseTableNumber(c.text), c.value) << '"' << c.text << '"';
        EXPECT_EQ(ParseTableNumber(memory.place(c.text)), c.value)
            << '"' << c.text << "\" before an unreadable page";
    }
}

TEST(BuildKKalBadInput, ReadsNothingPastTheEndOfTheLastLine) {
    TextBeforeUnreadablePage memory;
    ASSERT_EQ(memory.error(), "");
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
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, kCommaLocale), nullptr)
        << "the " << kCommaLocale << " locale is missing: " << kCommaLocaleSource;
    ASSERT_EQ(*std::localeconv()->decimal_point, ',');

    EXPECT_EQ(ParseTableNumber("1.5"), 1.5);
    EXPECT_EQ(ParseTableNumber("1,5"), 0.0);
    EXPECT_EQ(ParseTableNumber("12345678901234567890.5"), 12345678901234567890.5);
    BuildKKal(BuiltInTableLines());
    EXPECT_EQ(KKalCount, 3302);
    EXPECT_EQ(KKal[3302].Year, -24050);
    EXPECT_EQ(KKal[3302].Err, 108);

    std::setlocale(LC_ALL, previous.c_str());
}

TEST(BuildKKalBadInput, ShortLinesEndTheirFieldsAtTheLineEnd) {
    struct Case {
        std::string line;
        TKKalRow row;
    };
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
        expectSentinelFrom(2);
    }
}

TEST(BuildKKalBadInput, EveryRowAfterTheLastLoadedHoldsTheSentinel) {
    BuildKKal(BuiltInTableLines());
    const std::vector<TKKalRow> full(KKal, KKal + kKKalRows + 1);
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
    for (int i = 0; i < kKKalRows + 200; ++i)
        text.push_back(std::to_string(1955 - i) + "\t" + std::to_string(i) + "\t1\tx");
    loadLines(text);
    EXPECT_EQ(KKalCount, kKKalRows);
    EXPECT_EQ(KKal[kKKalRows].Year, 1955 - (kKKalRows - 1));
    EXPECT_EQ(KKal[kKKalRows].Age, kKKalRows - 1);
}

}  // namespace
}  // namespace orvane
