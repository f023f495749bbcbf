#include "face_canvas.h"

#include <QPainter>
#include <algorithm>

QRect lineBounds(QPoint from, QPoint to, int penWidth) {
    const int reach = (penWidth + 1) / 2 + 1;
    return QRect(from, to).normalized().adjusted(-reach, -reach, reach, reach);
}

PainterCanvas::PainterCanvas(QPainter& painter, QColor background, const QRegion& area)
    : painter_(painter), background_(background), area_(area) {
    painter_.setRenderHint(QPainter::Antialiasing, false);
    pen_.setStyle(Qt::SolidLine);
    pen_.setCapStyle(Qt::RoundCap);
    pen_.setJoinStyle(Qt::RoundJoin);
    pen_.setColor(Qt::black);
    pen_.setWidth(1);
}

void PainterCanvas::SetPenColor(orvane::TColor color) {
    pen_.setColor(color == orvane::TColor::clBlack ? QColor(Qt::black) : background_);
}

void PainterCanvas::LineTo(int x, int y) {
    const QPoint to(x, y);
    if (area_.intersects(lineBounds(position_, to, pen_.width()))) {
        painter_.setPen(pen_);
        painter_.drawLine(position_, to);
    }
    position_ = to;
}

TouchedArea::TouchedArea(const orvane::ClockState& before) {
    notingShown_ = true;
    orvane::DrawFace(*this, before);
    notingShown_ = false;
}

void TouchedArea::LineTo(int x, int y) {
    const Line line{position_, QPoint(x, y), penWidth_};
    if (notingShown_) {
        if (black_)
            shown_.push_back(line);
    } else if (!black_ || std::find(shown_.begin(), shown_.end(), line) == shown_.end()) {
        region_ += lineBounds(line.from, line.to, line.penWidth);
    }
    position_ = line.to;
}
