// What the window tests share: the face a fresh window shows, what the
// platform holds on screen, and steps with clicks among them.
#pragma once

#include <QBackingStore>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <random>

#include "clock_cycle.h"
#include "face_canvas.h"
#include "form_orvane.h"

namespace orvane_test {

// The window's clock, away from every control, in logical pixels.
inline constexpr QRect kClockOnly{0, 90, 620, 508};

// The same rectangle in device pixels.
inline QRect deviceRect(QRect logical, qreal ratio) {
    return QRectF(QPointF(logical.topLeft()) * ratio, QSizeF(logical.size()) * ratio).toAlignedRect();
}

// The dial and the hands of the value shown now (once a step has drawn any),
// painted on a blank picture of the window's size and pixel ratio.
inline QImage freshPicture(const TFormOrvane& form) {
    const qreal ratio = form.devicePixelRatioF();
    QImage image((QSizeF(form.size()) * ratio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    const QColor background = form.palette().color(QPalette::Window);
    image.fill(background);
    QPainter painter(&image);
    PainterCanvas canvas(painter, background, QRegion(form.rect()));
    orvane::DrawFace(canvas, form.clockState());
    return image;
}

// What the window's repaints so far have left where the platform keeps it,
// once the repaints due have run.
inline QImage onScreen(TFormOrvane& form, bool repaintFirst = true) {
    if (repaintFirst)
        QCoreApplication::processEvents();
    QPaintDevice* store = form.backingStore()->paintDevice();
    return store->devType() == QInternal::Image ? static_cast<QImage*>(store)->convertToFormat(QImage::Format_RGB32)
                                                : QImage();
}

// Empty where the clock's area of `window` is the fresh picture's, else what
// differs.
inline std::string clockDiffers(const QImage& window, const TFormOrvane& form) {
    const QRect area = deviceRect(kClockOnly, form.devicePixelRatioF());
    if (!QRect(QPoint(0, 0), window.size()).contains(area))
        return "the window holds " + std::to_string(window.width()) + " x " + std::to_string(window.height()) +
               " pixels";
    const QImage shown = window.convertToFormat(QImage::Format_RGB32).copy(area);
    const QImage fresh = freshPicture(form).copy(area);
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != fresh.pixel(x, y))
                return "device pixel (" + std::to_string(x + area.x()) + ", " + std::to_string(y + area.y()) +
                       ") is " + QColor(shown.pixel(x, y)).name().toStdString() + ", freshly painted " +
                       QColor(fresh.pixel(x, y)).name().toStdString();
    return "";
}

// Steps and, about one in fifty, a click on one of the five buttons.
inline void stepsWithClicks(TFormOrvane& form, int count, unsigned seed) {
    std::mt19937 random(seed);
    QPushButton* buttons[] = {form.Button1, form.Button2, form.Button3, form.Button4, form.Button5};
    for (int i = 0; i < count; ++i) {
        if (random() % 50 == 0)
            buttons[random() % 5]->click();
        else
            form.Timer1Timer();
        if (i % 3 == 0)
            QCoreApplication::processEvents();
    }
}

}  // namespace orvane_test
