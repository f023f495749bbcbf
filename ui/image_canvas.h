// The clock's canvas on the window's backing image, and its log on Memo1.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QRegion>

#include "canvas.h"

class QPlainTextEdit;

// Draws one step into the backing image and remembers which pixels it touched,
// so that only those are repainted.
class ImageCanvas : public orvane::Canvas {
public:
    ImageCanvas(QPainter& painter, QColor background);

    void SetPenWidth(int width) override;
    void SetPenColor(orvane::TColor color) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;

    const QRegion& changed() const { return changed_; }

private:
    QPainter& painter_;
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
