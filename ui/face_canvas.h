// The clock's canvas on the window: one that paints with a QPainter, and one
// that only notes where a step's lines fall, for the window to repaint there.
#pragma once

#include <QColor>
#include <QPen>
#include <QPoint>
#include <QRegion>

#include "canvas.h"

class QPainter;

// The pixels a line of this pen width may touch, in the window's logical
// pixels: round ends, and one pixel more for rounding at fractional ratios.
QRect lineBounds(QPoint from, QPoint to, int penWidth);

// Paints the face from the clock's state over the window's background: black,
// aliased lines with round ends. Lines wholly outside `area` are left out.
class PainterCanvas : public orvane::Canvas {
public:
    PainterCanvas(QPainter& painter, const QRegion& area);

    void SetPenWidth(int width) override { pen_.setWidth(width); }
    // The face holds only black lines; what a step erases is simply not
    // painted any more.
    void SetPenColor(orvane::TColor color) override { Q_ASSERT(color == orvane::TColor::clBlack); }
    void MoveTo(int x, int y) override { position_ = QPoint(x, y); }
    void LineTo(int x, int y) override;

private:
    QPainter& painter_;
    QRegion area_;
    QPen pen_;
    QPoint position_;
};

// Draws nothing: collects the rectangles where a step's lines change the
// picture, as the step draws them. The dial's marks, drawn again every tenth
// step, are on screen from the first frame and never change, so they are left
// out.
class TouchedArea : public orvane::Canvas {
public:
    void SetPenWidth(int width) override { penWidth_ = width; }
    void SetPenColor(orvane::TColor color) override { black_ = color == orvane::TColor::clBlack; }
    void MoveTo(int x, int y) override { position_ = QPoint(x, y); }
    void LineTo(int x, int y) override;
    const QRegion& region() const { return region_; }

private:
    int penWidth_ = 1;
    bool black_ = true;
    QPoint position_;
    QRegion region_;
};
