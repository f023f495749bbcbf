// The dial and the two hands, in pixels of the window's client area.
#pragma once

#include <cstdint>

#include "age_of_year.h"
#include "canvas.h"

namespace orvane {

struct Point {
    int x;
    int y;
    friend bool operator==(Point, Point) = default;
};

// The clock starts at the newest year the table holds, AD 1954; the hands
// for yearsBack show the year kStartYear - yearsBack.
inline constexpr std::int32_t kStartYear = kLastYear;

inline constexpr Point kCentre{300, 320};
inline constexpr int kRadius = 250;
inline constexpr int kMarkCount = 12;
inline constexpr int kMarkPenWidth = 4;
inline constexpr int kHourPenWidth = 5;
inline constexpr int kMinutePenWidth = 3;

struct HandAnglesResult {
    double minute;  // radians clockwise from straight up
    double hour;
};

struct MarkPoints {
    Point inner;
    Point outer;
};

struct HandEnds {
    Point hour;
    Point minute;
};

// The minute hand turns once per 1,000 radiocarbon years, the hour hand once
// per 12,000.
HandAnglesResult HandAngles(std::int32_t age);
MarkPoints DialMark(int k);
// The ends of both hands, at the angles HandAngles gives.
HandEnds HandEndsForAge(std::int32_t age);

// Twelve black marks; leaves the pen black.
void DrawDial(Canvas& canvas);
// Both hands for calendar year 1954 - yearsBack in the pen colour already set;
// leaves the pen width at that of the minute hand.
void DrawHands(Canvas& canvas, std::int32_t yearsBack);

}  // namespace orvane
