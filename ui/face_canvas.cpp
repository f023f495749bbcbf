/*
 * Draws the clock's lines with a painter or only gathers the rectangles they cover; both canvases
 * carry the pen's position between calls and share one bounds calculation.
 */
#include "face_canvas.h"

#include <QPainter>

#include "clock_face.h"

QRect lineBounds(QPoint from, QPoint to, int penWidth) {
    // Half the pen rounded up, plus one: width 5 reaches 4 pixels to each side.
    const int reach = (penWidth + 1) / 2 + 1;
    return QRect(from, to).normalized().adjusted(-reach, -reach, reach, reach);
}

PainterCanvas::PainterCanvas(QPainter& painter, const QRegion& area) : painter_(painter), area_(area) {
    painter_.setRenderHint(QPainter::Antialiasing, false);
    pen_.setStyle(Qt::SolidLine);
    pen_.setCapStyle(Qt::RoundCap);
    pen_.setJoinStyle(Qt::RoundJoin);
    pen_.setColor(Qt::black);
    pen_.setWidth(1);
}

void PainterCanvas::LineTo(int x, int y) {
    const QPoint to(x, y);
    if (area_.intersects(lineBounds(position_, to, pen_.width()))) {
        painter_.setPen(pen_);
        painter_.drawLine(position_, to);
    }
    // Moves on even when the line was left out, or the next one would start from a stale point.
    position_ = to;
}

namespace {

bool isDialMark(QPoint from, QPoint to, int penWidth) {
    if (penWidth != orvane::kMarkPenWidth)
        return false;
    // Direction counts: a mark matches only when drawn from its inner to its outer end.
    for (int k = 0; k < orvane::kMarkCount; ++k) {
        const orvane::MarkPoints mark = orvane::DialMark(k);
        if (from == QPoint(mark.inner.x, mark.inner.y) && to == QPoint(mark.outer.x, mark.outer.y))
            return true;
    }
    return false;
}

}  // namespace

void TouchedArea::LineTo(int x, int y) {
    const QPoint to(x, y);
    // A line along a mark in another colour than black is still collected.
    if (!black_ || !isDialMark(position_, to, penWidth_))
        region_ += lineBounds(position_, to, penWidth_);
    position_ = to;
}
