// Lines drawn straight into device pixels: every pixel whose centre lies
// within half the pen of the scaled segment, the same pixels on every CPU.
#include "device_stroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "age_of_year.h"
#include "builtin_table.h"
#include "clock_cycle.h"
#include "clock_face.h"
#include "digest.h"
#include "kkal.h"

namespace orvane {
namespace {

using Spans = std::vector<DeviceStroke::Span>;

struct Picture {
    double ratio;
    int width;
    int height;
};

// The window's picture at a few ratios, in device pixels.
Picture pictureAt(double ratio) {
    return {ratio, static_cast<int>(std::ceil(797 * ratio)), static_cast<int>(std::ceil(637 * ratio))};
}

// Distance from a point to a segment, in plain floating point.
double distanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax;
    const double dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / length2 : 0.0;
    t = std::fmax(0.0, std::fmin(1.0, t));
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

struct Line {
    int x0, y0, x1, y1, pen;
};

// Checks the spans against the definition, pixel by pixel over the line's
// surroundings. Ends are placed to within a fraction of a device pixel, so
// pixels whose centre lies that close to the pen's edge may fall either way.
void expectCoversExactlyThePen(const Picture& picture, const Line& line, const Spans& spans) {
    std::set<std::pair<int, int>> covered;
    int previousRow = -1;
    for (const DeviceStroke::Span& span : spans) {
        ASSERT_GT(span.row, previousRow) << "rows in order, each once";
        previousRow = span.row;
        ASSERT_LE(span.first, span.last);
        ASSERT_GE(span.first, 0);
        ASSERT_LT(span.last, picture.width);
        ASSERT_LT(span.row, picture.height);
        for (int x = span.first; x <= span.last; ++x)
            covered.insert({x, span.row});
    }
    const double r = picture.ratio;
    const double radius = line.pen * r / 2;
    const double ax = line.x0 * r, ay = line.y0 * r, bx = line.x1 * r, by = line.y1 * r;
    const int left = std::max(0, static_cast<int>(std::floor(std::fmin(ax, bx) - radius)) - 2);
    const int right = std::min(picture.width - 1, static_cast<int>(std::ceil(std::fmax(ax, bx) + radius)) + 2);
    const int top = std::max(0, static_cast<int>(std::floor(std::fmin(ay, by) - radius)) - 2);
    const int bottom = std::min(picture.height - 1, static_cast<int>(std::ceil(std::fmax(ay, by) + radius)) + 2);
    int checked = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const double distance = distanceToSegment(x + 0.5, y + 0.5, ax, ay, bx, by);
            if (std::fabs(distance - radius) < 0.1)
                continue;
            ++checked;
            EXPECT_EQ(covered.count({x, y}) == 1, distance < radius)
                << "pixel " << x << "," << y << " at " << distance << " from the segment, pen radius " << radius;
        }
    for (const auto& [x, y] : covered)
        ASSERT_TRUE(x >= left && x <= right && y >= top && y <= bottom) << "pixel " << x << "," << y;
    EXPECT_GT(checked, 0);
}

TEST(DeviceStroke, CoversThePixelsWithinHalfThePenOfTheScaledLine) {
    const Line lines[] = {
        {300, 320, 300, 70, 3},    // upright, the minute hand at 0
        {300, 320, 550, 320, 5},   // level
        {300, 320, 477, 143, 3},   // at 45 degrees
        {300, 320, 391, 95, 5},    // steep
        {300, 320, 61, 253, 3},    // shallow, leftwards
        {300, 320, 300, 320, 4},   // a dot
        {52, 185, 39, 177, 4},     // a dial mark
        {300, 320, 301, 71, 1},    // a hairline
        {790, 630, 815, 650, 5},   // reaching past the picture's corner
    };
    for (double ratio : {2.0, 1.5, 1.25, 3.0, 1.75}) {
        const Picture picture = pictureAt(ratio);
        const auto stroke = DeviceStroke::ForPicture(ratio, picture.width, picture.height);
        ASSERT_TRUE(stroke) << ratio;
        Spans spans;
        for (const Line& line : lines) {
            SCOPED_TRACE(testing::Message() << "ratio " << ratio << ", line " << line.x0 << "," << line.y0 << " to "
                                            << line.x1 << "," << line.y1 << ", pen " << line.pen);
            ASSERT_TRUE(stroke->Fits(line.x0, line.y0, line.x1, line.y1, line.pen));
            stroke->Spans(line.x0, line.y0, line.x1, line.y1, line.pen, spans);
            expectCoversExactlyThePen(picture, line, spans);
        }
    }
}

// A pen of width w at ratio r is w r device pixels across, as text and every
// other control at that ratio; where its edges fall exactly on pixel centres,
// those pixels are in too.
TEST(DeviceStroke, PenIsRatioTimesAsWide) {
    struct Case {
        double ratio;
        int pen;
        int across;
    };
    const Case cases[] = {{2.0, 3, 6}, {2.0, 5, 10}, {2.0, 4, 8}, {1.5, 4, 6}, {3.0, 3, 10}, {3.0, 2, 6}};
    for (const Case& c : cases) {
        const Picture picture = pictureAt(c.ratio);
        const auto stroke = DeviceStroke::ForPicture(c.ratio, picture.width, picture.height);
        ASSERT_TRUE(stroke);
        Spans spans;
        stroke->Spans(300, 100, 300, 500, c.pen, spans);
        const int middle = static_cast<int>(300 * c.ratio);
        bool found = false;
        for (const DeviceStroke::Span& span : spans)
            if (span.row == middle) {
                EXPECT_EQ(span.last - span.first + 1, c.across) << "ratio " << c.ratio << ", pen " << c.pen;
                found = true;
            }
        EXPECT_TRUE(found);
    }
}

TEST(DeviceStroke, RefusesWhatItCannotDrawExactly) {
    EXPECT_FALSE(DeviceStroke::ForPicture(0.0, 100, 100));
    EXPECT_FALSE(DeviceStroke::ForPicture(-2.0, 100, 100));
    EXPECT_FALSE(DeviceStroke::ForPicture(std::nan(""), 100, 100));
    EXPECT_FALSE(DeviceStroke::ForPicture(2.0, 0, 100));
    EXPECT_FALSE(DeviceStroke::ForPicture(2.0, 1 << 20, 100)) << "a picture too wide for the arithmetic";

    const Picture picture = pictureAt(2.0);
    const auto stroke = DeviceStroke::ForPicture(2.0, picture.width, picture.height);
    ASSERT_TRUE(stroke);
    EXPECT_FALSE(stroke->Fits(300, 320, 100000, 320, 3)) << "an end far outside the picture";
    EXPECT_FALSE(stroke->Fits(-2000000000, 0, 0, 0, 3));
    EXPECT_FALSE(stroke->Fits(300, 320, 300, 70, 1000)) << "a pen wider than the margin";
    EXPECT_FALSE(stroke->Fits(300, 320, 300, 70, -1));
    EXPECT_TRUE(stroke->Fits(-10, -10, 300, 70, 3)) << "just beyond the edge is clipped, not refused";

    Spans spans{{1, 2, 3}};
    stroke->Spans(-10, -10, -5, -5, 3, spans);
    EXPECT_TRUE(spans.empty()) << "a line wholly outside the picture covers nothing";
}

// Every line the clock draws, at the two ratios the tests run at: the dial's
// marks and both hands of every age a cycle shows. The digest was taken on
// amd64; any other CPU must come to the same pixels.
TEST(DeviceStroke, ClockLinesAreTheSamePixelsOnEveryCpu) {
    struct Case {
        double ratio;
        std::uint64_t digest;
    };
    const Case cases[] = {{2.0, 0xE32EF3E503D56721u}, {1.5, 0xA1023ACDD2A19D28u}};
    for (const Case& c : cases) {
        const Picture picture = pictureAt(c.ratio);
        const auto stroke = DeviceStroke::ForPicture(c.ratio, picture.width, picture.height);
        ASSERT_TRUE(stroke);
        Digest digest;
        Spans spans;
        const auto add = [&](Point from, Point to, int pen) {
            stroke->Spans(from.x, from.y, to.x, to.y, pen, spans);
            for (const DeviceStroke::Span& span : spans)
                for (int value : {span.row, span.first, span.last})
                    digest.Add(value);
        };
        for (int k = 0; k < kMarkCount; ++k)
            add(DialMark(k).inner, DialMark(k).outer, kMarkPenWidth);
        BuildKKal(BuiltInTableLines());
        BuildAgeOfYear();
        for (std::int32_t yearsBack = 0; yearsBack < kCycleYears; ++yearsBack) {
            const HandEnds ends = HandEndsForAge(AgeOfYear[kStartYear - yearsBack]);
            add(kCentre, ends.hour, kHourPenWidth);
            add(kCentre, ends.minute, kMinutePenWidth);
        }
        EXPECT_EQ(digest.Value(), c.digest) << std::hex << "ratio " << c.ratio << ": 0x" << digest.Value();
    }
}

}  // namespace
}  // namespace orvane
