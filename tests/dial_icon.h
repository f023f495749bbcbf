// What the program's icon shows when drawn at its own 128 pixels: the dial's
// rim, face, twelve marks and two hands, transparent beyond the rim.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace orvane_test {

struct IconSpot {
    const char* what;
    QPoint at;
    QColor colour;
};

inline std::vector<IconSpot> dialIconSpots() {
    const QColor face(0xef, 0xef, 0xef);
    const QColor black(Qt::black);
    std::vector<IconSpot> spots = {
        {"outside the rim", {2, 2}, Qt::transparent},
        {"outside the rim", {125, 125}, Qt::transparent},
        {"rim", {21, 106}, QColor(0x80, 0x80, 0x80)},
        {"face", {64, 100}, face},
        {"face", {100, 80}, face},
        {"centre", {64, 64}, black},
        {"hour hand", {77, 55}, black},
        {"minute hand", {50, 41}, black},
    };
    for (int k = 0; k < 12; ++k) {
        const double angle = k * std::numbers::pi / 6;
        spots.push_back({"mark", {int(64 + 55 * std::sin(angle)), int(64 - 55 * std::cos(angle))}, black});
    }
    return spots;
}

// Empty when a 128-pixel image is the dial, otherwise the spots that differ.
inline std::string dialIconMismatches(const QImage& image) {
    if (image.size() != QSize(128, 128))
        return "the image is not 128 x 128";
    // Room for the rasteriser's rounding, which may differ by a unit or two
    // between its code paths.
    const auto near = [](int a, int b) { return std::abs(a - b) <= 8; };
    std::string mismatches;
    for (const IconSpot& s : dialIconSpots()) {
        const QColor got = image.pixelColor(s.at);
        if (!(near(got.red(), s.colour.red()) && near(got.green(), s.colour.green()) &&
              near(got.blue(), s.colour.blue()) && near(got.alpha(), s.colour.alpha())))
            mismatches += std::string(s.what) + " at (" + std::to_string(s.at.x()) + ", " +
                          std::to_string(s.at.y()) + ") is " + got.name(QColor::HexArgb).toStdString() + "\n";
    }
    return mismatches;
}

}  // namespace orvane_test
