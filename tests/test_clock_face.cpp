#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

#include "clock_face.h"
#include "digest.h"
#include "expected.h"
#include "recording_canvas.h"

namespace orvane {
namespace {

using Ops = std::vector<std::string>;
std::string move(Point p) { return RecordingCanvas::point("move", p.x, p.y); }
std::string line(Point p) { return RecordingCanvas::point("line", p.x, p.y); }

// Re-derived by `cmake --build build --target derive_digests && build/tests/derive_digests`,
// its line "Dial marks, inner and outer".
const MarkPoints kMarks[kMarkCount] = {
    {{300, 58}, {300, 45}},   {{431, 93}, {438, 82}},   {{527, 189}, {538, 183}}, {{562, 320}, {575, 320}},
    {{527, 451}, {538, 458}}, {{431, 547}, {437, 558}}, {{300, 582}, {300, 595}}, {{169, 547}, {162, 558}},
    {{73, 451}, {62, 457}},   {{38, 320}, {25, 320}},   {{73, 189}, {62, 182}},   {{169, 93}, {163, 82}},
};

TEST(ClockFace, DialMarksLandOnTheirPixels) {
    for (int k = 0; k < kMarkCount; ++k) {
        EXPECT_EQ(DialMark(k).inner, kMarks[k].inner) << "mark " << k;
        EXPECT_EQ(DialMark(k).outer, kMarks[k].outer) << "mark " << k;
    }
}

TEST(ClockFace, DrawDialDrawsTwelveBlackMarksInOrder) {
    Ops expected = {"width 4", "color black"};
    for (const MarkPoints& mark : kMarks) {
        expected.push_back(move(mark.inner));
        expected.push_back(line(mark.outer));
    }
    RecordingCanvas canvas;
    DrawDial(canvas);
    EXPECT_EQ(canvas.ops, expected);
}

TEST(ClockFace, HourHandPointsAtTheMarkOfEachWholeThousand) {
    // Re-derived by `cmake --build build --target derive_digests && build/tests/derive_digests`,
    // its line "Hour hand at 1000..12000".
    const Point ends[] = {{363, 212}, {408, 258}, {425, 320}, {408, 383}, {362, 428}, {300, 445},
                          {237, 428}, {192, 382}, {175, 320}, {192, 257}, {238, 212}, {300, 195}};
    for (int i = 0; i < 12; ++i) {
        const std::int32_t age = 1000 * (i + 1);
        EXPECT_EQ(HandEndsForAge(age).hour, ends[i]) << "age " << age;
    }
}

TEST(ClockFace, HandEndsForKnownAges) {
    struct Case {
        std::int32_t age;
        Point hour, minute;
    };
    // Re-derived by `cmake --build build --target derive_digests && build/tests/derive_digests`,
    // its line "Hand ends, age, hour, minute".
    const Case cases[] = {
        {43, {303, 195}, {367, 79}},    {1114, {369, 216}, {464, 131}}, {11946, {296, 195}, {217, 84}},
        {2012, {409, 258}, {319, 71}},  {1000, {363, 212}, {300, 70}},  {2000, {408, 258}, {300, 70}},
        {12000, {300, 195}, {300, 70}}, {0, {300, 195}, {300, 70}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HandEndsForAge(c.age).hour, c.hour) << "age " << c.age;
        EXPECT_EQ(HandEndsForAge(c.age).minute, c.minute) << "age " << c.age;
    }
    for (std::int32_t age : {250, 1250, 7250})
        EXPECT_EQ(HandEndsForAge(age).minute, (Point{550, 320})) << "age " << age;
}

TEST(ClockFace, HandAnglesTurnOncePerThousandAndTwelveThousandYears) {
    const double pi = std::acos(-1.0);
    EXPECT_DOUBLE_EQ(HandAngles(250).minute, pi / 2);
    EXPECT_DOUBLE_EQ(HandAngles(3000).hour, pi / 2);
    EXPECT_DOUBLE_EQ(HandAngles(1500).minute, pi);
    EXPECT_DOUBLE_EQ(HandAngles(6000).hour, pi);
    EXPECT_EQ(HandAngles(7000).minute, 0.0);
}

TEST(ClockFace, EveryMarkAndHandEndIsTheOneOfExtendedPrecisionArithmetic) {
    // The twelve marks, then both hands of every age from 0 to 44,000, as the
    // x87 80-bit arithmetic places them: the same on every CPU and compiler.
    Digest digest;
    for (int k = 0; k < kMarkCount; ++k) {
        const MarkPoints mark = DialMark(k);
        for (int coordinate : {mark.inner.x, mark.inner.y, mark.outer.x, mark.outer.y})
            digest.Add(coordinate);
    }
    for (std::int32_t age = 0; age <= 44000; ++age) {
        const HandEnds ends = HandEndsForAge(age);
        for (int coordinate : {ends.hour.x, ends.hour.y, ends.minute.x, ends.minute.y})
            digest.Add(coordinate);
    }
    // Re-derived from the dial's geometry in the x87 format, without the code under test
    // (on amd64 or i386), by
    //   cmake --build build --target derive_digests && build/tests/derive_digests
    // its line "Dial marks, then hand ends".
    EXPECT_EQ(digest.Value(), 0x37BCB2866DE3EC20u);
}

TEST(ClockFace, HandEndsAreTheNearestPixelsAndOnlyTheHourHandAtSomeThousandsNearsAHalf) {
    // What lets the hands be drawn in plain double: at the angles HandAngles
    // gives, every coordinate of ages 0..44,000 keeps well clear of a half,
    // but for the hour hand at eight whole thousands of every twelve, which
    // lies on one; and the end drawn is the pixel nearest the exact point.
    double nearest = 1.0;
    for (std::int32_t age = 0; age <= 44000; ++age) {
        const HandAnglesResult angles = HandAngles(age);
        const HandEnds ends = HandEndsForAge(age);
        const double offsets[] = {std::sin(angles.hour) * 125, std::cos(angles.hour) * 125,
                                  std::sin(angles.minute) * 250, std::cos(angles.minute) * 250};
        const int drawn[] = {ends.hour.x - kCentre.x, kCentre.y - ends.hour.y, ends.minute.x - kCentre.x,
                             kCentre.y - ends.minute.y};
        for (int i = 0; i < 4; ++i) {
            const double distance = std::fabs(offsets[i] - std::floor(offsets[i]) - 0.5);
            // Sine 1/2 at marks 1, 5, 7, 11; cosine 1/2 at marks 2, 4, 8, 10.
            const int mark = age % 12000 / 1000 % 6;
            const bool onAHalf = age % 1000 == 0 && ((i == 0 && (mark == 1 || mark == 5)) ||
                                                     (i == 1 && (mark == 2 || mark == 4)));
            if (onAHalf) {
                EXPECT_LT(distance, 1e-9) << "age " << age;
                EXPECT_NEAR(std::fabs(drawn[i] - offsets[i]), 0.5, 1e-9)
                    << "age " << age << ", coordinate " << i;
            } else {
                nearest = std::min(nearest, distance);
                EXPECT_EQ(drawn[i], std::lround(offsets[i])) << "age " << age << ", coordinate " << i;
            }
        }
    }
    EXPECT_GT(nearest, 2e-4);
}

TEST(ClockFace, AnyAgeGivesHandsOfTheirLengthMirroredForNegativeAges) {
    // Malformed tables can put any age in the table; the hands stay defined.
    const std::int32_t ages[] = {1,
                                 999,
                                 1000,
                                 5000,
                                 11000,
                                 12000,
                                 123456789,
                                 1000000000,
                                 100000500,
                                 2147483000,
                                 std::numeric_limits<std::int32_t>::max()};
    for (std::int32_t age : ages) {
        const HandEnds ends = HandEndsForAge(age), mirrored = HandEndsForAge(-age);
        for (auto [end, mirror, length] :
             {std::tuple{ends.hour, mirrored.hour, 125.0}, std::tuple{ends.minute, mirrored.minute, 250.0}}) {
            EXPECT_NEAR(std::hypot(end.x - kCentre.x, end.y - kCentre.y), length, 1.0) << "age " << age;
            EXPECT_EQ(mirror, (Point{2 * kCentre.x - end.x, end.y})) << "age " << age;
        }
    }
    EXPECT_NEAR(std::hypot(HandEndsForAge(std::numeric_limits<std::int32_t>::min()).hour.x - kCentre.x,
                           HandEndsForAge(std::numeric_limits<std::int32_t>::min()).hour.y - kCentre.y),
                125.0, 1.0);
}

class BuiltInClockFace : public ::testing::Test {
protected:
    void SetUp() override { orvane_test::buildTables(); }
};

TEST_F(BuiltInClockFace, DrawHandsDrawsHourThenMinuteInThePenColourSet) {
    RecordingCanvas canvas;
    DrawHands(canvas, 1000);  // year 954, age 1114
    // Re-derived by `cmake --build build --target derive_digests && build/tests/derive_digests`,
    // its line "Hand ends, age, hour, minute".
    const Ops expected = {"width 5", move(kCentre), line({369, 216}),
                          "width 3", move(kCentre), line({464, 131})};
    EXPECT_EQ(canvas.ops, expected);
}

TEST_F(BuiltInClockFace, HandsNeverReachTheMarks) {
    // So erasing a hand never touches a mark, whatever year the clock shows.
    const double innerMarkRadius = 262.5;
    for (int yearsBack = 0; yearsBack <= 13800; ++yearsBack) {
        const HandEnds ends = orvane_test::handsAt(yearsBack);
        for (Point p : {ends.hour, ends.minute}) {
            // Half the widest pen on the hand and half the mark pen on the mark.
            const double reach = std::hypot(p.x - kCentre.x, p.y - kCentre.y) + kHourPenWidth / 2.0;
            ASSERT_LT(reach, innerMarkRadius - kMarkPenWidth / 2.0) << "years back " << yearsBack;
        }
    }
}

}  // namespace
}  // namespace orvane
