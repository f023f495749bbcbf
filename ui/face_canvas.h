// The clock's canvas on the window: one that paints with a QPainter, and one
// that only notes where a step's lines fall, for the window to repaint there.
#pragma once

#include <QColor>
#include <QPen>
#include <QPoint>
#include <QRegion>

#include <vector>

#include "canvas.h"
#include "clock_cycle.h"

class QPainter;

// The pixels a line of this pen width may touch, in the window's logical
// pixels: round ends, and one pixel more for rounding at fractional ratios.
QRect lineBounds(QPoint from, QPoint to, int penWidth);

// Aliased lines with round ends, so that a hand painted again in the
// background colour covers exactly what it drew. Lines wholly outside `area`
// are left out.
class PainterCanvas : public orvane::Canvas {
public:
    PainterCanvas(QPainter& painter, QColor background, const QRegion& area);

    void SetPenWidth(int width) override { pen_.setWidth(width); }
    void SetPenColor(orvane::TColor color) override;
    void MoveTo(int x, int y) override { position_ = QPoint(x, y); }
    void LineTo(int x, int y) override;

private:
    QPainter& painter_;
    QColor background_;
    QRegion area_;
    QPen pen_;
    QPoint position_;
};

// Draws nothing: collects the rectangles where a step's lines change the
// picture. The window paints the face from the clock's state, so a line drawn
// in black where the face already showed it (the dial's marks, drawn again
// every tenth step) changes no pixel and is left out.
class TouchedArea : public orvane::Canvas {
public:
    explicit TouchedArea(const orvane::ClockState& before);

    void SetPenWidth(int width) override { penWidth_ = width; }
    void SetPenColor(orvane::TColor color) override { black_ = color == orvane::TColor::clBlack; }
    void MoveTo(int x, int y) override { position_ = QPoint(x, y); }
    void LineTo(int x, int y) override;
    const QRegion& region() const { return region_; }

private:
    struct Line {
        QPoint from;
        QPoint to;
        int penWidth;
        friend bool operator==(const Line&, const Line&) = default;
    };

    int penWidth_ = 1;
    bool black_ = true;
    QPoint position_;
    // The black lines of the face before the step, while it is being noted.
    std::vector<Line> shown_;
    bool notingShown_ = false;
    QRegion region_;
};
