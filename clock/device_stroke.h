// A wide line with round ends, rasterised straight into the device pixels of a
// screen whose pixel ratio is not 1, where the window draws the dial and hands
// itself. Whole numbers only, so the same pixels come out on every CPU.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace orvane {

// Every device pixel whose centre lies within half the pen's width of the
// segment, the pen and the segment scaled by the ratio. Points and widths are
// in logical pixels; rows and columns in device pixels.
class DeviceStroke {
public:
    // Empty where the ratio or the picture is too large for the exact
    // arithmetic, or the ratio is not positive.
    static std::optional<DeviceStroke> ForPicture(double ratio, int deviceWidth, int deviceHeight);

    // Whether a line of this pen between these points can be drawn exactly;
    // lines that reach far outside the picture cannot.
    bool Fits(int x0, int y0, int x1, int y1, int penWidth) const;

    struct Span {
        int row;
        int first;  // first <= last, both inside the picture
        int last;
    };
    // The rows the line covers inside the picture, top to bottom, into spans
    // (emptied first, its storage kept). Only for lines that fit.
    void Spans(int x0, int y0, int x1, int y1, int penWidth, std::vector<Span>& spans) const;

private:
    DeviceStroke(std::int64_t scale, std::int64_t unit, int width, int height)
        : scale_(scale), unit_(unit), width_(width), height_(height) {}
    std::int64_t toUnits(int logical) const;
    std::int64_t radius(int penWidth) const;

    std::int64_t scale_;  // the ratio in 2^-20 steps
    std::int64_t unit_;   // steps per device pixel
    int width_;
    int height_;
};

}  // namespace orvane
