// What the window tests share: the window's controls, a shown window, the
// face a fresh window shows, what the platform holds on screen, and steps with
// clicks among them.
#pragma once

#include <gtest/gtest.h>

#include <QBackingStore>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <functional>
#include <random>

#include "clock_cycle.h"
#include "face_canvas.h"
#include "form_orvane.h"

namespace orvane_test {

// One of the window's controls, found as Qt's own tools find it: by the name
// the window gives it.
template <class Control>
Control* control(const TFormOrvane& form, const char* name) {
    auto* found = form.findChild<Control*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    if (!found)
        ADD_FAILURE() << "the window has no " << name;
    return found;
}

// The window's controls, by the window's own names for them.
struct Controls {
    explicit Controls(const TFormOrvane& form)
        : Label1(control<QLabel>(form, "Label1")),
          Label2(control<QLabel>(form, "Label2")),
          Label3(control<QLabel>(form, "Label3")),
          Label4(control<QLabel>(form, "Label4")),
          Memo1(control<LogColumn>(form, "Memo1")),
          // Not a QObject of its own kind, so found as the widget it is.
          MemoKKal(dynamic_cast<TableLinesBox*>(control<QWidget>(form, "MemoKKal"))),
          Button1(control<QPushButton>(form, "Button1")),
          Button2(control<QPushButton>(form, "Button2")),
          Button3(control<QPushButton>(form, "Button3")),
          Button4(control<QPushButton>(form, "Button4")),
          Button5(control<QPushButton>(form, "Button5")),
          Timer1(control<QTimer>(form, "Timer1")) {}

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    LogColumn* Memo1;
    TableLinesBox* MemoKKal;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button5;
    QTimer* Timer1;
};

// `count` steps of the clock, as its timer makes them.
inline void steps(TFormOrvane& form, int count) {
    for (int i = 0; i < count; ++i)
        form.Timer1Timer();
}

// Typed into the window's focused control, a key a character, as the
// platform delivers them.
inline void type(TFormOrvane& form, const char* text) {
    for (; *text; ++text)
        QTest::keyClick(form.windowHandle(), *text);
}

// The window, shown and exposed on the platform, and its controls.
class ShownWindow : public ::testing::Test {
protected:
    void SetUp() override {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    QColor background() const { return form.palette().color(QPalette::Window); }

    TFormOrvane form;
    const Controls ui{form};
};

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

// Empty where `shown` is `fresh`, pixel for pixel, else the first device
// pixel that differs, counted from `offset`.
inline std::string picturesDiffer(const QImage& shown, const QImage& fresh, QPoint offset = QPoint()) {
    if (shown.size() != fresh.size())
        return "the pictures' sizes differ";
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != fresh.pixel(x, y))
                return "device pixel (" + std::to_string(x + offset.x()) + ", " +
                       std::to_string(y + offset.y()) + ") is " +
                       QColor(shown.pixel(x, y)).name().toStdString() + ", freshly painted " +
                       QColor(fresh.pixel(x, y)).name().toStdString();
    return "";
}

// Empty where the clock's area of `window` is the fresh picture's, else what
// differs.
inline std::string clockDiffers(const QImage& window, const TFormOrvane& form) {
    const QRect area = deviceRect(kClockOnly, form.devicePixelRatioF());
    if (!QRect(QPoint(0, 0), window.size()).contains(area))
        return "the window holds " + std::to_string(window.width()) + " x " +
               std::to_string(window.height()) + " pixels";
    return picturesDiffer(window.convertToFormat(QImage::Format_RGB32).copy(area),
                          freshPicture(form).copy(area), area.topLeft());
}

// Steps and, about one in fifty, a click on one of the five buttons.
inline void stepsWithClicks(TFormOrvane& form, int count, unsigned seed) {
    std::mt19937 random(seed);
    const Controls ui(form);
    QPushButton* buttons[] = {ui.Button1, ui.Button2, ui.Button3, ui.Button4, ui.Button5};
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
    return onScreen(form).copy(deviceRect(Controls(form).Memo1->geometry(), form.devicePixelRatioF()));
}

// A turn of the mouse wheel over the log, delivered through the window as the
// platform delivers it; a positive angle scrolls back.
inline void wheelOverLog(TFormOrvane& form, int angle) {
    const QPointF at = Controls(form).Memo1->geometry().center();
    QWheelEvent wheel(at, form.mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(form.windowHandle(), &wheel);
}

// What steps, scrolls and wraps leave of the log on screen is the log painted
// afresh.
inline void expectLogWholeThroughScrollsAndWraps(TFormOrvane& form) {
    const Controls ui(form);
    struct Case {
        const char* what;
        std::function<void()> action;
    };
    const Case cases[] = {
        {"steps", [&] { steps(form, 37); }},
        {"scrolled back",
         [&] {
             wheelOverLog(form, 240);
             steps(form, 3);
         }},
        {"at the bottom again",
         [&] {
             wheelOverLog(form, -2400);
             steps(form, 3);
         }},
        {"a wrap",
         [&] {
             ui.Button2->click();
             ui.Button2->click();
             steps(form, 4);
         }},
        // From an empty log, shown a step at a time, to the step whose scroll
        // takes the margin above the first row away with it.
        {"the top margin scrolling away",
         [&] {
             ui.Button5->click();
             ui.Button2->click();
             steps(form, 1);
             EXPECT_EQ(ui.Memo1->lineCount(), 0) << "no wrap to empty the log";
             for (int i = 0; i < 100 && ui.Memo1->firstLineInView() <= 0; ++i) {
                 steps(form, 1);
                 QCoreApplication::processEvents();
             }
             EXPECT_GT(ui.Memo1->firstLineInView(), 0) << "the log never scrolled";
         }},
        {"a long run", [&] { stepsWithClicks(form, 3000, 15); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.action();
        const QImage shown = logOnScreen(form);
        QImage fresh = ui.Memo1->grab().toImage().convertToFormat(QImage::Format_RGB32);
        fresh.setDevicePixelRatio(shown.devicePixelRatio());
        EXPECT_TRUE(shown == fresh) << "in the log, " << picturesDiffer(shown, fresh);
    }
}

}  // namespace orvane_test
