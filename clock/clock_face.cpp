#include "clock_face.h"

#include <array>
#include <cmath>

#include "age_of_year.h"
#include "clock_cycle.h"
#include "extended_real.h"

namespace orvane {

// Eight dial marks and the hour hand at eight whole thousands land exactly on
// a half pixel in exact arithmetic; which way they round follows the last bits
// of angles formed in extended precision, so those take the exact form. By
// Niven's theorem no other coordinate of a hand is a half: over every age the
// clock can show (0..44,000) the nearest comes within 0.00022 pixels of one,
// far outside the plain-double error this allows for.

namespace {

constexpr double kPi = 3.14159265358979323846;

// With any platform's sin and cos, and an angle a few units in its last place
// off, plain double puts a point well within this of the exact form.
double pixelTolerance(double angle, double radius) { return radius * 0x1p-36 * (1.0 + std::fabs(angle)); }

const Extended& extendedRadius() {
    static const Extended radius = kRadius;
    return radius;
}

Point exactPointAt(double angle, const Extended& radius) {
    return {kCentre.x + RoundHalfEven(ExtendedSin(angle) * radius),
            kCentre.y - RoundHalfEven(ExtendedCos(angle) * radius)};
}

// A hand's end from a plain double angle when no coordinate lies next to a
// half; otherwise from the angle as extended precision stored it.
template <typename ExactAngle>
Point handEnd(double angle, double radius, ExactAngle exactAngle, const Extended& exactRadius) {
    const double tolerance = pixelTolerance(angle, radius);
    const auto dx = RoundIfClear(std::sin(angle) * radius, tolerance);
    const auto dy = RoundIfClear(std::cos(angle) * radius, tolerance);
    if (dx && dy)
        return {kCentre.x + *dx, kCentre.y - *dy};
    return exactPointAt(exactAngle(), exactRadius);
}

double exactMinuteAngle(std::int32_t age) {
    return StoreToDouble(Extended(2 * (age % 1000)) * ExtendedPi() / 1000);
}

double exactHourAngle(std::int32_t age) { return StoreToDouble(Extended(age) / 12 * 2 * ExtendedPi() / 1000); }

MarkPoints exactDialMark(int k) {
    static const Extended step = ExtendedPi() / 6;
    static const Extended inner = extendedRadius() * ExtendedConstant("1.05");
    static const Extended outer = extendedRadius() * ExtendedConstant("1.1");
    const double angle = StoreToDouble(k * step);
    return {exactPointAt(angle, inner), exactPointAt(angle, outer)};
}

void drawLine(Canvas& canvas, Point from, Point to) {
    canvas.MoveTo(from.x, from.y);
    canvas.LineTo(to.x, to.y);
}

}  // namespace

HandAnglesResult HandAngles(std::int32_t age) { return {exactMinuteAngle(age), exactHourAngle(age)}; }

MarkPoints DialMark(int k) {
    // The marks never change, and half of their points lie on a half pixel.
    static const std::array<MarkPoints, kMarkCount> marks = [] {
        std::array<MarkPoints, kMarkCount> all{};
        for (int i = 0; i < kMarkCount; ++i)
            all[i] = exactDialMark(i);
        return all;
    }();
    return k >= 0 && k < kMarkCount ? marks[k] : exactDialMark(k);
}

HandEnds HandEndsForAge(std::int32_t age) {
    static const Extended hourRadius = extendedRadius() * ExtendedConstant("0.5");
    const double minute = 2.0 * (age % 1000) * kPi / 1000.0;
    const double hour = age / 12.0 * 2.0 * kPi / 1000.0;
    return {handEnd(hour, kRadius * 0.5, [age] { return exactHourAngle(age); }, hourRadius),
            handEnd(minute, kRadius, [age] { return exactMinuteAngle(age); }, extendedRadius())};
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
