/*
 * Turns text requests from assistive technology into calls on LogColumn, and the column's own
 * changes into accessibility events. The adapter keeps no copy of the text, caret or selection; it
 * reads them from the widget when asked, in character offsets from the start of the log. Lookups
 * by character, word, sentence or line go through textAtOffset, which its before and after
 * variants call once for the unit at the offset and again for its neighbour. The announce methods
 * run the other way and send nothing unless accessibility is active.
 */
#include "log_accessible.h"

#include <algorithm>

#include "accessibility.h"
#include "log_column.h"

namespace {

// This file also holds what the column tells assistive technology, which
// the rest of the column calls, so that the linker keeps this object and
// with it the factory installed from the program's start.
const AccessibleAs<LogColumn, AccessibleLog> logReadsAsATextBox;

}  // namespace

AccessibleLog::AccessibleLog(LogColumn* log) : QAccessibleWidget(log, QAccessible::EditableText) {}

LogColumn* AccessibleLog::log() const { return static_cast<LogColumn*>(widget()); }

// The casts matter because the result is a void pointer: each interface base sits at its own
// address within the object, and a bare `this` would point the caller at the wrong one.
void* AccessibleLog::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State AccessibleLog::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = true;
    s.multiLine = true;
    s.selectableText = true;
    return s;
}

// Value copies the whole log into one string; the other kinds, such as the name set in the
// column's constructor, come from the base.
QString AccessibleLog::text(QAccessible::Text t) const {
    return t == QAccessible::Value ? log()->toPlainText() : QAccessibleWidget::text(t);
}

// ---- Caret and selection

void AccessibleLog::selection(int index, int* start, int* end) const {
    *start = *end = 0;
    // The anchor lies after the caret when the user selected backwards: anchor 9 and caret 4 are
    // reported as 4 to 9.
    const int a = log()->anchorPosition();
    const int c = log()->cursorPosition();
    if (index == 0 && a != c) {
        *start = std::min(a, c);
        *end = std::max(a, c);
    }
}

int AccessibleLog::selectionCount() const {
    return log()->anchorPosition() != log()->cursorPosition() ? 1 : 0;
}

// The column has a single selection, so adding one replaces what was selected.
void AccessibleLog::addSelection(int start, int end) { setSelection(0, start, end); }

// Collapses the selection onto the caret, which stays where it is.
void AccessibleLog::removeSelection(int index) {
    if (index == 0)
        log()->setSelection(log()->cursorPosition(), log()->cursorPosition());
}

void AccessibleLog::setSelection(int index, int start, int end) {
    if (index == 0)
        log()->setSelection(start, end);
}

int AccessibleLog::cursorPosition() const { return log()->cursorPosition(); }

void AccessibleLog::setCursorPosition(int position) { log()->setSelection(position, position); }

// ---- Text and where it stands

QString AccessibleLog::text(int start, int end) const { return log()->text(start, end); }

int AccessibleLog::characterCount() const { return log()->characterCount(); }

// The column answers in its own coordinates and clients expect the screen's: with the column at
// (100, 200), a character at (4, 4) is reported at (104, 204).
QRect AccessibleLog::characterRect(int offset) const {
    const QRect r = log()->characterRect(offset);
    return r.isNull() ? r : r.translated(log()->mapToGlobal(QPoint(0, 0)));
}

int AccessibleLog::offsetAtPoint(const QPoint& point) const {
    return log()->offsetAt(log()->mapFromGlobal(point));
}

void AccessibleLog::scrollToSubstring(int start, int) { log()->scrollToOffset(start); }

QString AccessibleLog::attributes(int offset, int* start, int* end) const {
    // The whole log is one run without attributes, so an offset from 0 up to and including the
    // count gets the full range, and one outside it gets -1 for both ends.
    const int count = characterCount();
    *start = offset < 0 || offset > count ? -1 : 0;
    *end = offset < 0 || offset > count ? -1 : count;
    return {};
}

// Worked out on the line around the offset rather than on the whole log,
// which may hold many thousands of lines.
QString AccessibleLog::textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                                    int* end) const {
    *start = *end = -1;
    const int count = characterCount();
    // -1 stands for the end of the text. This has to come before the range check, which would
    // reject it.
    if (offset == -1)
        offset = count;
    if (offset < 0 || offset > count || count == 0)
        return {};
    if (type == QAccessible::NoBoundary) {
        *start = 0;
        *end = count;
        return text(0, count);
    }
    // No character starts at the very end, though a line lookup there still finds the last line.
    if (offset == count && type == QAccessible::CharBoundary)
        return {};
    // The line holding the offset, with its line end.
    const int lineStart = lineStartOf(offset);
    const int lineEnd = lineEndOf(offset);
    const bool lastLine = lineEnd >= count;
    // lineEnd is the offset of the '\n' itself, so one more takes it in. In "ab\ncd", offset 1
    // gives "ab\n" as 0 to 3, and offset 4 gives "cd" as 3 to 5, where there is no line end to
    // add.
    const QString line = text(lineStart, lastLine ? lineEnd : lineEnd + 1);
    if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary) {
        *start = lineStart;
        *end = lineStart + int(line.size());
        return line;
    }
    const auto kind = type == QAccessible::CharBoundary   ? QTextBoundaryFinder::Grapheme
                      : type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                          : QTextBoundaryFinder::Sentence;
    // The finder sees only this line, so the offset goes in relative to it and the results are
    // shifted back; no unit spans two lines.
    const auto [from, to] = boundariesAround(line, offset - lineStart, kind);
    *start = lineStart + from;
    *end = lineStart + to;
    return line.mid(from, to - from);
}

QString AccessibleLog::textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                                        int* end) const {
    int s = 0, e = 0;
    textAtOffset(offset, type, &s, &e);
    *start = *end = -1;
    // 0 means the first unit and -1 that none was found. Otherwise s - 1 falls in the unit before:
    // from offset 4 of "ab\ncd", the line starts at 3, and offset 2 finds "ab\n".
    if (s <= 0)
        return {};
    return textAtOffset(s - 1, type, start, end);
}

QString AccessibleLog::textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                                       int* end) const {
    int s = 0, e = 0;
    textAtOffset(offset, type, &s, &e);
    *start = *end = -1;
    // The end is exclusive, so e is already the first offset of the next unit, unless the text
    // stops there.
    if (e < 0 || e >= characterCount())
        return {};
    return textAtOffset(e, type, start, end);
}

int AccessibleLog::lineStartOf(int offset) const {
    for (int probe = offset; probe > 0; --probe)
        if (text(probe - 1, probe) == QLatin1String("\n"))
            return probe;
    return 0;
}

// An offset standing on a '\n' is its own line's end.
int AccessibleLog::lineEndOf(int offset) const {
    const int count = characterCount();
    for (int probe = offset; probe < count; ++probe)
        if (text(probe, probe + 1) == QLatin1String("\n"))
            return probe;
    return count;
}

// ---- Edits, as the user's own

void AccessibleLog::deleteText(int start, int end) { log()->replace(start, end, {}); }

void AccessibleLog::insertText(int offset, const QString& text) { log()->replace(offset, offset, text); }

void AccessibleLog::replaceText(int start, int end, const QString& text) { log()->replace(start, end, text); }

// ---- What the column tells assistive technology

void LogColumn::announceCaret() {
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent moved(this, cursorPosition());
        QAccessible::updateAccessibility(&moved);
    }
}

void LogColumn::announceSelection() {
    if (QAccessible::isActive()) {
        QAccessibleTextSelectionEvent selected(this, offsetOf(selectionStart()), offsetOf(selectionEnd()));
        // The range above is in text order and can't tell which end the caret is at, so it is
        // given separately.
        selected.setCursorPosition(cursorPosition());
        QAccessible::updateAccessibility(&selected);
    }
}

// A replacement goes out as two events at the same start, removal first, so a client following
// them in order arrives at the new text. An empty half is left out.
void LogColumn::announceEdit(int start, const QString& removed, const QString& inserted) {
    if (!QAccessible::isActive())
        return;
    if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent gone(this, start, removed);
        QAccessible::updateAccessibility(&gone);
    }
    if (!inserted.isEmpty()) {
        QAccessibleTextInsertEvent added(this, start, inserted);
        QAccessible::updateAccessibility(&added);
    }
}
