// The clock's canvas on the window's backing image, and its log on Memo1.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QRegion>
#include <limits>
#include <optional>
#include <vector>

#include "canvas.h"
#include "device_stroke.h"

class QPlainTextEdit;

// Draws one step into the backing image and remembers which pixels it touched,
// so that only those are repainted.
class ImageCanvas : public orvane::Canvas {
public:
    ImageCanvas(QImage& picture, QColor background);

    void SetPenWidth(int width) override;
    void SetPenColor(orvane::TColor color) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;

    // What the step changed, in logical pixels as the window repaints; once,
    // at the end of the step.
    QRegion takeChanged();

private:
    QPainter& painter();
    bool lineInDevicePixels(QPoint to);

    QImage& picture_;
    std::optional<orvane::DeviceStroke> stroke_;
    std::vector<orvane::DeviceStroke::Span> spans_;
    // The columns drawn in each band of rows, in device pixels.
    struct Band {
        int first = std::numeric_limits<int>::max();
        int last = std::numeric_limits<int>::min();
    };
    std::vector<Band> bands_;
    int bandRows_ = 1;
    uchar* pixels_ = nullptr;
    std::optional<QPainter> painter_;
    QColor background_;
    QPen pen_;
    QPoint position_;
    QRegion changed_;
};

class MemoLog : public orvane::Log {
public:
    explicit MemoLog(QPlainTextEdit& memo) : memo_(memo) {}
    void Add(std::string_view line) override;
    void Clear() override;

private:
    QPlainTextEdit& memo_;
};
