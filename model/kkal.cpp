#include "kkal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "extended_real.h"

namespace orvane {

namespace {

TKKalRow rows[kKKalRows + 1];
std::int32_t rowCount = 0;

// Whole numbers of up to 18 digits are exact in a long long and round once,
// to nearest, on the way to double: the same result as reading them through
// the extended format below, at a fraction of its cost. Every number of the
// built-in table takes this way.
constexpr std::size_t kMaxFastDigits = 18;

bool parseWholeNumber(std::string_view text, double& out) {
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits.size() > kMaxFastDigits)
        return false;
    long long value = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9')
            return false;
        value = value * 10 + (ch - '0');
    }
    out = negative ? -static_cast<double>(value) : static_cast<double>(value);
    return true;
}

// Far more than any double needs, far fewer than overflow a 64-bit integer.
constexpr std::size_t kMaxExponentDigits = 9;

// The digits of a number's decimal exponent, leading zeros left out.
std::size_t significantExponentDigits(std::string_view number) {
    const std::size_t e = number.find_first_of("eE");
    if (e == std::string_view::npos)
        return 0;
    std::string_view digits = number.substr(e + 1);
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
        digits.remove_prefix(1);
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? 0 : digits.size() - first;
}

// A field as std::from_chars reads a whole decimal in its general form:
// [-]digits[.digits][(e|E)[+|-]digits], at least one mantissa digit, the
// whole field taken. Written out here because not every C++ library the
// program is built with has from_chars for double (emscripten's libc++ has
// not), and the table must read the same everywhere.
struct DecimalField {
    bool valid = false;
    bool negative = false;
    bool zero = false;  // every mantissa digit is 0
    bool belowHalfSubnormal = false;  // nonzero, and rounds to 0 as a double
};

// 2^-1075, half the smallest subnormal double, is 0.d1d2...d752 x 10^-323:
// the digits of 5^1075. A nonzero number at most this rounds to 0, which
// from_chars reports as out of range. Only a number of that size asks.
const std::string& halfSubnormalDigits() {
    static const std::string digits = [] {
        std::string little = "1";  // 5^n, least significant digit first
        for (int n = 0; n < 1075; ++n) {
            int carry = 0;
            for (char& d : little) {
                const int v = (d - '0') * 5 + carry;
                d = static_cast<char>('0' + v % 10);
                carry = v / 10;
            }
            for (; carry; carry /= 10)
                little.push_back(static_cast<char>('0' + carry % 10));
        }
        return std::string(little.rbegin(), little.rend());
    }();
    return digits;
}

DecimalField readDecimalField(std::string_view text) {
    DecimalField field;
    std::size_t pos = 0;
    field.negative = pos < text.size() && text[pos] == '-';
    pos += field.negative ? 1 : 0;
    const auto isDigit = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    const std::size_t intStart = pos;
    while (isDigit(pos))
        ++pos;
    const std::size_t intDigits = pos - intStart;
    std::size_t fracStart = pos, fracDigits = 0;
    if (pos < text.size() && text[pos] == '.') {
        fracStart = ++pos;
        while (isDigit(pos))
            ++pos;
        fracDigits = pos - fracStart;
    }
    if (intDigits + fracDigits == 0)
        return field;
    // The exponent, held far past any that matters and no further.
    constexpr long long kExponentCap = 1'000'000'000'000LL;
    long long exponent = 0;
    if (pos < text.size()) {
        if (text[pos] != 'e' && text[pos] != 'E')
            return field;
        ++pos;
        const bool negativeExponent = pos < text.size() && text[pos] == '-';
        if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
            ++pos;
        if (!isDigit(pos))
            return field;
        while (isDigit(pos)) {
            exponent = std::min(exponent * 10 + (text[pos] - '0'), kExponentCap);
            ++pos;
        }
        if (pos != text.size())
            return field;
        if (negativeExponent)
            exponent = -exponent;
    }
    field.valid = true;
    // The mantissa's digits as one run, and the first that is not 0.
    const auto digitAt = [&](std::size_t i) { return i < intDigits ? text[intStart + i] : text[fracStart + i - intDigits]; };
    const std::size_t count = intDigits + fracDigits;
    std::size_t first = 0;
    while (first < count && digitAt(first) == '0')
        ++first;
    if (first == count) {
        field.zero = true;
        return field;
    }
    // The number is 0.d... x 10^scale, with d the first nonzero digit.
    const long long scale = exponent + static_cast<long long>(intDigits) - static_cast<long long>(first);
    if (scale < -323) {
        field.belowHalfSubnormal = true;
    } else if (scale == -323) {
        // Compared digit by digit with 2^-1075, missing digits being 0.
        const std::string& half = halfSubnormalDigits();
        int order = 0;
        for (std::size_t i = 0; order == 0 && (first + i < count || i < half.size()); ++i) {
            const char mine = first + i < count ? digitAt(first + i) : '0';
            const char theirs = i < half.size() ? half[i] : '0';
            order = (mine > theirs) - (mine < theirs);
        }
        field.belowHalfSubnormal = order <= 0;
    }
    return field;
}

// The next TAB-ended field from pos; the end of the line ends a field as well,
// so a short line never reads past itself.
std::string_view nextField(std::string_view line, std::size_t& pos) {
    if (pos >= line.size())
        return {};
    std::size_t tab = pos;  // fields are a few characters: a plain scan beats a call to memchr
    while (tab < line.size() && line[tab] != '\t')
        ++tab;
    const std::string_view field = line.substr(pos, tab - pos);
    pos = tab + 1;
    return field;
}

}  // namespace

const TKKalRow (&KKal)[kKKalRows + 1] = rows;
const std::int32_t& KKalCount = rowCount;

double ParseTableNumber(std::string_view text) {
    double whole = 0.0;
    if (parseWholeNumber(text, whole))
        return whole;
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    // "inf", "nan", a lone "-" and the like read as 0 without a look past the
    // field's end, which need not be NUL-terminated.
    // Read into the extended format, then stored to double, as the table's
    // numbers always were: rounded twice, which can differ in the last bit
    // from the double nearest the text. The form is checked first,
    // independent of the user's locale (a decimal comma in their settings
    // changes nothing).
    const DecimalField field = readDecimalField(text);
    if (!field.valid)
        return 0.0;
    // Too small to be a double reads as 0, whatever its sign. Too large
    // becomes infinite below and reads as 0 there.
    if (field.belowHalfSubnormal)
        return 0.0;
    // The extended reader takes the exponent into a machine integer, which
    // overflows on a long one. A number written so is 0 or out of range
    // unless its mantissa has a billion digits, which no table's has.
    if (significantExponentDigits(text) > kMaxExponentDigits)
        return field.zero && field.negative ? -0.0 : 0.0;
    const std::optional<Extended> extended = ReadExtended(text);
    if (!extended)
        return 0.0;  // a form from_chars takes and the extended reader does not
    const double rounded = StoreToDouble(*extended);
    return std::isfinite(rounded) ? rounded : 0.0;
}

void BuildKKal(std::span<const std::string_view> lines) {
    const std::size_t stored = std::min<std::size_t>(lines.size(), kKKalRows);
    rowCount = static_cast<std::int32_t>(stored);
    for (std::size_t i = 0; i < stored; ++i) {
        std::size_t pos = 0;
        TKKalRow& row = rows[i + 1];
        row.Year = ParseTableNumber(nextField(lines[i], pos));
        row.Age = ParseTableNumber(nextField(lines[i], pos));
        row.Err = ParseTableNumber(nextField(lines[i], pos));
    }
    for (std::size_t k = stored + 1; k <= kKKalRows; ++k)
        rows[k] = TKKalRow{kSentinelYear, 0.0, 0.0};
}

}  // namespace orvane
