// Keyboard and screen-reader access to the window: Enter, Return and Space
// press a focused button once a keystroke, each control tells what it does,
// and the dial, drawn on the window itself, is an element a screen reader can
// find and read.
#pragma once

#include <QString>
#include <QWidget>

#include "clock_cycle.h"

class TFormOrvane;

// Stands where the dial is drawn so that assistive technology has something
// to point at. It draws nothing and lets every mouse event through.
class DialElement : public QWidget {
    Q_OBJECT

public:
    DialElement(const orvane::ClockState& clock, QWidget* parent);
    // The years back and the age of the hands now on screen, worked out when
    // asked rather than announced at every step.
    std::int32_t yearsBack() const;
    QString reading() const;

private:
    const orvane::ClockState& clock_;
};

void makeAccessible(TFormOrvane& form);
