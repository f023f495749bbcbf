// What the window tests share: the face a fresh window shows, what the
// platform holds on screen, and steps with clicks among them.
#pragma once

#include <gtest/gtest.h>

#include <QBackingStore>
#include <QCoreApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QWheelEvent>
#include <functional>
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
    PainterCanvas canvas(painter, QRegion(form.rect()));
    orvane::DrawFace(canvas, form.clockState());
    return image;
}

// What the window's repaints so far have left where the platform keeps it,
// once the repaints due have run.
inline QImage onScreen(TFormOrvane& form, bool repaintFirst = true) {
    if (repaintFirst)
        QCoreApplication::processEvents();
    QPaintDevice* store = form.backingStore()->paintDevice();
    return store->devType() == QInternal::Image
               ? static_cast<QImage*>(store)->convertToFormat(QImage::Format_RGB32)
               : QImage();
}

// Empty where the clock's area of `window` is the fresh picture's, else what
// differs.
inline std::string clockDiffers(const QImage& window, const TFormOrvane& form) {
    const QRect area = deviceRect(kClockOnly, form.devicePixelRatioF());
    if (!QRect(QPoint(0, 0), window.size()).contains(area))
        return "the window holds " + std::to_string(window.width()) + " x " +
               std::to_string(window.height()) + " pixels";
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

// Collects the regions a watched widget is asked to repaint.
struct PaintRecorder : QObject {
    QRegion painted;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

// The log column's part of the window as the platform shows it, in device
// pixels.
inline QImage logOnScreen(TFormOrvane& form) {
    return onScreen(form).copy(deviceRect(form.Memo1->geometry(), form.devicePixelRatioF()));
}

// A turn of the mouse wheel over the log, delivered through the window as the
// platform delivers it; a positive angle scrolls back.
inline void wheelOverLog(TFormOrvane& form, int angle) {
    const QPointF at = form.Memo1->geometry().center();
    QWheelEvent wheel(at, form.mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(form.windowHandle(), &wheel);
}

// What steps, scrolls and wraps leave of the log on screen is the log painted
// afresh.
inline void expectLogWholeThroughScrollsAndWraps(TFormOrvane& form) {
    const auto steps = [&](int count) {
        for (int i = 0; i < count; ++i)
            form.Timer1Timer();
    };
    struct Case {
        const char* what;
        std::function<void()> action;
    };
    const Case cases[] = {
        {"steps", [&] { steps(37); }},
        {"scrolled back",
         [&] {
             wheelOverLog(form, 240);
             steps(3);
         }},
        {"at the bottom again",
         [&] {
             wheelOverLog(form, -2400);
             steps(3);
         }},
        {"a wrap",
         [&] {
             form.Button2->click();
             form.Button2->click();
             steps(4);
         }},
        {"a long run", [&] { stepsWithClicks(form, 3000, 15); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.action();
        const QImage shown = logOnScreen(form);
        QImage fresh = form.Memo1->grab().toImage().convertToFormat(QImage::Format_RGB32);
        fresh.setDevicePixelRatio(shown.devicePixelRatio());
        EXPECT_TRUE(shown == fresh);
    }
}

}  // namespace orvane_test
