#include "face_canvas.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "clock_face.h"

QRect lineBounds(QPoint from, QPoint to, int penWidth) {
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
    position_ = to;
}

namespace {

bool isDialMark(QPoint from, QPoint to, int penWidth) {
    if (penWidth != orvane::kMarkPenWidth)
        return false;
    for (int k = 0; k < orvane::kMarkCount; ++k) {
        const orvane::MarkPoints mark = orvane::DialMark(k);
        if (from == QPoint(mark.inner.x, mark.inner.y) && to == QPoint(mark.outer.x, mark.outer.y))
            return true;
    }
    return false;
}

}  // namespace

// A slanting hand's bounding box is mostly dial; pieces of its length keep a
// step's repaint, and the upload of it, close to the line itself.
QRegion lineCover(QPoint from, QPoint to, int penWidth) {
    constexpr int kPiece = 16;
    const QPoint span = to - from;
    const int pieces = std::max(1, std::max(std::abs(span.x()), std::abs(span.y())) / kPiece);
    QRegion cover;
    QPoint start = from;
    for (int k = 1; k <= pieces; ++k) {
        const QPoint end = from + QPoint(int(std::lround(double(span.x()) * k / pieces)),
                                         int(std::lround(double(span.y()) * k / pieces)));
        // One pixel more than the whole line's bounds: the pieces' ends are
        // rounded off the line.
        cover += lineBounds(start, end, penWidth).adjusted(-1, -1, 1, 1);
        start = end;
    }
    return cover;
}

void TouchedArea::LineTo(int x, int y) {
    const QPoint to(x, y);
    if (!black_ || !isDialMark(position_, to, penWidth_))
        region_ += lineCover(position_, to, penWidth_);
    position_ = to;
}
