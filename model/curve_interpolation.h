// The piecewise cubic through KKal, year by year. BuildAgeOfYear rounds what it
// yields; tests look at the unrounded values.
#pragma once

#include <algorithm>

#include "kkal.h"
#include "stored_double.h"
#include "years.h"

namespace orvane {

// One segment of the curve, from row c (newer) to row c+1 (older), with row c+2
// giving the slope at the older end: the segment's own chord is the slope at
// the newer end, the chord over both segments the slope at the older end.
//
// Plain double throughout, each coefficient and value stored to double. The
// table's ages are those of the x87 extended format (see extended_real.h), and
// here plain double gives the same: the 499 values that are exact halves come
// out exact halves, and no other value lies within 0.0009 of one. The tests
// show both, and the digest of the whole table, on every CPU.
class CurveSegment {
public:
    CurveSegment() = default;
    CurveSegment(const TKKalRow& newer, const TKKalRow& older, const TKKalRow& oldest);

    // The cubic's radiocarbon age at year, a real, before any rounding.
    double Age(int year) const {
        const double x = year - newerYear_;
        return StoredAsDouble(s_ * x + newerAge_ + m_ * x * x + n_ * x * x * x);
    }

private:
    double newerYear_ = 0.0, newerAge_ = 0.0;
    double s_ = 0.0, m_ = 0.0, n_ = 0.0;
};

// Calls sink(year, segment) for every year from kOldestCurveYear up to
// kLastYear, in increasing order, with the segment that year falls in. The
// cursor only moves towards row 1.
template <typename Sink>
void InterpolateCurve(Sink&& sink) {
    int cursor = kKKalRows;
    const auto passed = [&cursor](int y) { return cursor >= 1 && y >= KKal[cursor].Year; };
    for (int y = kOldestCurveYear; y <= kLastYear;) {
        while (passed(y))
            --cursor;
        // A well-formed table always leaves the cursor inside; any other table
        // still reads rows 1..kKKalRows only.
        const int c = std::clamp(cursor, 1, kKKalRows - 2);
        const CurveSegment segment(KKal[c], KKal[c + 1], KKal[c + 2]);
        // Every year up to the next row's, which starts the next segment.
        do
            sink(y++, segment);
        while (y <= kLastYear && !passed(y));
    }
}

}  // namespace orvane
