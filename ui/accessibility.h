// Screen-reader access to the window: each control tells what it does, and
// the dial, drawn on the window itself, is an element a screen reader can
// find and read.
#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QString>
#include <QWidget>
#include <span>

#include "clock_cycle.h"

class QPushButton;

// Stands where the dial is drawn so that assistive technology has something
// to point at. It draws nothing and lets every mouse event through.
class DialElement : public QWidget {
    Q_OBJECT

public:
    DialElement(const orvane::ClockState& clock, QWidget* parent);
    // The years back of the hands now on screen and their reading, worked
    // out when asked rather than announced at every step.
    std::int32_t yearsBack() const;
    QString reading() const;

private:
    const orvane::ClockState& clock_;
};

// A top-level window reads as a frame, and a part it never shows is not among
// its children.
class AccessibleFrame : public QAccessibleWidget {
public:
    explicit AccessibleFrame(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

private:
    QList<QWidget*> shownChildren() const;
};

// Gives every widget of class Widget the interface Interface, as an object at
// namespace scope beside the widget's code: from the program's start, since Qt
// keeps the first interface it makes for an object and may make it while the
// widget is still being built.
template <class Widget, class Interface>
class AccessibleAs {
public:
    AccessibleAs() { QAccessible::installFactory(&make); }

private:
    static QAccessibleInterface* make(const QString& className, QObject* object) {
        if (className == QLatin1String(Widget::staticMetaObject.className()))
            if (auto* widget = qobject_cast<Widget*>(object))
                return new Interface(widget);
        return nullptr;
    }
};

// Sets up access to what the window hands over: its five jump buttons,
// Button1 to Button5 in that order, and the clock the dial shows. The log
// column names itself.
void makeAccessible(QWidget& window, std::span<QPushButton* const, 5> jumpButtons,
                    const orvane::ClockState& clock);
