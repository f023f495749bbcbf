// The window's five jump buttons as the keyboard presses them: Enter, Return
// and Space press a focused button once a keystroke, however long the key is
// held, as a click does.
#pragma once

#include <span>

class QObject;
class QPushButton;

// The keys' handling, owned by `owner`, on each of `buttons`.
void pressOncePerKeystroke(std::span<QPushButton* const> buttons, QObject* owner);
