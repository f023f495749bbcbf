// The piecewise cubic through KKal, year by year. BuildAgeOfYear rounds what it
// yields; tests look at the unrounded values.
#pragma once

#include <algorithm>
#include <cstdint>

#include "age_of_year.h"
#include "kkal.h"

namespace orvane {

// One segment of the curve, from row c (newer) to row c+1 (older), with row c+2
// giving the slope at the older end. Its coefficients and values are those of
// extended-precision intermediates stored to double; the rounding to whole
// numbers does plain double work and falls back to the exact form only where
// a value lies next to a half.
class CurveSegment {
public:
    CurveSegment() = default;
    CurveSegment(const TKKalRow& newer, const TKKalRow& older, const TKKalRow& oldest);

    // The cubic's value at year, rounded to the nearest whole number, a half to even.
    std::int32_t RoundedValue(int year);
    // The value itself as stored to double, before that rounding.
    double Value(int year);

private:
    double toleranceAt(double x) const;
    void computeExactCoefficients();

    double newerYear_ = 0.0, newerAge_ = 0.0;
    double olderYear_ = 0.0, olderAge_ = 0.0;
    double oldestYear_ = 0.0, oldestAge_ = 0.0;
    // In plain double, for the fast path.
    double dY_ = 0.0, s_ = 0.0, m_ = 0.0, n_ = 0.0;
    // How far the coefficients' own rounding can move a value, before scaling;
    // and the tolerance that covers every year inside the segment.
    double coefficientSlack_ = 0.0;
    double tolerance_ = 0.0;
    // As extended precision stored them; worked out when first needed.
    bool exact_ = false;
    double exactS_ = 0.0, exactM_ = 0.0, exactN_ = 0.0;
};

// Calls sink(year, segment) for every year from kLastCurveYear up to kLastYear,
// in increasing order, with the segment that year falls in. Each segment's
// cubic runs through its two curve points, with the segment's own chord as
// slope at the newer end and the chord over two segments at the older end;
// the cursor only moves towards row 1.
template <typename Sink>
void InterpolateCurve(Sink&& sink) {
    int cursor = kKKalRows;
    int coefficientRow = 0;
    CurveSegment segment;
    for (int y = kLastCurveYear; y <= kLastYear; ++y) {
        while (cursor >= 1 && y >= KKal[cursor].Year)
            --cursor;
        // A well-formed table always leaves the cursor inside; any other table
        // still reads rows 1..kKKalRows only.
        const int c = std::clamp(cursor, 1, kKKalRows - 2);
        if (c != coefficientRow) {
            segment = CurveSegment(KKal[c], KKal[c + 1], KKal[c + 2]);
            coefficientRow = c;
        }
        sink(y, segment);
    }
}

}  // namespace orvane
