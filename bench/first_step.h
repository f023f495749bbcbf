// For timing start-up with hyperfine: ends the program once its window has
// been painted after the first tick of one of its timers, i.e. when the first
// step is on screen.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

class QuitAfterFirstStepDrawn : public QObject {
public:
    explicit QuitAfterFirstStepDrawn(QWidget& window) : window_(window) { qApp->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer && watched->parent() == &window_ && qobject_cast<QTimer*>(watched))
            stepped_ = true;
        // Quit when the event loop comes back, after the paint has been
        // flushed to the display.
        else if (event->type() == QEvent::Paint && watched == &window_ && stepped_)
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return false;
    }

private:
    QWidget& window_;
    bool stepped_ = false;
};
