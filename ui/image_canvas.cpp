#include "image_canvas.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// What a step drew in device pixels is repainted in bands this many logical
// rows high, each only as wide as the lines within it: a hand's bounding box
// at a ratio of 2 is four times the pixels of one at 1, most of them
// untouched. Bands of 8 to 64 rows, and up to four separate runs of columns
// in each, measured alike.
constexpr int kBandRows = 16;

bool holdsOpaqueRgb(const QImage& image) {
    return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32 ||
           image.format() == QImage::Format_ARGB32_Premultiplied;
}

}  // namespace

ImageCanvas::ImageCanvas(QImage& picture, QColor background) : picture_(picture), background_(background) {
    // At ratio 1 Qt draws the lines, as it always has. At any other ratio they
    // are drawn here, exactly and the same on every CPU, and without the cost
    // of stroking round ends through curves.
    if (picture_.devicePixelRatio() != 1.0 && holdsOpaqueRgb(picture_))
        stroke_ = orvane::DeviceStroke::ForPicture(picture_.devicePixelRatio(), picture_.width(),
                                                   picture_.height());
    // Round ends, as wide pens always had.
    pen_.setStyle(Qt::SolidLine);
    pen_.setCapStyle(Qt::RoundCap);
    pen_.setJoinStyle(Qt::RoundJoin);
    pen_.setColor(Qt::black);
    pen_.setWidth(1);
}

QPainter& ImageCanvas::painter() {
    if (!painter_) {
        painter_.emplace(&picture_);
        // Aliased, so that painting a hand again in the background colour
        // covers exactly the pixels it drew and leaves no ghost.
        painter_->setRenderHint(QPainter::Antialiasing, false);
    }
    return *painter_;
}

void ImageCanvas::SetPenWidth(int width) { pen_.setWidth(width); }

void ImageCanvas::SetPenColor(orvane::TColor color) {
    pen_.setColor(color == orvane::TColor::clBlack ? QColor(Qt::black) : background_);
}

void ImageCanvas::MoveTo(int x, int y) { position_ = QPoint(x, y); }

void ImageCanvas::LineTo(int x, int y) {
    const QPoint to(x, y);
    if (!lineInDevicePixels(to)) {
        painter().setPen(pen_);
        painter().drawLine(position_, to);
        const int reach = pen_.width() / 2 + 2;
        changed_ += QRect(position_, to).normalized().adjusted(-reach, -reach, reach, reach);
    }
    position_ = to;
}

bool ImageCanvas::lineInDevicePixels(QPoint to) {
    if (!stroke_ || pen_.color().alpha() != 255 ||
        !stroke_->Fits(position_.x(), position_.y(), to.x(), to.y(), pen_.width()))
        return false;
    if (bands_.empty()) {
        bandRows_ = std::max(1, static_cast<int>(std::lround(kBandRows * picture_.devicePixelRatio())));
        bands_.assign(static_cast<size_t>(picture_.height() / bandRows_ + 1), Band{});
        // Written row by row below, the picture is made its own first.
        pixels_ = picture_.bits();
    }
    const QRgb pixel = pen_.color().rgb();
    const qsizetype stride = picture_.bytesPerLine();
    stroke_->Spans(position_.x(), position_.y(), to.x(), to.y(), pen_.width(), spans_);
    for (const orvane::DeviceStroke::Span& span : spans_) {
        auto* line = reinterpret_cast<QRgb*>(pixels_ + span.row * stride);
        std::fill(line + span.first, line + span.last + 1, pixel);
        Band& band = bands_[static_cast<size_t>(span.row / bandRows_)];
        band.first = std::min(band.first, span.first);
        band.last = std::max(band.last, span.last);
    }
    return true;
}

QRegion ImageCanvas::takeChanged() {
    QRegion region = changed_;
    const qreal ratio = picture_.devicePixelRatio();
    // Top to bottom and, where a band is a whole number of logical rows, side
    // by side with no overlap: each joins the region at its end.
    for (size_t k = 0; k < bands_.size(); ++k) {
        const Band& band = bands_[k];
        if (band.first > band.last)
            continue;
        const QRectF device(band.first, static_cast<int>(k) * bandRows_, band.last - band.first + 1, bandRows_);
        // Out to whole logical pixels, and one beyond at the sides: the
        // repaint turns them back into device pixels covering at least these.
        const QRectF logical(device.topLeft() / ratio, device.size() / ratio);
        region += logical.toAlignedRect().adjusted(-1, 0, 1, 0);
    }
    return region;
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
