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
// untouched. Fewer, taller bands cost more pixels to copy; more, shorter ones
// more work on the region.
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
    // The line's own extent in each band first, then once into the band.
    int band = -1;
    int first = 0;
    int last = 0;
    for (const orvane::DeviceStroke::Span& span : spans_) {
        auto* line = reinterpret_cast<QRgb*>(pixels_ + span.row * stride);
        std::fill(line + span.first, line + span.last + 1, pixel);
        if (span.row / bandRows_ != band) {
            if (band >= 0)
                bands_[static_cast<size_t>(band)].add(first, last, bandRows_);
            band = span.row / bandRows_;
            first = span.first;
            last = span.last;
        } else {
            first = std::min(first, span.first);
            last = std::max(last, span.last);
        }
    }
    if (band >= 0)
        bands_[static_cast<size_t>(band)].add(first, last, bandRows_);
    return true;
}

void ImageCanvas::Band::add(int first, int last, int gap) {
    int i = 0;
    while (i < count && runs[static_cast<size_t>(i)].second + gap < first)
        ++i;
    if (i < count && runs[static_cast<size_t>(i)].first - gap <= last) {
        // Joins run i, and then any it has come to reach.
        auto& run = runs[static_cast<size_t>(i)];
        run = {std::min(run.first, first), std::max(run.second, last)};
        while (i + 1 < count && runs[static_cast<size_t>(i + 1)].first - gap <= run.second) {
            run.second = std::max(run.second, runs[static_cast<size_t>(i + 1)].second);
            std::copy(runs.begin() + i + 2, runs.begin() + count, runs.begin() + i + 1);
            --count;
        }
        return;
    }
    if (count == kMaxRuns) {
        // Full: the two runs closest together become one.
        int closest = 0;
        for (int j = 1; j + 1 < count; ++j)
            if (runs[static_cast<size_t>(j + 1)].first - runs[static_cast<size_t>(j)].second <
                runs[static_cast<size_t>(closest + 1)].first - runs[static_cast<size_t>(closest)].second)
                closest = j;
        runs[static_cast<size_t>(closest)].second = runs[static_cast<size_t>(closest + 1)].second;
        std::copy(runs.begin() + closest + 2, runs.begin() + count, runs.begin() + closest + 1);
        --count;
        if (closest < i)
            --i;
        add(first, last, gap);
        return;
    }
    std::copy_backward(runs.begin() + i, runs.begin() + count, runs.begin() + count + 1);
    runs[static_cast<size_t>(i)] = {first, last};
    ++count;
}

QRegion ImageCanvas::takeChanged() {
    QRegion region = changed_;
    const qreal ratio = picture_.devicePixelRatio();
    // Top to bottom and, where a band is a whole number of logical rows, side
    // by side with no overlap: each joins the region at its end.
    for (size_t k = 0; k < bands_.size(); ++k) {
        const Band& band = bands_[k];
        const int top = static_cast<int>(k) * bandRows_;
        for (int i = 0; i < band.count; ++i) {
            const auto [first, last] = band.runs[static_cast<size_t>(i)];
            const QRectF device(first, top, last - first + 1, bandRows_);
            // Out to whole logical pixels, and one beyond at the sides: the
            // repaint turns them back into device pixels covering at least
            // these.
            const QRectF logical(device.topLeft() / ratio, device.size() / ratio);
            region += logical.toAlignedRect().adjusted(-1, 0, 1, 0);
        }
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
