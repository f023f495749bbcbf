#include "accessibility.h"

#include <QPushButton>

#include "clock_face.h"
#include "reading.h"

namespace {

// A dial, the role screen readers know for a round gauge, read and never set:
// a screen-reader user expects a gauge to be read, and the buttons are what
// move the clock. So it has no value interface, for which Qt's AT-SPI bridge
// would offer Increase and Decrease actions and a settable value that could
// only pretend to work, and no action of its own; it is marked read-only, which
// AT-SPI and UI Automation pass on. Its name carries the reading of the hands
// shown (years back, calendar year and radiocarbon age), as its value's text
// does.
class AccessibleDial : public QAccessibleWidget {
public:
    explicit AccessibleDial(DialElement* dial) : QAccessibleWidget(dial, QAccessible::Dial) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return nullptr;
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }

    QString text(QAccessible::Text t) const override {
        switch (t) {
            // Screen readers on the AT-SPI bus are given the name and the
            // description, not the value's text, so the name carries it too.
            case QAccessible::Name: return QStringLiteral("Tarcza zegara, ") + dial()->reading();
            case QAccessible::Value: return dial()->reading();
            case QAccessible::Description:
                return QString::fromUtf8(
                    "Krótka wskazówka obraca się raz na 12 tysięcy lat "
                    "radiowęglowych, długa raz na tysiąc lat");
            default: return QAccessibleWidget::text(t);
        }
    }

private:
    const DialElement* dial() const { return static_cast<const DialElement*>(widget()); }
};

const AccessibleAs<DialElement, AccessibleDial> dialReadsAsADial;

// The smallest square holding every dial mark, pen included.
QRect dialSquare() {
    const int reach = orvane::kCentre.y - orvane::DialMark(0).outer.y + orvane::kMarkPenWidth / 2;
    return {orvane::kCentre.x - reach, orvane::kCentre.y - reach, 2 * reach + 1, 2 * reach + 1};
}

}  // namespace

int AccessibleFrame::childCount() const { return int(shownChildren().size()); }

QAccessibleInterface* AccessibleFrame::child(int index) const {
    const QList<QWidget*> children = shownChildren();
    return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children[index])
                                                 : nullptr;
}

int AccessibleFrame::indexOfChild(const QAccessibleInterface* child) const {
    return child ? int(shownChildren().indexOf(child->object())) : -1;
}

QList<QWidget*> AccessibleFrame::shownChildren() const {
    QList<QWidget*> children;
    for (QObject* object : widget()->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        const bool keptHidden =
            child && child->testAttribute(Qt::WA_WState_ExplicitShowHide) && child->isHidden();
        if (child && !child->isWindow() && !keptHidden)
            children << child;
    }
    return children;
}

DialElement::DialElement(const orvane::ClockState& clock, QWidget* parent) : QWidget(parent), clock_(clock) {
    setObjectName(QStringLiteral("Dial"));
    setGeometry(dialSquare());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Nothing to paint: every step's repaint of the hands beneath passes it by.
    setUpdatesEnabled(false);
}

std::int32_t DialElement::yearsBack() const { return clock_.ShownYearsBack; }

QString DialElement::reading() const { return QString::fromStdString(orvane::ReadingText(yearsBack())); }

void makeAccessible(QWidget& window, std::span<QPushButton* const, 5> jumpButtons,
                    const orvane::ClockState& clock) {
    const char* const descriptions[] = {
        "Zegar skacze o 100 lat dalej w przeszłość",
        "Zegar skacze o 100 lat bliżej roku 1954",
        "Zegar skacze o 1000 lat dalej w przeszłość",
        "Zegar skacze o 1000 lat bliżej roku 1954",
        "Zegar wraca do roku 1954",
    };
    for (size_t i = 0; i < jumpButtons.size(); ++i)
        jumpButtons[i]->setAccessibleDescription(QString::fromUtf8(descriptions[i]));
    new DialElement(clock, &window);
}
