#include "jump_buttons.h"

#include <QKeyEvent>
#include <QPushButton>

namespace {

// QPushButton presses on Enter only as a dialog's auto-default button, which
// also tints it as the default whenever it has focus, and it clicks on every
// release of Space; so all three keys are handled here, on their first press.
class PressOncePerKeystroke : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool press = event->type() == QEvent::KeyPress;
        const bool release = event->type() == QEvent::KeyRelease;
        auto* button = press || release ? qobject_cast<QPushButton*>(watched) : nullptr;
        if (!button)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter with Ctrl or Alt belongs to shortcuts; Space presses whatever
        // is held with it, as Qt's buttons do.
        const bool pressKey = key->key() == Qt::Key_Space ||
                              (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier);
        if (!pressKey)
            return false;
        // A held key repeats as a release and a press. Qt marks only some of
        // them as repeats under X11; the others show as a press stamped with
        // the time of the release before it. Events a program makes up carry
        // no time at all and count as they come.
        if (!press) {
            lastRelease_ = {key->key(), key->timestamp()};
            return true;
        }
        const bool stampedAsTheRelease = key->timestamp() != 0 && key->key() == lastRelease_.key &&
                                         key->timestamp() == lastRelease_.timestamp;
        const bool repeated = key->isAutoRepeat() || stampedAsTheRelease;
        if (!repeated)
            button->click();
        return true;
    }

private:
    struct {
        int key = Qt::Key_unknown;
        quint64 timestamp = 0;
    } lastRelease_;
};

}  // namespace

void pressOncePerKeystroke(std::span<QPushButton* const> buttons, QObject* owner) {
    auto* filter = new PressOncePerKeystroke(owner);
    for (QPushButton* button : buttons)
        button->installEventFilter(filter);
}
