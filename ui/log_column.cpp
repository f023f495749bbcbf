// The log column as the clock writes it: its lines added and cleared, the
// rows they wrap to, scrolling, and where each place of the text stands in
// the view.
#include "log_column.h"

#include <QFontMetricsF>
#include <QScopeGuard>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// ---- The clock's writes

LogColumn::LogColumn(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setInputMethodHints(Qt::ImhMultiLine);
    // Opaque, so that a step's scroll is one blit of the rows in view.
    setAutoFillBackground(true);
    setCursor(Qt::IBeamCursor);
    // What a screen reader calls the column, beside its accessible text (log_accessible.cpp).
    setAccessibleName(QString::fromUtf8("Dziennik: lata wstecz i wiek radiowęglowy"));
    option_.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    rowHeight_ = std::max(1, static_cast<int>(std::ceil(QFontMetricsF(font()).height())));
}

LogColumn::~LogColumn() = default;

const LogGlyphs& LogColumn::glyphs() const {
    if (!glyphs_)
        glyphs_.emplace(font(), option_);
    return *glyphs_;
}

QString LogColumn::toPlainText() const { return text(0, characterCount()); }

void LogColumn::appendLine(std::string_view line) {
    // Offsets are 32 bits, four bytes a line; a log of 4 GiB, well over a
    // year of steps, starts afresh rather than overflow them.
    if (!store_.fits(line.size()))
        clear();
    // A bare caret at the end stays at the end, as in any text box; one
    // inside the text, or a selection, stays where the user put it.
    const Place end = endPlace();
    const bool caretAtEnd = !hasSelection() && cursor_ == end;
    store_.append(line);
    rows_.push_back(0);
    if (caretAtEnd)
        cursor_ = anchor_ = endPlace();
    // Text being composed at the end goes on at the end, beside the caret.
    if (caretAtEnd && !preedit_.isEmpty() && preeditAt_ == end)
        setPreedit(cursor_, preedit_);
    // An input method hears where the caret is once the view has moved.
    const Position oldTop = top_;
    const auto tell = qScopeGuard([&] {
        if (caretAtEnd)
            updateMicroFocus();
        else if (top_ != oldTop)
            caretScrolled();
    });
    // While the user holds a selection or a mouse button, the view stays.
    if (!following_ || hasSelection() || mouseHeld_) {
        following_ = false;
        // Below the view; at most its lowest, partly shown row can change.
        update(QRect(0, firstRowY() + rowsInView() * rowHeight_, width(), height()));
        return;
    }
    const Position newest{lineCount() - 1, 0};
    const Position top = newestInView();
    const int shift = rowsBetween(top_, top);
    const bool marginGone = top_ == Position{} && top != Position{};
    top_ = top;
    const QRect rows(0, firstRowY(), width(), rowsInView() * rowHeight_);
    if (shift >= rowsInView() || marginGone) {
        update();
        return;
    }
    // The rows in view move up by the new line's rows, in one blit; only the
    // new line is painted, and the caret's old place if it moved with it.
    if (shift > 0)
        scroll(0, -shift * rowHeight_, rows);
    const int y = firstRowY() + (top_ <= newest ? rowsBetween(top_, newest) : -top_.row) * rowHeight_;
    update(QRect(0, y, width(), rowsOf(newest.line) * rowHeight_) & rows);
    if (caretAtEnd && caretShown() && end.line < newest.line)
        update(caretRect(end) & rows);
}

void LogColumn::clear() {
    resetStore();
    update();
#if defined(__GLIBC__)
    // The buttons can let the log grow far past a cycle's lines; once it is
    // emptied, hand the pages it held back instead of keeping the program's
    // footprint at its largest for the rest of the run.
    malloc_trim(0);
#endif
}

// The user's caret, selection and edits go with the text they were in.
void LogColumn::resetStore() {
    store_.clear();
    std::vector<std::uint8_t>().swap(rows_);
    forgetLayout();
    top_ = {};
    following_ = true;
    cursor_ = anchor_ = {};
    // Text still being composed goes on at the caret.
    preeditAt_ = {};
    caretX_.reset();
    std::vector<Edit>().swap(undo_);
    std::vector<Edit>().swap(redo_);
}

void LogColumn::layOut(QTextLayout& layout, int line) const {
    layout.setText(lineText(line));
    if (composing(line)) {
        layout.setPreeditArea(preeditAt_.column, preedit_);
        layout.setFormats(preeditFormats_);
    }
    layout.setFont(font());
    layout.setTextOption(option_);
    layout.beginLayout();
    // Rows a whole row height apart, as the view places them, inside the
    // margin as a text box places them.
    int y = 0;
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine(), y += rowHeight_) {
        row.setLineWidth(rowWidth());
        row.setPosition(QPointF(kMargin, y));
    }
    layout.endLayout();
}

const QTextLayout& LogColumn::layoutOf(int line) const {
    if (!laidOut_ || laidOutLine_ != line) {
        laidOut_ = std::make_unique<QTextLayout>();
        layOut(*laidOut_, line);
        laidOutLine_ = line;
    }
    return *laidOut_;
}

void LogColumn::forgetLayout() const {
    laidOut_.reset();
    laidOutLine_ = -1;
}

int LogColumn::rowsOf(int line) const {
    std::uint8_t& known = rows_[static_cast<size_t>(line)];
    if (known != 0)
        return known;
    if (!composing(line) && glyphs().covers(lineBytes(line), rowWidth()))
        return known = 1;
    const int rows = std::max(1, layoutOf(line).lineCount());
    if (rows <= std::numeric_limits<std::uint8_t>::max())
        known = static_cast<std::uint8_t>(rows);
    return rows;
}

// From one position to a later one.
int LogColumn::rowsBetween(Position from, Position to) const {
    int rows = 0;
    while (from.line < to.line) {
        rows += rowsOf(from.line) - from.row;
        from = {from.line + 1, 0};
    }
    return rows + to.row - from.row;
}

LogColumn::Position LogColumn::forward(Position from, int rows) const {
    while (rows > 0 && from.line < lineCount()) {
        const int left = rowsOf(from.line) - from.row;
        if (rows < left)
            return {from.line, from.row + rows};
        rows -= left;
        from = {from.line + 1, 0};
    }
    return from;
}

LogColumn::Position LogColumn::backward(Position from, int rows) const {
    while (rows > 0) {
        if (from.row == 0) {
            if (from.line == 0)
                break;
            from = {from.line - 1, rowsOf(from.line - 1)};
        }
        const int back = std::min(rows, from.row);
        from.row -= back;
        rows -= back;
    }
    if (from.line < lineCount() && from.row == rowsOf(from.line))
        from = {from.line + 1, 0};
    return from;
}

int LogColumn::rowWidth() const { return width() - 2 * kMargin; }

int LogColumn::rowsInView() const { return std::max(1, (height() - kMargin) / rowHeight_); }

int LogColumn::firstRowY() const { return top_ == Position{} ? kMargin : 0; }

// The top of the view when its last row is the newest line's last.
LogColumn::Position LogColumn::newestInView() const { return backward({lineCount(), 0}, rowsInView()); }

int LogColumn::firstLineInView() const { return lineCount() == 0 ? -1 : top_.line; }

int LogColumn::lastLineInView() const {
    return std::min(forward(top_, rowsInView() - 1).line, lineCount() - 1);
}

bool LogColumn::followsNewest() const { return following_; }

void LogColumn::scrollRows(int rows) { scrollTo(rows < 0 ? backward(top_, -rows) : forward(top_, rows)); }

// Scrolled back, the view stays where the user put it; at the bottom it
// follows the newest line again.
void LogColumn::scrollTo(Position top) {
    const Position newest = newestInView();
    top = std::min(top, newest);
    following_ = top == newest;
    if (top != top_) {
        top_ = top;
        update();
        caretScrolled();
    }
}

// ---- Offsets and where each place stands

int LogColumn::characterCount() const { return store_.characterCount(); }

QString LogColumn::text(int start, int end) const { return store_.text(start, end); }

// The row holding a place: where a wrapped line breaks, the later row.
LogColumn::Position LogColumn::rowOf(Place place) const {
    if (place.line >= lineCount() || rowsOf(place.line) == 1)
        return {place.line, 0};
    const QTextLine row = layoutOf(place.line).lineForTextPosition(layoutColumn(place));
    return {place.line, row.isValid() ? row.lineNumber() : 0};
}

// The top of a line in the view's coordinates, for lines from the first in
// view to the one below the last.
std::optional<int> LogColumn::lineTop(int line) const {
    if (lineCount() == 0)
        return firstRowY();
    if (line < top_.line || line > lastLineInView() + 1)
        return std::nullopt;
    return firstRowY() + rowsBetween(top_, {line, 0}) * rowHeight_;
}

QRect LogColumn::caretRect(Place place) const {
    const std::optional<int> top = lineTop(place.line);
    if (!top)
        return {};
    qreal x = kMargin;
    int row = 0;
    if (place.line < lineCount()) {
        const QTextLayout& layout = layoutOf(place.line);
        const int column = layoutColumn(place);
        const QTextLine line = layout.lineForTextPosition(column);
        if (line.isValid()) {
            x = line.cursorToX(column);
            row = line.lineNumber();
        }
    }
    const int left = int(std::floor(x));
    return QRect(left - 1, *top + row * rowHeight_, 3, rowHeight_);
}

QRect LogColumn::characterRect(int offset) const {
    const Place place = placeAt(offset);
    const Position row = rowOf(place);
    // Worked out from the view's top, above or below it.
    const int rows = row >= top_ ? rowsBetween(top_, row) : -rowsBetween(row, top_);
    qreal x = kMargin, width = 0;
    if (place.line < lineCount()) {
        const QTextLayout& layout = layoutOf(place.line);
        const int column = layoutColumn(place);
        const QTextLine line = layout.lineForTextPosition(column);
        if (line.isValid()) {
            x = line.cursorToX(column);
            const int next = layout.nextCursorPosition(column);
            width = next > column ? line.cursorToX(next) - x : 0;
        }
    }
    return QRectF(x, firstRowY() + rows * rowHeight_, width, rowHeight_).toAlignedRect();
}

LogColumn::Position LogColumn::rowAt(QPoint point) const {
    return point.y() < firstRowY() ? top_ : forward(top_, (point.y() - firstRowY()) / rowHeight_);
}

LogColumn::Place LogColumn::placeAt(QPoint point) const {
    if (lineCount() == 0)
        return {};
    const Position at = rowAt(point);
    if (at.line >= lineCount())
        return endPlace();
    const QTextLine row = layoutOf(at.line).lineAt(at.row);
    return placeInLine(at.line, row.isValid() ? row.xToCursor(point.x()) : 0);
}

int LogColumn::offsetAt(QPoint point) const { return offsetOf(placeAt(point)); }

void LogColumn::scrollToOffset(int offset) { ensureVisible(placeAt(offset)); }

void LogColumn::ensureVisible(Place place) {
    const Position row = rowOf(place);
    if (row < top_)
        scrollTo(row);
    else if (rowsBetween(top_, row) >= rowsInView())
        scrollTo(backward(forward(row, 1), rowsInView()));
}

// ---- Changes of font and size

void LogColumn::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        rowHeight_ = std::max(1, static_cast<int>(std::ceil(QFontMetricsF(font()).height())));
        glyphs_.reset();
        std::fill(rows_.begin(), rows_.end(), 0);
        forgetLayout();
        scrollTo(following_ ? newestInView() : top_);
        update();
        updateMicroFocus();
    }
}

void LogColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    std::fill(rows_.begin(), rows_.end(), 0);
    forgetLayout();
    scrollTo(following_ ? newestInView() : top_);
    updateMicroFocus();
}
