// What the tests that start the built program read off a screenshot: the
// years back whose hands it shows, whether old hands are left behind, and the
// screenshot kept for a failing test.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPoint>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "clock_face.h"
#include "expected.h"

namespace orvane_test {

// The point halfway between two: on a hand, halfway from the centre to its end.
inline orvane::Point halfway(orvane::Point a, orvane::Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// The device pixel under a point of the window, at a device pixel ratio, as
// the raster engine fills it.
inline QPoint devicePixel(orvane::Point p, qreal ratio) {
    return {static_cast<int>(std::floor(p.x * ratio)), static_cast<int>(std::floor(p.y * ratio))};
}

// Every YearsBack whose two hands the screenshot shows in black, with the
// window's client area at `origin` on the screen and drawn at `ratio`.
inline std::vector<int> yearsBackShown(const QImage& shot, QPoint origin = QPoint(), qreal ratio = 1) {
    const auto black = [&](orvane::Point p) {
        const int x = origin.x() + devicePixel(p, ratio).x();
        const int y = origin.y() + devicePixel(p, ratio).y();
        return x >= 0 && y >= 0 && x < shot.width() && y < shot.height() && shot.pixel(x, y) == qRgb(0, 0, 0);
    };
    std::vector<int> shown;
    for (int yearsBack = 0; yearsBack <= orvane::kCycleYears; ++yearsBack) {
        const orvane::HandEnds ends = handsAt(yearsBack);
        if (black(ends.hour) && black(ends.minute) && black(halfway(orvane::kCentre, ends.hour)) &&
            black(halfway(orvane::kCentre, ends.minute)))
            shown.push_back(yearsBack);
    }
    return shown;
}

// Whether the hands of `older` would show wholly within those of `newer`:
// each point the reading above looks at lies on one of the newer hands, pen
// included. Where the curve is flat, years apart point almost alike.
inline bool handsLieOn(int older, int newer) {
    using orvane::Point;
    const auto onHand = [](Point p, Point end, int penWidth) {
        const Point c = orvane::kCentre;
        const double dx = end.x - c.x, dy = end.y - c.y;
        const double t = std::clamp(((p.x - c.x) * dx + (p.y - c.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        return std::hypot(p.x - (c.x + t * dx), p.y - (c.y + t * dy)) <= penWidth / 2.0 + 1.0;
    };
    const orvane::HandEnds o = handsAt(older);
    const orvane::HandEnds n = handsAt(newer);
    for (const Point p :
         {o.hour, o.minute, halfway(orvane::kCentre, o.hour), halfway(orvane::kCentre, o.minute)})
        if (!onHand(p, n.hour, orvane::kHourPenWidth) && !onHand(p, n.minute, orvane::kMinutePenWidth))
            return false;
    return true;
}

// The years in `shown` from `low` to `high` whose hands are still on the
// screen: those that do not lie on the hands of a year from `newFrom` on that
// is shown too.
inline std::vector<int> leftBehind(const std::vector<int>& shown, int low, int high, int newFrom) {
    std::vector<int> left;
    for (const int old : shown) {
        if (old < low || old > high)
            continue;
        const bool onNewHands = std::any_of(shown.begin(), shown.end(),
                                            [&](int now) { return now >= newFrom && handsLieOn(old, now); });
        if (!onNewHands)
            left.push_back(old);
    }
    return left;
}

inline bool anyWithin(const std::vector<int>& values, int low, int high) {
    return std::any_of(values.begin(), values.end(), [&](int v) { return v >= low && v <= high; });
}

// Keeps a screenshot a failing test looked at, beside the test's build
// folder, and names it for the failure message.
inline std::string kept(const QImage& shot, const char* what) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QDir().mkpath(QStringLiteral(ORVANE_TEST_OUTPUT));
    // A parameterised test's names hold slashes.
    const QString name =
        QStringLiteral("%1.%2-%3")
            .arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()), QLatin1String(what))
            .replace(QLatin1Char('/'), QLatin1Char('-'));
    const QString path = QStringLiteral(ORVANE_TEST_OUTPUT "/") + name + QStringLiteral(".png");
    if (shot.isNull() || !shot.save(path))
        return " (no screenshot to keep)";
    return " (screenshot: " + path.toStdString() + ")";
}

}  // namespace orvane_test
