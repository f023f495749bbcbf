// The log column's input: keys, the wheel, the mouse, its context menu and
// focus. Input methods have log_input_method.cpp.
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QIcon>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QTextLayout>
#include <algorithm>

#include "log_column.h"

namespace {

// Compares the modifiers as a whole, so Ctrl+Shift+Up is not a scroll key.
bool isScrollKey(const QKeyEvent& key) {
    return key.modifiers() == Qt::ControlModifier && (key.key() == Qt::Key_Up || key.key() == Qt::Key_Down);
}

// Whether a key's text goes into the text, by the rule Qt's own text boxes
// follow (QInputControl::isAcceptableInput). AltGr arrives as Ctrl+Alt with
// the letter as its text, as Qt on Windows delivers it; a character beyond
// the BMP as a surrogate pair; ZWNJ and the other formatting characters
// with Ctrl+Shift, as Windows types them. Ctrl alone or with Shift is left
// to shortcuts.
bool isTypedText(const QKeyEvent& key) {
    const QString text = key.text();
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    // Tested before the modifiers, or the Ctrl+Shift test below would turn these characters away.
    if (c.category() == QChar::Other_Format)
        return true;
    // Exact comparisons, not a test of the Ctrl bit, so that Ctrl+Alt gets through to the test of
    // the character.
    if (key.modifiers() == Qt::ControlModifier ||
        key.modifiers() == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    // Tab and private use characters are named because isPrint() refuses them. Other control
    // characters, such as Escape's, fail all four tests and are not inserted.
    return c.isPrint() || c.category() == QChar::Other_PrivateUse ||
           (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate()) || c == QLatin1Char('\t');
}

// The action's shortcut beside its text, as Qt's own text boxes show it.
QString shortcutText(QKeySequence::StandardKey key) {
    if (QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus))
        return {};
    // QMenu shows what follows a tab in an action's text in its shortcut column.
    return QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
}

}  // namespace
// ---- Keys

void LogColumn::keyPressEvent(QKeyEvent* event) {
    // The first of the three that knows the key ends the search, and typed text comes last, so a
    // key bound to a command is not inserted as well.
    if (runShortcut(*event) || moveCaretByKey(*event) || editByKey(*event))
        return;
    // Passing true marks the edit as typed, which lets edit() join it to the undo step before it.
    if (isTypedText(*event))
        return insertAtCaret(event->text(), true);
    // A key event arrives accepted; ignoring it lets the parent widget have the key.
    event->ignore();
}

// Keys that scroll the view, undo and redo, and go through the clipboard.
bool LogColumn::runShortcut(const QKeyEvent& key) {
    if (isScrollKey(key)) {
        scrollRows(key.key() == Qt::Key_Up ? -1 : 1);
        return true;
    }
    struct Shortcut {
        QKeySequence::StandardKey key;
        // The lambdas below capture nothing, so they convert to plain function pointers and one
        // static table serves all columns.
        void (*run)(LogColumn&);
    };
    static const Shortcut shortcuts[] = {
        {QKeySequence::Undo, [](LogColumn& log) { log.undo(); }},
        {QKeySequence::Redo, [](LogColumn& log) { log.redo(); }},
        {QKeySequence::Copy, [](LogColumn& log) { log.copy(); }},
        {QKeySequence::Cut, [](LogColumn& log) { log.cut(); }},
        {QKeySequence::Paste, [](LogColumn& log) { log.paste(); }},
        {QKeySequence::SelectAll, [](LogColumn& log) { log.selectAll(); }},
    };
    for (const Shortcut& shortcut : shortcuts) {
        if (key.matches(shortcut.key)) {
            shortcut.run(*this);
            return true;
        }
    }
    return false;
}

// Keys that move the caret, each with its twin that selects as it moves.
bool LogColumn::moveCaretByKey(const QKeyEvent& key) {
    struct Move {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        bool vertical;
        // Works out where the caret should go and leaves the moving to the loop below; the page
        // moves also scroll the view on the way.
        Place (*to)(LogColumn&, Place from, bool selecting);
    };
    static const Move moves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, false,
         [](LogColumn& log, Place p, bool selecting) {
             // Without selecting, a selection collapses to its end and the caret goes no further:
             // with columns 2 to 5 selected, Right leaves it at 5, not 6.
             return !selecting && log.hasSelection() ? log.selectionEnd() : log.nextCharacter(p);
         }},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, false,
         [](LogColumn& log, Place p, bool selecting) {
             return !selecting && log.hasSelection() ? log.selectionStart() : log.previousCharacter(p);
         }},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, false,
         [](LogColumn& log, Place p, bool) { return log.nextWord(p); }},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, false,
         [](LogColumn& log, Place p, bool) { return log.previousWord(p); }},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, true,
         [](LogColumn& log, Place p, bool) { return log.rowsAway(p, 1); }},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, true,
         [](LogColumn& log, Place p, bool) { return log.rowsAway(p, -1); }},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, true,
         [](LogColumn& log, Place p, bool) {
             // The view scrolls by as many rows as the caret then moves, so the caret stays at
             // about the same height in it. The page is measured once, so that both use the same
             // number.
             const int page = log.rowsInView();
             log.scrollRows(page);
             return log.rowsAway(p, page);
         }},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, true,
         [](LogColumn& log, Place p, bool) {
             const int page = log.rowsInView();
             log.scrollRows(-page);
             return log.rowsAway(p, -page);
         }},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, false,
         [](LogColumn& log, Place p, bool) { return log.rowStart(p); }},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, false,
         [](LogColumn& log, Place p, bool) { return log.rowEnd(p); }},
        {QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock, false,
         [](LogColumn&, Place p, bool) {
             // A block is a whole log line, however many rows it wraps to, whereas rowStart()
             // stops at the start of the caret's own row.
             return Place{p.line, 0};
         }},
        {QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock, false,
         [](LogColumn& log, Place p, bool) {
             return Place{p.line, log.columnsOf(p.line)};
         }},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, false,
         [](LogColumn&, Place, bool) { return Place{}; }},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, false,
         [](LogColumn& log, Place, bool) { return log.endPlace(); }},
    };
    for (const Move& m : moves) {
        // Also passed to the move and to moveCaret(), where it keeps the anchor in place.
        const bool select = key.matches(m.select);
        if (!select && !key.matches(m.move))
            continue;
        // Up and Down aim at the column the caret came from.
        const std::optional<qreal> x = caretX_;
        moveCaret(m.to(*this, cursor_, select), select);
        // On the first vertical move x is empty, and the column rowsAway() has just measured is
        // kept; later moves put back the one they began with. From 200 pixels, through a row only
        // 50 wide, the caret thus comes back to 200 on the next long row. A sideways move forgets
        // the column, so the next vertical one measures afresh.
        if (m.vertical)
            caretX_ = x ? x : caretX_;
        else
            caretX_.reset();
        // The key counts as used even where the caret had nowhere to go, as at the end of the log,
        // so it is not passed on to the parent.
        return true;
    }
    return false;
}

// Keys that delete, and Return.
bool LogColumn::editByKey(const QKeyEvent& key) {
    const auto is = [&key](QKeySequence::StandardKey standard) { return key.matches(standard); };
    // The test of the bare key takes Backspace with other modifiers too, such as Shift. The word
    // variants are picked out below before the fallback to one code point.
    if (is(QKeySequence::Delete) || is(QKeySequence::Backspace) || key.key() == Qt::Key_Backspace ||
        is(QKeySequence::DeleteEndOfWord) || is(QKeySequence::DeleteStartOfWord)) {
        // With a selection, each of these keys removes just that, the word variants included.
        if (hasSelection()) {
            insertAtCaret({}, false);
            return true;
        }
        // Delete takes what the caret would step over, Backspace a single code point. With an e
        // followed by a combining accent, Delete in front removes both, while Backspace behind
        // removes the accent alone.
        const Place to = is(QKeySequence::Delete)              ? nextCharacter(cursor_)
                         : is(QKeySequence::DeleteEndOfWord)   ? nextWord(cursor_)
                         : is(QKeySequence::DeleteStartOfWord) ? previousWord(cursor_)
                                                               : previousCodePoint(cursor_);
        // The target may lie on either side of the caret, and edit() needs its places in order. At
        // the start or end of the log the two are equal, and edit() returns without adding an undo
        // step.
        edit(std::min(to, cursor_), std::max(to, cursor_), {}, false);
        return true;
    }
    if (is(QKeySequence::InsertParagraphSeparator) || is(QKeySequence::InsertLineSeparator)) {
        // Not marked as typed, so a line break is an undo step of its own and the typing after it
        // begins another.
        insertAtCaret(QStringLiteral("\n"), false);
        return true;
    }
    return false;
}

// ---- The wheel and the mouse

void LogColumn::wheelEvent(QWheelEvent* event) {
    // Fine wheels and touchpads send parts of a notch, 120 units, which add up here. Three events
    // of 50 give 150: one notch is scrolled and 30 stay for the next event. The division rounds
    // towards zero, so turning the other way works alike.
    wheelAngle_ += event->angleDelta().y();
    const int notches = wheelAngle_ / QWheelEvent::DefaultDeltasPerStep;
    wheelAngle_ -= notches * QWheelEvent::DefaultDeltasPerStep;
    // A positive angle means the wheel turned away from the user, which moves the view up, hence
    // the minus.
    scrollRows(-notches * QApplication::wheelScrollLines());
    event->accept();
}

// A press on text being composed is the input method's; one elsewhere asks
// it to commit first, as in a text box.
void LogColumn::mousePressEvent(QMouseEvent* event) {
    if (preeditPositionAt(event->position().toPoint()))
        return;
    if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton)
        commitPreedit();
    // Looked up after the commit, since that can change the text the place is measured in.
    const Place at = placeAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        mouseHeld_ = true;
        // Shift keeps the old anchor and so extends the selection; a plain press puts the anchor
        // here, for a drag to select from.
        moveCaret(at, event->modifiers() & Qt::ShiftModifier);
        caretX_.reset();
    } else if (event->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection()) {
        const QString text = QApplication::clipboard()->text(QClipboard::Selection);
        if (!text.isEmpty()) {
            // Moving the caret drops the old selection first, so the text is inserted at the mouse
            // and replaces nothing. With nothing to paste, caret and selection stay as they were.
            moveCaret(at, false);
            insertAtCaret(text, false);
        }
    }
}

// A drag selects; past the top or the bottom it scrolls a row a move.
void LogColumn::mouseMoveEvent(QMouseEvent* event) {
    // mouseHeld_ is cleared when focus is lost, which ends a drag even if the button is still
    // down.
    if (!mouseHeld_ || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint at = event->position().toPoint();
    if (at.y() < 0)
        scrollRows(-1);
    else if (at.y() >= height())
        scrollRows(1);
    // The place is found after the scrolling, so the selection reaches into the row that has just
    // come into view.
    moveCaret(placeAt(at), true);
}

void LogColumn::mouseReleaseEvent(QMouseEvent* event) {
    // mousePressEvent() leaves a press on composed text alone; the click is handed over here, with
    // its position within that text.
    if (const std::optional<int> inside = preeditPositionAt(event->position().toPoint())) {
        QGuiApplication::inputMethod()->invokeAction(QInputMethod::Click, *inside);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    mouseHeld_ = false;
    // Where the platform has a selection clipboard, as X11 does, this makes the selected text
    // ready for a middle click.
    if (hasSelection() && QApplication::clipboard()->supportsSelection())
        QApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
}

// A double click selects the word under the mouse.
void LogColumn::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends this event in place of the second press, so whatever does not select a word is
    // treated as a press.
    if (event->button() != Qt::LeftButton || lineCount() == 0 ||
        preeditPositionAt(event->position().toPoint()))
        return mousePressEvent(event);
    const Place at = placeAt(event->position().toPoint());
    const auto [start, end] = boundariesAround(lineText(at.line), at.column, QTextBoundaryFinder::Word);
    // The anchor is set directly, before moveCaret() is told to keep it; the caret ends up behind
    // the word.
    anchor_ = {at.line, start};
    moveCaret({at.line, end}, true);
    // A drag that follows extends the selection from the word's start.
    mouseHeld_ = true;
}

// ---- The context menu

QMenu* LogColumn::createStandardContextMenu() {
    // The column owns the menu as its parent; a caller that wants it gone sooner must delete it,
    // as contextMenuEvent() arranges.
    auto* menu = new QMenu(this);
    const auto add = [&](const char* text, QKeySequence::StandardKey key, const char* name, const char* icon,
                         bool enabled, auto slot) {
        // Looked up in the context of Qt's own text control, so Qt's translations supply the
        // labels.
        QString label = QCoreApplication::translate("QWidgetTextControl", text);
        if (key != QKeySequence::UnknownKey)
            label += shortcutText(key);
        QAction* action = menu->addAction(label, this, slot);
        // The state is read once, as the menu is built, so a menu kept for later would not follow
        // the selection or the clipboard.
        action->setEnabled(enabled);
        action->setObjectName(QLatin1String(name));
        if (QIcon::hasThemeIcon(QLatin1String(icon)))
            action->setIcon(QIcon::fromTheme(QLatin1String(icon)));
    };
    // The same condition as in paste(), so the entry is enabled when there is something to insert.
    const bool canPaste = !QApplication::clipboard()->text().isEmpty();
    add("&Undo", QKeySequence::Undo, "edit-undo", "edit-undo", isUndoAvailable(), &LogColumn::undo);
    add("&Redo", QKeySequence::Redo, "edit-redo", "edit-redo", isRedoAvailable(), &LogColumn::redo);
    menu->addSeparator();
    add("Cu&t", QKeySequence::Cut, "edit-cut", "edit-cut", hasSelection(), &LogColumn::cut);
    add("&Copy", QKeySequence::Copy, "edit-copy", "edit-copy", hasSelection(), &LogColumn::copy);
    add("&Paste", QKeySequence::Paste, "edit-paste", "edit-paste", canPaste, &LogColumn::paste);
    add("Delete", QKeySequence::UnknownKey, "edit-delete", "edit-delete", hasSelection(),
        &LogColumn::deleteSelected);
    menu->addSeparator();
    add("Select All", QKeySequence::SelectAll, "select-all", "edit-select-all", lineCount() > 0,
        &LogColumn::selectAll);
    return menu;
}

void LogColumn::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // From the keyboard, the menu opens at the caret.
    const QRect caret = caretRect(cursor_);
    // Without a caret rectangle, the event's own position serves for the keyboard too.
    const QPoint at = event->reason() == QContextMenuEvent::Mouse || caret.isNull()
                          ? event->globalPos()
                          : mapToGlobal(caret.bottomRight());
    menu->popup(at);
}

// ---- Focus

void LogColumn::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    restartBlink();
    update();
}

void LogColumn::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // The caret is hidden as well as stopped, or it could stay drawn if focus went while it was
    // showing.
    blink_.stop();
    caretOn_ = false;
    mouseHeld_ = false;
    // The selection stays, in the colours of a box without focus.
    update();
}
