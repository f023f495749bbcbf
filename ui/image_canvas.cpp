#include "image_canvas.h"

#include <QPlainTextEdit>
#include <QScrollBar>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

ImageCanvas::ImageCanvas(QPainter& painter, QColor background)
    : painter_(painter), background_(background) {
    // Aliased, so that painting a hand again in the background colour covers
    // exactly the pixels it drew and leaves no ghost; round ends as wide pens
    // always had.
    painter_.setRenderHint(QPainter::Antialiasing, false);
    pen_.setStyle(Qt::SolidLine);
    pen_.setCapStyle(Qt::RoundCap);
    pen_.setJoinStyle(Qt::RoundJoin);
    pen_.setColor(Qt::black);
    pen_.setWidth(1);
}

void ImageCanvas::SetPenWidth(int width) { pen_.setWidth(width); }

void ImageCanvas::SetPenColor(orvane::TColor color) {
    pen_.setColor(color == orvane::TColor::clBlack ? QColor(Qt::black) : background_);
}

void ImageCanvas::MoveTo(int x, int y) { position_ = QPoint(x, y); }

void ImageCanvas::LineTo(int x, int y) {
    const QPoint to(x, y);
    painter_.setPen(pen_);
    painter_.drawLine(position_, to);
    const int reach = pen_.width() / 2 + 2;
    changed_ += QRect(position_, to).normalized().adjusted(-reach, -reach, reach, reach);
    position_ = to;
}

void MemoLog::Add(std::string_view line) {
    memo_.appendPlainText(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
    // The newest line stays in view even after the user has scrolled the log.
    QScrollBar* bar = memo_.verticalScrollBar();
    bar->setValue(bar->maximum());
}

void MemoLog::Clear() {
    memo_.clear();
#if defined(__GLIBC__)
    // The buttons can let the log grow far past a cycle's lines; once it is
    // emptied, hand the pages it held back instead of keeping the program's
    // footprint at its largest for the rest of the run.
    malloc_trim(0);
#endif
}
