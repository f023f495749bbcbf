#include "device_stroke.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace orvane {

namespace {

constexpr int kScaleBits = 20;
// Device pixels a line's pen may reach, and its ends may lie, beyond the
// picture's edges.
constexpr std::int64_t kMargin = 64;
// Every coordinate, in steps, stays below this, so that the squared cross
// product below fits in 64 bits.
constexpr std::int64_t kLimit = std::int64_t{1} << 16;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return -floorDiv(-a, b); }

// The largest s with s * s <= n, for n >= 0.
std::int64_t isqrt(std::int64_t n) {
    auto s = static_cast<std::int64_t>(std::sqrt(static_cast<double>(n)));
    while (s > 0 && s * s > n)
        --s;
    while ((s + 1) * (s + 1) <= n)
        ++s;
    return s;
}

// floor((start + k * step) / divisor) and its ceiling for k = 0, 1, 2, ...,
// one k at a time without dividing.
class RowBound {
public:
    RowBound(std::int64_t start, std::int64_t step, std::int64_t divisor)
        : quotient_(floorDiv(start, divisor)),
          remainder_(start - quotient_ * divisor),
          stepQuotient_(floorDiv(step, divisor)),
          stepRemainder_(step - stepQuotient_ * divisor),
          divisor_(divisor) {}
    std::int64_t floor() const { return quotient_; }
    std::int64_t ceil() const { return quotient_ + (remainder_ != 0); }
    void next() {
        quotient_ += stepQuotient_;
        remainder_ += stepRemainder_;
        // Without a branch: for a slanted line the carry comes irregularly.
        const std::int64_t carry = remainder_ >= divisor_;
        remainder_ -= carry * divisor_;
        quotient_ += carry;
    }

private:
    std::int64_t quotient_, remainder_, stepQuotient_, stepRemainder_, divisor_;
};

}  // namespace

std::optional<DeviceStroke> DeviceStroke::ForPicture(double ratio, int deviceWidth, int deviceHeight) {
    if (!(ratio > 0) || ratio > 64 || deviceWidth <= 0 || deviceHeight <= 0)
        return std::nullopt;
    const std::int64_t extent = std::max<std::int64_t>(deviceWidth, deviceHeight) + 2 * kMargin;
    std::int64_t unit = 1;
    while (extent * unit * 2 <= kLimit && unit < 256)
        unit *= 2;
    // Pixel centres fall on whole steps only from two steps a pixel on.
    if (unit < 2)
        return std::nullopt;
    const auto scale = static_cast<std::int64_t>(std::llround(std::ldexp(ratio, kScaleBits)));
    return DeviceStroke(scale, unit, deviceWidth, deviceHeight);
}

std::int64_t DeviceStroke::toUnits(int logical) const {
    const std::int64_t half = std::int64_t{1} << (kScaleBits - 1);
    return floorDiv(logical * scale_ * unit_ + half, std::int64_t{1} << kScaleBits);
}

std::int64_t DeviceStroke::radius(int penWidth) const {
    const std::int64_t full = std::int64_t{1} << (kScaleBits + 1);
    return (penWidth * scale_ * unit_ + full / 2) / full;
}

bool DeviceStroke::Fits(int x0, int y0, int x1, int y1, int penWidth) const {
    const std::int64_t margin = kMargin * unit_;
    if (penWidth < 0 || penWidth > 1 << 12 || radius(penWidth) > margin)
        return false;
    const auto inside = [&](int x, int y) {
        // Far-off points are refused before they are scaled.
        if (std::abs(x) > kLimit || std::abs(y) > kLimit)
            return false;
        const std::int64_t ux = toUnits(x);
        const std::int64_t uy = toUnits(y);
        return ux >= -margin && ux <= width_ * unit_ + margin && uy >= -margin && uy <= height_ * unit_ + margin;
    };
    return inside(x0, y0) && inside(x1, y1);
}

// A pixel is covered when its centre c lies within r of the segment from a to
// a + d: within r of either end, or, between the perpendiculars at the ends,
// within r of the line, |(c - a) x d| <= r |d|. The cross product is a whole
// number, so the last is |(c - a) x d| <= floor(sqrt(r^2 |d|^2)). Each bound
// on a row's pixels is then a whole quotient that changes by a fixed step from
// one row to the next; the ends need a square root only on the few rows they
// reach.
void DeviceStroke::Spans(int x0, int y0, int x1, int y1, int penWidth, std::vector<Span>& spans) const {
    spans.clear();
    const std::int64_t r = radius(penWidth);
    const std::int64_t ax = toUnits(x0);
    const std::int64_t ay = toUnits(y0);
    const std::int64_t bx = toUnits(x1);
    const std::int64_t by = toUnits(y1);
    const std::int64_t dx = bx - ax;
    const std::int64_t dy = by - ay;
    const std::int64_t length2 = dx * dx + dy * dy;
    const std::int64_t side = isqrt(r * r * length2);
    const std::int64_t half = unit_ / 2;
    const std::int64_t u = unit_;

    const std::int64_t firstRow = std::max<std::int64_t>(0, ceilDiv(std::min(ay, by) - r - half, u));
    const std::int64_t lastRow = std::min<std::int64_t>(height_ - 1, floorDiv(std::max(ay, by) + r - half, u));
    if (firstRow > lastRow)
        return;
    // Offsets of the first row's pixel centres from a; each row adds u.
    const std::int64_t off0 = firstRow * u + half - ay;

    // Pixel i has its centre at x = i u + half. Between the ends, with
    // X = x - ax: -side <= X dy - off dx <= side, and 0 <= X dx + off dy <= length2.
    // Bound on i from c <= X k (k > 0): i >= ceil((c + (ax - half) k) / (u k));
    // from X k <= c: i <= floor of the same.
    const auto boundOn = [&](std::int64_t c0, std::int64_t cStep, std::int64_t k) {
        return RowBound(c0 + (ax - half) * k, cStep, u * k);
    };
    // Bounds a line's direction leaves open stand far outside the picture.
    constexpr std::int64_t kOpen = std::int64_t{1} << 40;
    RowBound bounds[4] = {RowBound(-kOpen, 0, 1), RowBound(kOpen, 0, 1), RowBound(-kOpen, 0, 1),
                          RowBound(kOpen, 0, 1)};
    const bool slabEveryRow = length2 > 0;
    if (dy != 0) {
        // side >= |X dy - off dx|: X dy in [off dx - side, off dx + side].
        const std::int64_t k = dy > 0 ? dy : -dy;
        const std::int64_t sign = dy > 0 ? 1 : -1;
        // X k in [sign (off dx) - side, sign (off dx) + side].
        bounds[0] = boundOn(sign * off0 * dx - side, sign * u * dx, k);
        bounds[1] = boundOn(sign * off0 * dx + side, sign * u * dx, k);
    }
    if (dx != 0) {
        // X dx in [-off dy, length2 - off dy].
        const std::int64_t k = dx > 0 ? dx : -dx;
        const std::int64_t sign = dx > 0 ? 1 : -1;
        if (sign > 0) {
            bounds[2] = boundOn(-off0 * dy, -u * dy, k);
            bounds[3] = boundOn(length2 - off0 * dy, -u * dy, k);
        } else {
            bounds[2] = boundOn(off0 * dy - length2, u * dy, k);
            bounds[3] = boundOn(off0 * dy, u * dy, k);
        }
    }
    // The lines with no run in x: level lines cover the rows within the
    // radius, upright lines the rows between their ends.
    const auto slabRow = [&](std::int64_t off) {
        if (!slabEveryRow)
            return false;
        if (dy == 0 && (off * dx > side || -off * dx > side))
            return false;
        if (dx == 0 && (off * dy < 0 || off * dy > length2))
            return false;
        return true;
    };

    for (std::int64_t row = firstRow, off = off0; row <= lastRow; ++row, off += u) {
        std::int64_t left = std::numeric_limits<std::int64_t>::max();
        std::int64_t right = std::numeric_limits<std::int64_t>::min();
        if (slabRow(off)) {
            const std::int64_t from = std::max(bounds[0].ceil(), bounds[2].ceil());
            const std::int64_t to = std::min(bounds[1].floor(), bounds[3].floor());
            if (from <= to) {
                left = from;
                right = to;
            }
        }
        for (const auto& [endX, endOff] : {std::pair{ax, off}, std::pair{bx, off - dy}}) {
            const std::int64_t room = r * r - endOff * endOff;
            if (room < 0)
                continue;
            const std::int64_t across = isqrt(room);
            const std::int64_t from = ceilDiv(endX - across - half, u);
            const std::int64_t to = floorDiv(endX + across - half, u);
            if (from <= to) {
                left = std::min(left, from);
                right = std::max(right, to);
            }
        }
        for (RowBound& bound : bounds)
            bound.next();
        left = std::max<std::int64_t>(left, 0);
        right = std::min<std::int64_t>(right, width_ - 1);
        if (left <= right)
            spans.push_back({static_cast<int>(row), static_cast<int>(left), static_cast<int>(right)});
    }
}

}  // namespace orvane
