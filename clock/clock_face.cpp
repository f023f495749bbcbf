#include "clock_face.h"

#include <array>
#include <cmath>

#include "age_of_year.h"
#include "extended_real.h"
#include "reading.h"

namespace orvane {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHourHandRadius = kRadius * 0.5;

// The point at radius and angle, rounded half to even.
Point pointAt(double angle, double radius) {
    return {kCentre.x + RoundHalfEven(std::sin(angle) * radius),
            kCentre.y - RoundHalfEven(std::cos(angle) * radius)};
}

// The same with the sine, the cosine and their products with the radius in
// the extended format, for points that lie exactly on a half pixel.
Point extendedPointAt(double angle, const Extended& radius) {
    return {kCentre.x + RoundExtendedHalfEven(ExtendedSin(angle) * radius),
            kCentre.y - RoundExtendedHalfEven(ExtendedCos(angle) * radius)};
}

// At a whole thousand the hour hand points at a dial mark, and at eight of
// the twelve (1000, 2000, 4000, 5000 ... years) one coordinate of its end is
// exactly 62.5 in exact arithmetic: the last bits of the angle and the sine
// decide the pixel, so the angle and the end are worked out as the marks'
// are. By Niven's theorem no other coordinate of a hand is ever a half; over
// the ages 0 to 44,000 the nearest comes within 0.0002 pixels of one, far
// outside plain double's error.
bool pointsAtAMark(std::int32_t age) { return age % 1000 == 0; }

double extendedHourAngle(std::int32_t age) {
    return StoreToDouble(Extended(age) / 12 * 2 * ExtendedPi() / 1000);
}

// Eight outer points lie on a half pixel (137.5 from the centre), and the
// inner points of marks 0, 3, 6 and 9 at 262.5.
MarkPoints extendedDialMark(int k) {
    static const Extended radius = kRadius;
    static const Extended step = ExtendedPi() / 6;
    static const Extended inner = radius * ExtendedConstant("1.05");
    static const Extended outer = radius * ExtendedConstant("1.1");
    const double angle = StoreToDouble(k * step);
    return {extendedPointAt(angle, inner), extendedPointAt(angle, outer)};
}

void drawLine(Canvas& canvas, Point from, Point to) {
    canvas.MoveTo(from.x, from.y);
    canvas.LineTo(to.x, to.y);
}

}  // namespace

HandAnglesResult HandAngles(std::int32_t age) {
    const double minute = 2.0 * (age % 1000) * kPi / 1000.0;
    const double hour = pointsAtAMark(age) ? extendedHourAngle(age) : age / 12.0 * 2.0 * kPi / 1000.0;
    return {minute, hour};
}

MarkPoints DialMark(int k) {
    // The marks never change; they are drawn every tenth step.
    static const std::array<MarkPoints, kMarkCount> marks = [] {
        std::array<MarkPoints, kMarkCount> all{};
        for (int i = 0; i < kMarkCount; ++i)
            all[i] = extendedDialMark(i);
        return all;
    }();
    return k >= 0 && k < kMarkCount ? marks[k] : extendedDialMark(k);
}

HandEnds HandEndsForAge(std::int32_t age) {
    static const Extended extendedHourHandRadius = kHourHandRadius;
    const HandAnglesResult angles = HandAngles(age);
    const Point hour = pointsAtAMark(age) ? extendedPointAt(angles.hour, extendedHourHandRadius)
                                          : pointAt(angles.hour, kHourHandRadius);
    return {hour, pointAt(angles.minute, kRadius)};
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
    const HandEnds ends = HandEndsForAge(AgeShown(yearsBack));
    canvas.SetPenWidth(kHourPenWidth);
    drawLine(canvas, kCentre, ends.hour);
    canvas.SetPenWidth(kMinutePenWidth);
    drawLine(canvas, kCentre, ends.minute);
}

}  // namespace orvane
