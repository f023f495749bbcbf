// The piecewise cubic through KKal, year by year. BuildAgeOfYear rounds what it
// yields; tests look at the unrounded values.
#pragma once

#include <algorithm>

#include "age_of_year.h"
#include "kkal.h"

namespace orvane {

// Calls sink(year, value) for every year from kLastCurveYear up to kLastYear,
// in increasing order. Each segment's cubic runs through its two curve points,
// with the segment's own chord as slope at the newer end and the chord over
// two segments at the older end; the cursor only moves towards row 1.
template <typename Sink>
void InterpolateCurve(Sink&& sink) {
    int cursor = kKKalRows;
    int coefficientRow = 0;
    double s = 0.0, h = 0.0, m = 0.0, n = 0.0;
    for (int y = kLastCurveYear; y <= kLastYear; ++y) {
        while (cursor >= 1 && y >= KKal[cursor].Year)
            --cursor;
        // A well-formed table always leaves the cursor inside; any other table
        // still reads rows 1..kKKalRows only.
        const int c = std::clamp(cursor, 1, kKKalRows - 2);
        const TKKalRow& newer = KKal[c];
        if (c != coefficientRow) {
            const TKKalRow& older = KKal[c + 1];
            const TKKalRow& oldest = KKal[c + 2];
            const double dA = older.Age - newer.Age;
            const double dY = older.Year - newer.Year;
            s = dA / dY;
            h = static_cast<long double>(oldest.Age - newer.Age) / (oldest.Year - newer.Year);
            const long double dY2 = static_cast<long double>(dY) * dY;
            m = (3.0L * dA - (2.0L * s + h) * dY) / dY2;
            n = ((static_cast<long double>(h) - s) - 2.0L * m * dY) / (3.0L * dY2);
            coefficientRow = c;
        }
        const long double x = static_cast<double>(y - newer.Year);
        const double value = s * x + newer.Age + m * x * x + n * x * x * x;
        sink(y, value);
    }
}

}  // namespace orvane
