// How well one colour reads on another, as WCAG measures it, for the tests
// that look at the window on light and dark desktops.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <algorithm>
#include <cmath>

namespace orvane_test {

// WCAG 2's relative luminance of an sRGB colour.
inline double luminance(const QColor& colour) {
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

// From 1 (the same light) to 21 (black on white); 4.5 is the least WCAG asks
// of text, 7 its enhanced level.
inline double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The pixel of `area` that stands out most from `background`: the ink of a
// text drawn there.
inline QColor ink(const QImage& image, const QRegion& area, const QColor& background) {
    QColor most = background;
    for (const QRect& rect : area& image.rect())
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (const QColor c = image.pixelColor(x, y);
                    contrast(c, background) > contrast(most, background))
                    most = c;
    return most;
}

}  // namespace orvane_test
