// The log column and input methods, met as a QPlainTextEdit meets them: text
// being composed shows in its line's layout, in the formats the input method
// gives it and with its cursor where the input method puts it; the input
// method learns where the caret is after every move, edit and scroll, and is
// asked to commit what it composes when the user clicks elsewhere.
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QTextCharFormat>
#include <algorithm>

#include "log_column.h"

namespace {

// The formats an input method gives the text it composes, placed in the
// line's layout, and the stretches between them in the line's own, as a text
// box fills them in.
QList<QTextLayout::FormatRange> preeditFormats(const QInputMethodEvent& event, int at) {
    QList<QTextLayout::FormatRange> given;
    for (const QInputMethodEvent::Attribute& a : event.attributes()) {
        if (a.type != QInputMethodEvent::TextFormat)
            continue;
        const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
        if (!format.isValid())
            continue;
        const auto after =
            std::upper_bound(given.begin(), given.end(), at + a.start,
                             [](int start, const QTextLayout::FormatRange& r) { return start < r.start; });
        given.insert(after, {at + a.start, a.length, format});
    }
    QList<QTextLayout::FormatRange> formats;
    int start = at;
    for (const QTextLayout::FormatRange& range : given) {
        if (range.start > start)
            formats.append({start, range.start - start, QTextCharFormat()});
        formats.append(range);
        start = range.start + range.length;
    }
    const int end = at + int(event.preeditString().size());
    if (start < end)
        formats.append({start, end - start, QTextCharFormat()});
    return formats;
}

}  // namespace

void LogColumn::inputMethodEvent(QInputMethodEvent* event) {
    const QString& preedit = event->preeditString();
    const bool committing = !event->commitString().isEmpty() || event->replacementLength() > 0;
    if (committing) {
        Place from = selectionStart();
        Place to = selectionEnd();
        if (!hasSelection()) {
            const int columns = columnsOf(cursor_.line);
            const int column = std::clamp(cursor_.column + event->replacementStart(), 0, columns);
            from = {cursor_.line, column};
            to = {cursor_.line, std::clamp(column + event->replacementLength(), column, columns)};
        }
        edit(from, to, event->commitString(), true);
    } else if (preedit != preedit_ && hasSelection()) {
        // What is composed takes the selection's place, as in a text box.
        edit(selectionStart(), selectionEnd(), {}, false);
    }
    // The input method selects within the caret's line.
    for (const QInputMethodEvent::Attribute& a : event->attributes()) {
        if (a.type == QInputMethodEvent::Selection) {
            const int columns = columnsOf(cursor_.line);
            anchor_ = {cursor_.line, std::clamp(a.start, 0, columns)};
            moveCaret({cursor_.line, std::clamp(a.start + a.length, 0, columns)}, true);
        }
    }
    // Text newly composed stands at the caret; what only changes its look or
    // cursor stays where it is.
    const Place at = committing || preedit != preedit_ ? cursor_ : preeditAt_;
    preeditCursor_ = int(preedit.size());
    preeditHidesCaret_ = false;
    for (const QInputMethodEvent::Attribute& a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            preeditCursor_ = a.start;
            preeditHidesCaret_ = a.length == 0;
        }
    }
    preeditFormats_ = preeditFormats(*event, at.column);
    setPreedit(at, preedit);
    event->accept();
    if (!preedit.isEmpty() || !event->commitString().isEmpty() || !event->attributes().isEmpty()) {
        ensureVisible(cursor_);
        updateMicroFocus();
    }
}

// The composed text stands in its line's layout, which is laid out and
// counted again wherever it was and is.
void LogColumn::setPreedit(Place at, const QString& text) {
    for (const int line : {preeditAt_.line, at.line})
        if (line < lineCount())
            rows_[static_cast<size_t>(line)] = 0;
    preeditAt_ = at;
    preedit_ = text;
    if (text.isEmpty()) {
        preeditCursor_ = 0;
        preeditFormats_.clear();
        preeditHidesCaret_ = false;
    }
    forgetLayout();
    update();
}

void LogColumn::commitPreedit() {
    if (preedit_.isEmpty())
        return;
    QGuiApplication::inputMethod()->commit();
    if (!preedit_.isEmpty())
        setPreedit(preeditAt_, {});
}

int LogColumn::layoutColumn(Place place) const {
    if (!composing(place.line) || place.column < preeditAt_.column)
        return place.column;
    return place.column + (place.column == preeditAt_.column ? preeditCursor_ : int(preedit_.size()));
}

LogColumn::Place LogColumn::placeInLine(int line, int layoutColumn) const {
    if (!composing(line) || layoutColumn <= preeditAt_.column)
        return {line, layoutColumn};
    return {line, std::max(preeditAt_.column, layoutColumn - int(preedit_.size()))};
}

std::optional<int> LogColumn::preeditPositionAt(QPoint point) const {
    if (preedit_.isEmpty() || lineCount() == 0)
        return std::nullopt;
    const Position at = rowAt(point);
    if (at.line != preeditAt_.line)
        return std::nullopt;
    const QTextLine row = layoutOf(at.line).lineAt(at.row);
    const int inside = row.isValid() ? row.xToCursor(point.x()) - preeditAt_.column : -1;
    if (inside < 0 || inside > preedit_.size())
        return std::nullopt;
    return inside;
}

// As a text box gives it: the caret's left edge one pixel wide, as tall as
// the row's text, wherever it is, in view or not.
QRectF LogColumn::inputRectangle(Place place) const {
    if (lineCount() == 0)
        return QRectF(kMargin, firstRowY(), 1, QFontMetricsF(font()).height());
    const Position row = rowOf(place);
    const int rows = row >= top_ ? rowsBetween(top_, row) : -rowsBetween(row, top_);
    const int column = layoutColumn(place);
    const QTextLine line = layoutOf(place.line).lineForTextPosition(column);
    if (!line.isValid())
        return {};
    return QRectF(line.cursorToX(column), firstRowY() + rows * rowHeight_, 1, line.height());
}

void LogColumn::caretScrolled() {
    if (QGuiApplication::focusObject() == this)
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImAnchorRectangle);
}

QVariant LogColumn::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImEnabled: return isEnabled();
        case Qt::ImReadOnly: return false;
        case Qt::ImCursorRectangle: return inputRectangle(cursor_);
        case Qt::ImAnchorRectangle: return inputRectangle(anchor_);
        case Qt::ImFont: return font();
        case Qt::ImCursorPosition: return cursor_.column;
        case Qt::ImAnchorPosition: return offsetOf(anchor_) - offsetOf({cursor_.line, 0});
        case Qt::ImAbsolutePosition: return cursorPosition();
        case Qt::ImSurroundingText: return lineText(cursor_.line);
        case Qt::ImCurrentSelection:
            return selectedText().replace(QLatin1Char('\n'), QChar::ParagraphSeparator);
        case Qt::ImMaximumTextLength: return {};
        case Qt::ImTextBeforeCursor: {
            // Whole lines before the caret's, as many as make 1,024
            // characters, as a text box gives them.
            int first = cursor_.line;
            for (int length = cursor_.column; length < 1024 && first > 0; length += columnsOf(first) + 1)
                --first;
            return textBetween({first, 0}, cursor_);
        }
        case Qt::ImTextAfterCursor: {
            QString after = lineText(cursor_.line).mid(cursor_.column);
            for (int line = cursor_.line + 1; after.size() < 1024 && line < lineCount(); ++line)
                after += QLatin1Char('\n') + lineText(line);
            return after;
        }
        default: return QWidget::inputMethodQuery(query);
    }
}
