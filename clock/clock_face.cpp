#include "clock_face.h"

#include <cfloat>
#include <cmath>

#include "age_of_year.h"
#include "clock_cycle.h"

namespace orvane {

// Eight dial marks and the hour hand at eight whole thousands land exactly on
// a half pixel in exact arithmetic; which way they round follows the last bits
// of angles formed in 80-bit extended precision. Plain doubles put several of
// them one pixel off, so refuse to build rather than draw wrong pixels.
static_assert(LDBL_MANT_DIG >= 64, "the clock face needs an 80-bit extended long double");

namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;
constexpr long double kMarkStep = kPi / 6.0L;
constexpr long double kMarkInnerFactor = 1.05L;
constexpr long double kMarkOuterFactor = 1.1L;
constexpr long double kHourHandFactor = 0.5L;

Point pointAt(double angle, long double radius) {
    const long double a = angle;
    return {kCentre.x + RoundHalfEven(std::sin(a) * radius),
            kCentre.y - RoundHalfEven(std::cos(a) * radius)};
}

void drawLine(Canvas& canvas, Point from, Point to) {
    canvas.MoveTo(from.x, from.y);
    canvas.LineTo(to.x, to.y);
}

}  // namespace

HandAnglesResult HandAngles(std::int32_t age) {
    const long double minuteTurns = 2.0L * (age % 1000);
    const double minute = static_cast<double>(minuteTurns * kPi / 1000.0L);
    const double hour = static_cast<double>(age / 12.0L * 2.0L * kPi / 1000.0L);
    return {minute, hour};
}

MarkPoints DialMark(int k) {
    const double angle = static_cast<double>(k * kMarkStep);
    return {pointAt(angle, kRadius * kMarkInnerFactor), pointAt(angle, kRadius * kMarkOuterFactor)};
}

HandEnds HandEndsForAge(std::int32_t age) {
    const HandAnglesResult angles = HandAngles(age);
    return {pointAt(angles.hour, kRadius * kHourHandFactor),
            pointAt(angles.minute, static_cast<long double>(kRadius))};
}

void DrawDial(Canvas& canvas) {
    canvas.SetPenWidth(kMarkPenWidth);
    canvas.SetPenColor(TColor::clBlack);
    for (int k = 0; k < kMarkCount; ++k) {
        const MarkPoints mark = DialMark(k);
        drawLine(canvas, mark.inner, mark.outer);
    }
}

void DrawHands(Canvas& canvas, std::int32_t yearsBack) {
    const HandEnds ends = HandEndsForAge(AgeOfYear[kStartYear - yearsBack]);
    canvas.SetPenWidth(kHourPenWidth);
    drawLine(canvas, kCentre, ends.hour);
    canvas.SetPenWidth(kMinutePenWidth);
    drawLine(canvas, kCentre, ends.minute);
}

}  // namespace orvane
