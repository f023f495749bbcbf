#include "accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "age_of_year.h"
#include "clock_face.h"
#include "form_orvane.h"

namespace {

// QPushButton presses on Enter only as a dialog's auto-default button, which
// also tints it as the default whenever it has focus; pressing it here keeps
// its look exactly that of a plain button.
class PressOnEnter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* button = event->type() == QEvent::KeyPress ? qobject_cast<QPushButton*>(watched) : nullptr;
        if (!button)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // One press a keystroke, as with Space: a held key would otherwise
        // jump thousands of years a second.
        if (!key->isAutoRepeat())
            button->click();
        return true;
    }
};

class AccessibleDial : public QAccessibleWidget {
public:
    explicit AccessibleDial(DialElement* dial) : QAccessibleWidget(dial, QAccessible::Clock) {}

    QString text(QAccessible::Text t) const override {
        const auto* dial = static_cast<const DialElement*>(widget());
        switch (t) {
        // Screen readers on the AT-SPI bus are given the name and the
        // description, not the value, so the name carries the reading too.
        case QAccessible::Name:
            return QStringLiteral("Tarcza zegara, ") + dial->reading();
        case QAccessible::Value:
            return dial->reading();
        case QAccessible::Description:
            return QString::fromUtf8("Krótka wskazówka obraca się raz na 12 tysięcy lat "
                                     "radiowęglowych, długa raz na tysiąc lat");
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

QAccessibleInterface* accessibleDial(const QString& className, QObject* object) {
    if (className == QLatin1String(DialElement::staticMetaObject.className()))
        if (auto* dial = qobject_cast<DialElement*>(object))
            return new AccessibleDial(dial);
    return nullptr;
}

// The smallest square holding every dial mark, pen included.
QRect dialSquare() {
    const int reach = orvane::kCentre.y - orvane::DialMark(0).outer.y + orvane::kMarkPenWidth / 2;
    return {orvane::kCentre.x - reach, orvane::kCentre.y - reach, 2 * reach + 1, 2 * reach + 1};
}

}  // namespace

DialElement::DialElement(const orvane::ClockState& clock, QWidget* parent)
    : QWidget(parent), clock_(clock) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleDial);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("Dial"));
    setGeometry(dialSquare());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

QString DialElement::reading() const {
    const std::int32_t yearsBack = clock_.ShownYearsBack;
    return QString::fromUtf8("lat wstecz: %1, wiek radiowęglowy: %2")
        .arg(yearsBack)
        .arg(orvane::AgeOfYear[orvane::kStartYear - yearsBack]);
}

void makeAccessible(TFormOrvane& form) {
    struct Described {
        QPushButton* button;
        const char* description;
    };
    const Described buttons[] = {
        {form.Button1, "Zegar skacze o 100 lat dalej w przeszłość"},
        {form.Button2, "Zegar skacze o 100 lat bliżej roku 1954"},
        {form.Button3, "Zegar skacze o 1000 lat dalej w przeszłość"},
        {form.Button4, "Zegar skacze o 1000 lat bliżej roku 1954"},
        {form.Button5, "Zegar wraca do roku 1954"},
    };
    auto* pressOnEnter = new PressOnEnter(&form);
    for (const Described& b : buttons) {
        b.button->setAccessibleDescription(QString::fromUtf8(b.description));
        b.button->installEventFilter(pressOnEnter);
    }
    form.Memo1->setAccessibleName(QString::fromUtf8("Dziennik: lata wstecz i wiek radiowęglowy"));
    new DialElement(form.clockState(), &form);
}
