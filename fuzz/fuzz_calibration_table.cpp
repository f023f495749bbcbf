// Feeds arbitrary text to the table parser and the year-to-age build, then
// reads every age, so that a bad read anywhere shows under the sanitizers.
// It also checks what the parser promises for any text.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "age_of_year.h"
#include "kkal.h"

namespace {

// Stops the run with a message; libFuzzer keeps the input as a crash.
void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_calibration_table: %s\n", what);
        std::abort();
    }
}

// Lines end at '\n'; a final '\n' ends the last line rather than opening an
// empty one, the way a text box's line list reads text.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        lines.push_back(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane;
    const std::vector<std::string_view> lines =
        splitLines(std::string_view(reinterpret_cast<const char*>(data), size));

    BuildKKal(lines);
    const std::size_t stored = std::min<std::size_t>(lines.size(), kKKalRows);
    require(KKalCount == static_cast<std::int32_t>(stored), "KKalCount is not the number of stored lines");
    for (int k = 1; k <= kKKalRows; ++k) {
        const TKKalRow& row = KKal[k];
        require(std::isfinite(row.Year) && std::isfinite(row.Age) && std::isfinite(row.Err),
                "a row holds a value that is not a finite number");
        if (k > KKalCount)
            require(row.Year == kSentinelYear && row.Age == 0.0 && row.Err == 0.0,
                    "a row after the table does not hold the sentinel");
    }

    BuildAgeOfYear();
    // Every entry is read; the sum keeps the reads from being optimised away.
    volatile std::int64_t sum = 0;
    for (int y = kFirstYear; y <= kLastYear; ++y)
        sum = sum + AgeOfYear[y];
    // Beyond the curve the line only gains age going back in time.
    for (int y = kOldestCurveYear - 1; y >= kFirstYear; --y)
        require(AgeOfYear[y] >= AgeOfYear[y + 1], "the line beyond the curve loses age going back");
    return 0;
}
