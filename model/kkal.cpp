#include "kkal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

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
    // A finite number starts with a digit or a point, after an optional minus.
    // Anything else reads as 0 here without reaching from_chars: libstdc++ 12
    // hands "inf" and "nan" text to strtold as it stands and looks one character
    // past a lone "-", reading beyond a field that is not NUL-terminated.
    const std::size_t sign = !text.empty() && text.front() == '-' ? 1 : 0;
    if (text.size() <= sign || !((text[sign] >= '0' && text[sign] <= '9') || text[sign] == '.'))
        return 0.0;
    // Read into the extended format, then stored to double, as the table's
    // numbers always were: rounded twice, which can differ in the last bit
    // from the double nearest the text. from_chars only checks the form,
    // independent of the user's locale (a decimal comma in their settings
    // changes nothing).
    double checked = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), checked);
    if (error != std::errc() || end != text.data() + text.size())
        return 0.0;  // out of range as well: too large reads as 0, too small is 0
    // The extended reader takes the exponent into a machine integer, which
    // overflows on a long one. A number written so is no table's; from_chars
    // has read it.
    if (significantExponentDigits(text) > kMaxExponentDigits)
        return checked;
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
