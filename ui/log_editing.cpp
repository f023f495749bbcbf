// The log column's text box behaviour: the caret and the selection as the
// user moves them, and the user's edits of the store, with their undo.
#include <QApplication>
#include <QClipboard>
#include <QTextLayout>
#include <algorithm>

#include "log_column.h"

namespace {

// Text from elsewhere, with its line ends as the log's.
QString withNewlines(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

int newlines(const QString& text) { return int(text.count(QLatin1Char('\n'))); }

// The end of the text an edit left behind.
LogPlace endOf(LogPlace at, const QString& text) {
    const int n = newlines(text);
    return n == 0 ? LogPlace{at.line, at.column + int(text.size())}
                  : LogPlace{at.line + n, int(text.size() - text.lastIndexOf(QLatin1Char('\n')) - 1)};
}

}  // namespace

// ---- The caret and the selection

int LogColumn::cursorPosition() const { return offsetOf(cursor_); }

int LogColumn::anchorPosition() const { return offsetOf(anchor_); }

QString LogColumn::selectedText() const { return textBetween(selectionStart(), selectionEnd()); }

void LogColumn::setSelection(int anchor, int position) {
    const Place a = placeAt(anchor);
    const Place c = placeAt(position);
    anchor_ = a;
    moveCaret(c, true);
}

void LogColumn::moveCaret(Place to, bool keepAnchor) {
    const Place oldCursor = cursor_;
    const bool hadSelection = hasSelection();
    cursor_ = to;
    if (!keepAnchor)
        anchor_ = to;
    ensureVisible(cursor_);
    restartBlink();
    if (hadSelection || hasSelection()) {
        update();
        announceSelection();
    } else {
        updateCaret(oldCursor);
        updateCaret(cursor_);
    }
    if (cursor_ != oldCursor)
        announceCaret();
    updateMicroFocus();
}

LogColumn::Place LogColumn::nextCharacter(Place from) const {
    if (from.column < columnsOf(from.line))
        return {from.line, layoutOf(from.line).nextCursorPosition(from.column)};
    return from.line + 1 < lineCount() ? Place{from.line + 1, 0} : from;
}

LogColumn::Place LogColumn::previousCharacter(Place from) const {
    if (from.column > 0)
        return {from.line, layoutOf(from.line).previousCursorPosition(from.column)};
    return from.line > 0 ? Place{from.line - 1, columnsOf(from.line - 1)} : from;
}

// Backspace takes one code point, so that an accent typed onto a letter goes
// on its own.
LogColumn::Place LogColumn::previousCodePoint(Place from) const {
    if (from.column == 0)
        return previousCharacter(from);
    const QString line = lineText(from.line);
    const bool pair = from.column >= 2 && line.at(from.column - 1).isLowSurrogate() &&
                      line.at(from.column - 2).isHighSurrogate();
    return {from.line, from.column - (pair ? 2 : 1)};
}

LogColumn::Place LogColumn::nextWord(Place from) const {
    if (from.column < columnsOf(from.line))
        return {from.line, layoutOf(from.line).nextCursorPosition(from.column, QTextLayout::SkipWords)};
    return nextCharacter(from);
}

LogColumn::Place LogColumn::previousWord(Place from) const {
    if (from.column > 0)
        return {from.line, layoutOf(from.line).previousCursorPosition(from.column, QTextLayout::SkipWords)};
    return previousCharacter(from);
}

// The place `rows` rows up or down, as near the caret's column as the row
// allows; past the first or last row, the start or the end.
LogColumn::Place LogColumn::rowsAway(Place from, int rows) {
    if (lineCount() == 0)
        return {};
    const Position row = rowOf(from);
    if (!caretX_) {
        const QTextLine line = layoutOf(from.line).lineAt(row.row);
        caretX_ = line.isValid() ? line.cursorToX(from.column) : 0;
    }
    const qreal x = *caretX_;
    Position target = rows < 0 ? backward(row, -rows) : forward(row, rows);
    if (rows < 0 && rowsBetween(target, row) < -rows && target == Position{})
        return {};
    if (target.line >= lineCount())
        return endPlace();
    const QTextLine line = layoutOf(target.line).lineAt(target.row);
    return {target.line, line.isValid() ? line.xToCursor(x) : 0};
}

LogColumn::Place LogColumn::rowStart(Place from) const {
    if (from.line >= lineCount())
        return from;
    const QTextLine row = layoutOf(from.line).lineAt(rowOf(from).row);
    return {from.line, row.isValid() ? row.textStart() : 0};
}

// The end of a wrapped row is before the space it broke at.
LogColumn::Place LogColumn::rowEnd(Place from) const {
    if (from.line >= lineCount())
        return from;
    const QTextLayout& layout = layoutOf(from.line);
    const QTextLine row = layout.lineAt(rowOf(from).row);
    if (!row.isValid() || row.lineNumber() == layout.lineCount() - 1)
        return {from.line, columnsOf(from.line)};
    int end = row.textStart() + row.textLength();
    if (end > row.textStart() && layout.text().at(end - 1).isSpace())
        --end;
    return {from.line, end};
}

// ---- Editing

// The end of the text an edit left behind.
// Replaces the text between two places by `text` and tells where it ends.
LogColumn::Place LogColumn::splice(Place from, Place to, const QString& text) {
    const QStringList lines =
        (lineText(from.line).left(from.column) + text + lineText(to.line).mid(to.column))
            .split(QLatin1Char('\n'));
    const int first = from.line;
    const int last = lineCount() == 0 ? -1 : to.line;
    if (!store_.replaceLines(first, last, lines))
        return from;
    rows_.erase(rows_.begin() + first, rows_.begin() + (last + 1));
    rows_.insert(rows_.begin() + first, lines.size(), 0);
    // A log emptied by hand is an empty log, with no line in it.
    if (lineCount() == 0)
        rows_.clear();
    forgetLayout();
    // The view keeps its first line where it can.
    const int added = int(lines.size()) - (last - first + 1);
    if (top_.line > last)
        top_.line += added;
    else if (top_.line > first)
        top_ = {first, 0};
    top_.line = std::clamp(top_.line, 0, std::max(0, lineCount() - 1));
    top_.row = lineCount() == 0 ? 0 : std::min(top_.row, rowsOf(top_.line) - 1);
    top_ = std::min(top_, newestInView());
    if (following_)
        top_ = newestInView();
    return endOf(from, text);
}

void LogColumn::edit(Place from, Place to, QString text, bool typed) {
    text = withNewlines(std::move(text));
    const QString removed = textBetween(from, to);
    if (removed.isEmpty() && text.isEmpty())
        return;
    const int start = offsetOf(from);
    // Text still being composed goes on at the caret; its line is counted
    // again without it.
    if (!preedit_.isEmpty() && preeditAt_.line < lineCount())
        rows_[static_cast<size_t>(preeditAt_.line)] = 0;
    const Place end = splice(from, to, text);
    if (!preedit_.isEmpty())
        preeditAt_ = end;
    // Typing runs on as one step to undo, as in any text box.
    Edit* last = undo_.empty() ? nullptr : &undo_.back();
    if (typed && removed.isEmpty() && !text.contains(QLatin1Char('\n')) && last && last->typed &&
        last->at.line == from.line && last->removed.isEmpty() &&
        last->at.column + last->inserted.size() == from.column)
        last->inserted += text;
    else
        undo_.push_back({from, removed, text, typed});
    redo_.clear();
    caretX_.reset();
    cursor_ = anchor_ = end;
    ensureVisible(cursor_);
    restartBlink();
    update();
    announceEdit(start, removed, text);
    updateMicroFocus();
}

void LogColumn::insertAtCaret(const QString& text, bool typed) {
    edit(selectionStart(), selectionEnd(), text, typed);
}

void LogColumn::replace(int start, int end, const QString& text) {
    const Place from = placeAt(std::min(start, end));
    const Place to = placeAt(std::max(start, end));
    edit(from, to, text, false);
}

void LogColumn::undo() { travel(undo_, redo_, true); }

void LogColumn::redo() { travel(redo_, undo_, false); }

// Takes the last step of one history, undone or done again, onto the other.
void LogColumn::travel(std::vector<Edit>& from, std::vector<Edit>& to, bool back) {
    if (from.empty())
        return;
    Edit step = std::move(from.back());
    from.pop_back();
    step.typed = false;
    const QString& now = back ? step.inserted : step.removed;
    const QString& then = back ? step.removed : step.inserted;
    // edit() would file this as a new step and forget what could be redone.
    std::vector<Edit> undo = std::move(undo_);
    std::vector<Edit> redo = std::move(redo_);
    edit(step.at, endOf(step.at, now), then, false);
    undo_ = std::move(undo);
    redo_ = std::move(redo);
    to.push_back(std::move(step));
}

void LogColumn::copy() const {
    if (hasSelection())
        QApplication::clipboard()->setText(selectedText());
}

void LogColumn::cut() {
    if (!hasSelection())
        return;
    copy();
    insertAtCaret({}, false);
}

void LogColumn::paste() {
    const QString text = QApplication::clipboard()->text();
    if (!text.isEmpty())
        insertAtCaret(text, false);
}

void LogColumn::deleteSelected() {
    if (hasSelection())
        insertAtCaret({}, false);
}

void LogColumn::selectAll() {
    anchor_ = {};
    cursor_ = endPlace();
    restartBlink();
    update();
    announceSelection();
    updateMicroFocus();
}
