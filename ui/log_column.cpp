#include "log_column.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QIcon>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOption>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "accessibility.h"

namespace {

// The text box's own document margin, so that the text stands where a
// QPlainTextEdit shows it: at the sides, and above the first line until it
// scrolls away.
constexpr int kMargin = 4;

bool isAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Text from elsewhere, with its line ends as the log's.
QString withNewlines(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

int newlines(const QString& text) { return int(text.count(QLatin1Char('\n'))); }

// The boundaries around `offset` in `text`, as Qt's text interface finds
// them for characters, words and sentences.
std::pair<int, int> boundariesAt(const QString& text, int offset, QTextBoundaryFinder::BoundaryType type) {
    QTextBoundaryFinder boundary(type, text);
    boundary.setPosition(offset);
    do {
        if (boundary.boundaryReasons() & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem))
            break;
    } while (boundary.toPreviousBoundary() > 0);
    const int start = int(std::max<qsizetype>(boundary.position(), 0));
    while (boundary.toNextBoundary() < text.size()) {
        if (boundary.boundaryReasons() & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem))
            break;
    }
    const int end = boundary.position() < 0 ? int(text.size()) : int(boundary.position());
    return {start, end};
}

// To a screen reader the column is the log's text box: its text, caret and
// selection come from the compact store, and edits go through the column as
// the user's own.
class AccessibleLog : public QAccessibleWidget,
                      public QAccessibleTextInterface,
                      public QAccessibleEditableTextInterface {
public:
    explicit AccessibleLog(LogColumn* log) : QAccessibleWidget(log, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Value ? log()->toPlainText() : QAccessibleWidget::text(t);
    }

    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        const int a = log()->anchorPosition();
        const int c = log()->cursorPosition();
        if (index == 0 && a != c) {
            *start = std::min(a, c);
            *end = std::max(a, c);
        }
    }
    int selectionCount() const override { return log()->anchorPosition() != log()->cursorPosition() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0)
            log()->setSelection(log()->cursorPosition(), log()->cursorPosition());
    }
    void setSelection(int index, int start, int end) override {
        if (index == 0)
            log()->setSelection(start, end);
    }
    int cursorPosition() const override { return log()->cursorPosition(); }
    void setCursorPosition(int position) override { log()->setSelection(position, position); }
    QString text(int start, int end) const override { return log()->text(start, end); }
    int characterCount() const override { return log()->characterCount(); }
    QRect characterRect(int offset) const override {
        const QRect r = log()->characterRect(offset);
        return r.isNull() ? r : r.translated(log()->mapToGlobal(QPoint(0, 0)));
    }
    int offsetAtPoint(const QPoint& point) const override {
        return log()->offsetAt(log()->mapFromGlobal(point));
    }
    void scrollToSubstring(int start, int) override { log()->scrollToOffset(start); }
    QString attributes(int offset, int* start, int* end) const override {
        const int count = characterCount();
        *start = offset < 0 || offset > count ? -1 : 0;
        *end = offset < 0 || offset > count ? -1 : count;
        return {};
    }

    // Worked out on the line around the offset rather than on the whole log,
    // which may hold many thousands of lines.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                         int* end) const override {
        *start = *end = -1;
        const int count = characterCount();
        if (offset == -1)
            offset = count;
        if (offset < 0 || offset > count || count == 0)
            return {};
        if (type == QAccessible::NoBoundary) {
            *start = 0;
            *end = count;
            return text(0, count);
        }
        if (offset == count && type == QAccessible::CharBoundary)
            return {};
        // The line holding the offset, with its line end.
        const int lineStart = lineStartOf(offset);
        const int lineEnd = lineEndOf(offset);
        const bool lastLine = lineEnd >= count;
        const QString line = text(lineStart, lastLine ? lineEnd : lineEnd + 1);
        if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary) {
            *start = lineStart;
            *end = lineStart + int(line.size());
            return line;
        }
        const auto kind = type == QAccessible::CharBoundary   ? QTextBoundaryFinder::Grapheme
                          : type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                              : QTextBoundaryFinder::Sentence;
        const auto [from, to] = boundariesAt(line, offset - lineStart, kind);
        *start = lineStart + from;
        *end = lineStart + to;
        return line.mid(from, to - from);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                             int* end) const override {
        int s = 0, e = 0;
        textAtOffset(offset, type, &s, &e);
        *start = *end = -1;
        if (s <= 0)
            return {};
        return textAtOffset(s - 1, type, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                            int* end) const override {
        int s = 0, e = 0;
        textAtOffset(offset, type, &s, &e);
        *start = *end = -1;
        if (e < 0 || e >= characterCount())
            return {};
        return textAtOffset(e, type, start, end);
    }

    void deleteText(int start, int end) override { log()->replace(start, end, {}); }
    void insertText(int offset, const QString& text) override { log()->replace(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override { log()->replace(start, end, text); }

private:
    LogColumn* log() const { return static_cast<LogColumn*>(widget()); }
    int lineStartOf(int offset) const {
        for (int probe = offset; probe > 0; --probe)
            if (text(probe - 1, probe) == QLatin1String("\n"))
                return probe;
        return 0;
    }
    int lineEndOf(int offset) const {
        const int count = characterCount();
        for (int probe = offset; probe < count; ++probe)
            if (text(probe, probe + 1) == QLatin1String("\n"))
                return probe;
        return count;
    }
};

const AccessibleAs<LogColumn, AccessibleLog> logReadsAsATextBox;

bool isScrollKey(const QKeyEvent& key) {
    return key.modifiers() == Qt::ControlModifier && (key.key() == Qt::Key_Up || key.key() == Qt::Key_Down);
}

// The action's shortcut beside its text, as Qt's own text boxes show it.
QString shortcutText(QKeySequence::StandardKey key) {
    if (QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus))
        return {};
    return QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
}

}  // namespace

LogColumn::LogColumn(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Opaque, so that a step's scroll is one blit of the rows in view.
    setAutoFillBackground(true);
    setCursor(Qt::IBeamCursor);
    option_.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    rowHeight_ = std::max(1, static_cast<int>(std::ceil(QFontMetricsF(font()).height())));
}

LogColumn::~LogColumn() = default;

int LogColumn::lineCount() const { return static_cast<int>(ends_.size()); }

std::string_view LogColumn::lineBytes(int line) const {
    const std::uint32_t begin = line == 0 ? 0 : ends_[static_cast<size_t>(line) - 1];
    return std::string_view(text_).substr(begin, ends_[static_cast<size_t>(line)] - begin);
}

QString LogColumn::lineText(int line) const {
    if (line >= lineCount())
        return {};
    const std::string_view bytes = lineBytes(line);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

int LogColumn::columnsOf(int line) const {
    if (line >= lineCount())
        return 0;
    const std::string_view bytes = lineBytes(line);
    return ascii_ || isAscii(bytes) ? int(bytes.size()) : int(lineText(line).size());
}

const LogGlyphs& LogColumn::glyphs() const {
    if (!glyphs_)
        glyphs_.emplace(font(), option_);
    return *glyphs_;
}

QString LogColumn::toPlainText() const { return text(0, characterCount()); }

void LogColumn::appendLine(std::string_view line) {
    // Offsets are 32 bits, four bytes a line; a log of 4 GiB, well over a
    // year of steps, starts afresh rather than overflow them.
    if (text_.size() + line.size() > std::numeric_limits<std::uint32_t>::max())
        clear();
    // A bare caret at the end stays at the end, as in any text box; one
    // inside the text, or a selection, stays where the user put it.
    const Place end = endPlace();
    const bool caretAtEnd = !hasSelection() && cursor_ == end;
    ascii_ = ascii_ && isAscii(line);
    text_.append(line);
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
    rows_.push_back(0);
    if (caretAtEnd)
        cursor_ = anchor_ = endPlace();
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
    std::string().swap(text_);
    std::vector<std::uint32_t>().swap(ends_);
    std::vector<std::uint8_t>().swap(rows_);
    ascii_ = true;
    forgetLayout();
    top_ = {};
    following_ = true;
    cursor_ = anchor_ = {};
    caretX_.reset();
    std::vector<Edit>().swap(undo_);
    std::vector<Edit>().swap(redo_);
}

void LogColumn::layOut(QTextLayout& layout, int line) const {
    layout.setText(lineText(line));
    if (composing(line))
        layout.setPreeditArea(cursor_.column, preedit_);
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
    }
}

// ---- Places in the text

LogColumn::Place LogColumn::endPlace() const {
    return lineCount() == 0 ? Place{} : Place{lineCount() - 1, columnsOf(lineCount() - 1)};
}

int LogColumn::characterCount() const { return offsetOf(endPlace()); }

// Each line is its characters and a '\n' before the next.
int LogColumn::offsetOf(Place place) const {
    if (ascii_) {
        const std::uint32_t lineStart = place.line == 0 ? 0 : ends_[static_cast<size_t>(place.line) - 1];
        return int(lineStart) + place.line + place.column;
    }
    int offset = 0;
    for (int line = 0; line < place.line; ++line)
        offset += columnsOf(line) + 1;
    return offset + place.column;
}

LogColumn::Place LogColumn::placeAt(int offset) const {
    if (lineCount() == 0 || offset <= 0)
        return {};
    if (offset >= characterCount())
        return endPlace();
    if (ascii_) {
        // The last line starting at or before the offset.
        int low = 0, high = lineCount() - 1;
        while (low < high) {
            const int mid = (low + high + 1) / 2;
            if (offsetOf({mid, 0}) <= offset)
                low = mid;
            else
                high = mid - 1;
        }
        return {low, offset - offsetOf({low, 0})};
    }
    for (int line = 0; line < lineCount(); ++line) {
        const int columns = columnsOf(line);
        if (offset <= columns)
            return {line, offset};
        offset -= columns + 1;
    }
    return endPlace();
}

QString LogColumn::textBetween(Place from, Place to) const {
    if (to <= from)
        return {};
    if (from.line == to.line)
        return lineText(from.line).mid(from.column, to.column - from.column);
    QString text = lineText(from.line).mid(from.column);
    for (int line = from.line + 1; line < to.line; ++line)
        text += QLatin1Char('\n') + lineText(line);
    return text + QLatin1Char('\n') + lineText(to.line).left(to.column);
}

QString LogColumn::text(int start, int end) const {
    if (ascii_) {
        // Straight from the store's bytes, newlines put back.
        const Place from = placeAt(start);
        const Place to = placeAt(end);
        if (to <= from)
            return {};
        std::string bytes;
        const auto byteAt = [&](Place p) {
            return (p.line == 0 ? 0 : ends_[static_cast<size_t>(p.line) - 1]) + std::uint32_t(p.column);
        };
        bytes.reserve(byteAt(to) - byteAt(from) + size_t(to.line - from.line));
        for (int line = from.line; line <= to.line; ++line) {
            const std::uint32_t lineStart = line == 0 ? 0 : ends_[static_cast<size_t>(line) - 1];
            const std::uint32_t begin = line == from.line ? byteAt(from) : lineStart;
            const std::uint32_t stop = line == to.line ? byteAt(to) : ends_[static_cast<size_t>(line)];
            if (line > from.line)
                bytes += '\n';
            bytes.append(text_, begin, stop - begin);
        }
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    }
    return textBetween(placeAt(start), placeAt(end));
}

int LogColumn::cursorPosition() const { return offsetOf(cursor_); }

int LogColumn::anchorPosition() const { return offsetOf(anchor_); }

QString LogColumn::selectedText() const { return textBetween(selectionStart(), selectionEnd()); }

void LogColumn::setSelection(int anchor, int position) {
    const Place a = placeAt(anchor);
    const Place c = placeAt(position);
    anchor_ = a;
    moveCaret(c, true);
}

// The row holding a place: where a wrapped line breaks, the later row.
LogColumn::Position LogColumn::rowOf(Place place) const {
    if (place.line >= lineCount() || rowsOf(place.line) == 1)
        return {place.line, 0};
    const QTextLine row = layoutOf(place.line).lineForTextPosition(place.column);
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
        const QTextLine line = layout.lineForTextPosition(place.column);
        if (line.isValid()) {
            x = line.cursorToX(place.column);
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
        const QTextLine line = layout.lineForTextPosition(place.column);
        if (line.isValid()) {
            x = line.cursorToX(place.column);
            const int next = layout.nextCursorPosition(place.column);
            width = next > place.column ? line.cursorToX(next) - x : 0;
        }
    }
    return QRectF(x, firstRowY() + rows * rowHeight_, width, rowHeight_).toAlignedRect();
}

LogColumn::Place LogColumn::placeAt(QPoint point) const {
    if (lineCount() == 0)
        return {};
    Position at = top_;
    if (point.y() >= firstRowY())
        at = forward(top_, (point.y() - firstRowY()) / rowHeight_);
    if (at.line >= lineCount())
        return endPlace();
    const QTextLine row = layoutOf(at.line).lineAt(at.row);
    return {at.line, row.isValid() ? row.xToCursor(point.x()) : 0};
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

// ---- Painting

void LogColumn::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    // The right margin stays clear of a selection's ends, as in a text box,
    // but for a caret at a row's end.
    painter.setClipRect(QRect(QPoint(0, 0), QPoint(width() - kMargin + 1, height() - 1)));
    const QRect dirty = event->rect();
    if (lineCount() == 0) {
        if (caretShown()) {
            QTextLayout empty(QString(), font());
            empty.beginLayout();
            empty.createLine().setLineWidth(rowWidth());
            empty.endLayout();
            empty.drawCursor(&painter, QPointF(kMargin, kMargin), 0, 1);
        }
        return;
    }
    int y = firstRowY() - top_.row * rowHeight_;
    for (int line = top_.line; line < lineCount() && y < height(); ++line) {
        const int rows = rowsOf(line);
        if (y + rows * rowHeight_ > dirty.top() && y <= dirty.bottom())
            paintLine(painter, line, y);
        y += rows * rowHeight_;
    }
}

// Its rows from `top` down, those above the first row in view left out. A
// line with the caret or part of the selection is drawn as a text box draws
// it, with its selection colours and caret.
void LogColumn::paintLine(QPainter& painter, int line, int top) const {
    const int first = firstRowY();
    const bool caret = caretShown() && cursor_.line == line;
    const Place from = selectionStart();
    const Place to = selectionEnd();
    const bool selected = hasSelection() && from.line <= line && line <= to.line;
    if (!caret && !selected && !composing(line) && glyphs().covers(lineBytes(line), rowWidth())) {
        if (top >= first)
            glyphs().draw(painter, QPointF(kMargin, top), lineBytes(line));
        return;
    }
    const QTextLayout& layout = layoutOf(line);
    QList<QTextLayout::FormatRange> selections;
    if (selected) {
        // Before the line's start when the selection began above it, and
        // past its end when the selection goes on, as a text box hands its
        // lines their part of a selection.
        const int start = line == from.line ? from.column : -1;
        const int end = line == to.line ? to.column : columnsOf(line) + 1;
        if (end > start) {
            QTextLayout::FormatRange range;
            range.start = start;
            range.length = end - start;
            const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
            range.format.setBackground(palette().brush(group, QPalette::Highlight));
            range.format.setForeground(palette().brush(group, QPalette::HighlightedText));
            QStyleOption option;
            option.initFrom(this);
            if (style()->styleHint(QStyle::SH_RichText_FullWidthSelection, &option, this))
                range.format.setProperty(QTextFormat::FullWidthSelection, true);
            selections << range;
        }
    }
    // Rows above the view's first are left out; the layout draws the rest
    // at their places, whole row heights apart.
    painter.save();
    const QRect shown(QPoint(0, first), QPoint(width() - kMargin + 1, height() - 1));
    painter.setClipRect(shown, Qt::IntersectClip);
    const QPointF origin(0, top);
    if (selections.isEmpty()) {
        for (int r = 0; r < layout.lineCount(); ++r)
            layout.lineAt(r).draw(&painter, origin);
    } else {
        layout.draw(&painter, origin, selections, shown);
    }
    if (caret)
        layout.drawCursor(&painter, origin, cursor_.column + (composing(line) ? preeditCursor_ : 0), 1);
    painter.restore();
}

// ---- The caret

void LogColumn::restartBlink() {
    caretOn_ = true;
    blink_.stop();
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash >= 2)
        blink_.start(flash / 2, this);
}

void LogColumn::updateCaret(Place place) {
    const QRect rect = caretRect(place);
    if (!rect.isNull())
        update(rect);
}

void LogColumn::timerEvent(QTimerEvent* event) {
    if (event->timerId() != blink_.timerId())
        return QWidget::timerEvent(event);
    caretOn_ = !caretOn_;
    updateCaret(cursor_);
}

void LogColumn::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    restartBlink();
    update();
}

void LogColumn::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    blink_.stop();
    caretOn_ = false;
    mouseHeld_ = false;
    // The selection stays, in the colours of a box without focus.
    update();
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
        selectionChanged();
    } else {
        updateCaret(oldCursor);
        updateCaret(cursor_);
    }
    if (QAccessible::isActive() && cursor_ != oldCursor) {
        QAccessibleTextCursorEvent moved(this, cursorPosition());
        QAccessible::updateAccessibility(&moved);
    }
}

void LogColumn::selectionChanged() {
    if (QAccessible::isActive()) {
        QAccessibleTextSelectionEvent selected(this, offsetOf(selectionStart()), offsetOf(selectionEnd()));
        selected.setCursorPosition(cursorPosition());
        QAccessible::updateAccessibility(&selected);
    }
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
namespace {
template <class Place>
Place endOf(Place at, const QString& text) {
    const int n = newlines(text);
    return n == 0 ? Place{at.line, at.column + int(text.size())}
                  : Place{at.line + n, int(text.size() - text.lastIndexOf(QLatin1Char('\n')) - 1)};
}
}  // namespace

// Replaces the text between two places by `text` and tells where it ends.
LogColumn::Place LogColumn::splice(Place from, Place to, const QString& text) {
    const QStringList lines =
        (lineText(from.line).left(from.column) + text + lineText(to.line).mid(to.column))
            .split(QLatin1Char('\n'));
    const int first = from.line;
    const int last = lineCount() == 0 ? -1 : to.line;
    const std::uint32_t begin = first == 0 ? 0 : ends_[static_cast<size_t>(first) - 1];
    const std::uint32_t stop = last < first ? begin : ends_[static_cast<size_t>(last)];
    std::string bytes;
    std::vector<std::uint32_t> ends;
    for (const QString& line : lines) {
        bytes += line.toStdString();
        ends.push_back(begin + std::uint32_t(bytes.size()));
    }
    if (text_.size() - (stop - begin) + bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return from;
    ascii_ = ascii_ && isAscii(bytes);
    text_.replace(begin, stop - begin, bytes);
    const std::int64_t shift = std::int64_t(bytes.size()) - std::int64_t(stop - begin);
    ends_.erase(ends_.begin() + first, ends_.begin() + (last + 1));
    ends_.insert(ends_.begin() + first, ends.begin(), ends.end());
    for (size_t i = size_t(first) + ends.size(); i < ends_.size(); ++i)
        ends_[i] = std::uint32_t(std::int64_t(ends_[i]) + shift);
    rows_.erase(rows_.begin() + first, rows_.begin() + (last + 1));
    rows_.insert(rows_.begin() + first, ends.size(), 0);
    // A log emptied by hand is an empty log, with no line in it.
    if (ends_.size() == 1 && ends_[0] == 0) {
        text_.clear();
        ends_.clear();
        rows_.clear();
    }
    forgetLayout();
    // The view keeps its first line where it can.
    const int added = int(ends.size()) - (last - first + 1);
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
    const Place end = splice(from, to, text);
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
    if (QAccessible::isActive()) {
        if (!removed.isEmpty()) {
            QAccessibleTextRemoveEvent gone(this, start, removed);
            QAccessible::updateAccessibility(&gone);
        }
        if (!text.isEmpty()) {
            QAccessibleTextInsertEvent added(this, start, text);
            QAccessible::updateAccessibility(&added);
        }
    }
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
    selectionChanged();
}

// ---- Input

void LogColumn::keyPressEvent(QKeyEvent* event) {
    const auto is = [event](QKeySequence::StandardKey key) { return event->matches(key); };
    // Keys that only scroll the view.
    if (isScrollKey(*event))
        return scrollRows(event->key() == Qt::Key_Up ? -1 : 1);
    if (is(QKeySequence::Undo))
        return undo();
    if (is(QKeySequence::Redo))
        return redo();
    if (is(QKeySequence::Copy))
        return copy();
    if (is(QKeySequence::Cut))
        return cut();
    if (is(QKeySequence::Paste))
        return paste();
    if (is(QKeySequence::SelectAll))
        return selectAll();

    struct Move {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        bool vertical;
        std::function<Place(Place)> to;
    };
    const int page = rowsInView();
    const Move moves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, false,
         [&](Place p) {
             return !event->matches(QKeySequence::SelectNextChar) && hasSelection() ? selectionEnd()
                                                                                    : nextCharacter(p);
         }},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, false,
         [&](Place p) {
             return !event->matches(QKeySequence::SelectPreviousChar) && hasSelection()
                        ? selectionStart()
                        : previousCharacter(p);
         }},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, false,
         [&](Place p) { return nextWord(p); }},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, false,
         [&](Place p) { return previousWord(p); }},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, true,
         [&](Place p) { return rowsAway(p, 1); }},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, true,
         [&](Place p) { return rowsAway(p, -1); }},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, true,
         [&](Place p) {
             scrollRows(page);
             return rowsAway(p, page);
         }},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, true,
         [&](Place p) {
             scrollRows(-page);
             return rowsAway(p, -page);
         }},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, false,
         [&](Place p) { return rowStart(p); }},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, false,
         [&](Place p) { return rowEnd(p); }},
        {QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock, false,
         [&](Place p) {
             return Place{p.line, 0};
         }},
        {QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock, false,
         [&](Place p) {
             return Place{p.line, columnsOf(p.line)};
         }},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, false,
         [&](Place) { return Place{}; }},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, false,
         [&](Place) { return endPlace(); }},
    };
    for (const Move& m : moves) {
        const bool select = is(m.select);
        if (!select && !is(m.move))
            continue;
        const std::optional<qreal> x = caretX_;
        const Place to = m.to(cursor_);
        moveCaret(to, select);
        if (m.vertical)
            caretX_ = x ? x : caretX_;
        else
            caretX_.reset();
        return;
    }

    if (is(QKeySequence::Delete) || is(QKeySequence::Backspace) || event->key() == Qt::Key_Backspace ||
        is(QKeySequence::DeleteEndOfWord) || is(QKeySequence::DeleteStartOfWord)) {
        if (hasSelection())
            return insertAtCaret({}, false);
        const Place to = is(QKeySequence::Delete)              ? nextCharacter(cursor_)
                         : is(QKeySequence::DeleteEndOfWord)   ? nextWord(cursor_)
                         : is(QKeySequence::DeleteStartOfWord) ? previousWord(cursor_)
                                                               : previousCodePoint(cursor_);
        return edit(std::min(to, cursor_), std::max(to, cursor_), {}, false);
    }
    if (is(QKeySequence::InsertParagraphSeparator) || is(QKeySequence::InsertLineSeparator))
        return insertAtCaret(QStringLiteral("\n"), false);
    const QString text = event->text();
    if (!text.isEmpty() && (text.front().isPrint() || text.front() == QLatin1Char('\t')) &&
        !(event->modifiers() & Qt::ControlModifier))
        return insertAtCaret(text, true);
    event->ignore();
}

void LogColumn::wheelEvent(QWheelEvent* event) {
    wheelAngle_ += event->angleDelta().y();
    const int notches = wheelAngle_ / QWheelEvent::DefaultDeltasPerStep;
    wheelAngle_ -= notches * QWheelEvent::DefaultDeltasPerStep;
    scrollRows(-notches * QApplication::wheelScrollLines());
    event->accept();
}

void LogColumn::mousePressEvent(QMouseEvent* event) {
    const Place at = placeAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        mouseHeld_ = true;
        moveCaret(at, event->modifiers() & Qt::ShiftModifier);
        caretX_.reset();
    } else if (event->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection()) {
        const QString text = QApplication::clipboard()->text(QClipboard::Selection);
        if (!text.isEmpty()) {
            moveCaret(at, false);
            insertAtCaret(text, false);
        }
    }
}

// A drag selects; past the top or the bottom it scrolls a row a move.
void LogColumn::mouseMoveEvent(QMouseEvent* event) {
    if (!mouseHeld_ || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint at = event->position().toPoint();
    if (at.y() < 0)
        scrollRows(-1);
    else if (at.y() >= height())
        scrollRows(1);
    moveCaret(placeAt(at), true);
}

void LogColumn::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    mouseHeld_ = false;
    if (hasSelection() && QApplication::clipboard()->supportsSelection())
        QApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
}

// A double click selects the word under the mouse.
void LogColumn::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || lineCount() == 0)
        return mousePressEvent(event);
    const Place at = placeAt(event->position().toPoint());
    const auto [start, end] = boundariesAt(lineText(at.line), at.column, QTextBoundaryFinder::Word);
    anchor_ = {at.line, start};
    moveCaret({at.line, end}, true);
    mouseHeld_ = true;
}

QMenu* LogColumn::createStandardContextMenu() {
    auto* menu = new QMenu(this);
    const auto add = [&](const char* text, QKeySequence::StandardKey key, const char* name, const char* icon,
                         bool enabled, auto slot) {
        QString label = QCoreApplication::translate("QWidgetTextControl", text);
        if (key != QKeySequence::UnknownKey)
            label += shortcutText(key);
        QAction* action = menu->addAction(label, this, slot);
        action->setEnabled(enabled);
        action->setObjectName(QLatin1String(name));
        if (QIcon::hasThemeIcon(QLatin1String(icon)))
            action->setIcon(QIcon::fromTheme(QLatin1String(icon)));
    };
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
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // From the keyboard, the menu opens at the caret.
    const QRect caret = caretRect(cursor_);
    const QPoint at = event->reason() == QContextMenuEvent::Mouse || caret.isNull()
                          ? event->globalPos()
                          : mapToGlobal(caret.bottomRight());
    menu->popup(at);
}

void LogColumn::inputMethodEvent(QInputMethodEvent* event) {
    // Text being composed shows at the caret, in the line's own layout.
    const QString preedit = event->preeditString();
    if (preedit != preedit_ || !preedit.isEmpty()) {
        preedit_ = preedit;
        preeditCursor_ = int(preedit.size());
        for (const QInputMethodEvent::Attribute& attribute : event->attributes())
            if (attribute.type == QInputMethodEvent::Cursor)
                preeditCursor_ = attribute.start;
        if (cursor_.line < lineCount())
            rows_[static_cast<size_t>(cursor_.line)] = 0;
        forgetLayout();
        update();
    }
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        Place from = selectionStart();
        Place to = selectionEnd();
        if (event->replacementLength() > 0 && !hasSelection()) {
            const int column =
                std::clamp(cursor_.column + event->replacementStart(), 0, columnsOf(cursor_.line));
            from = {cursor_.line, column};
            to = {cursor_.line, std::min(columnsOf(cursor_.line), column + event->replacementLength())};
        }
        edit(from, to, event->commitString(), true);
    }
    event->accept();
}

QVariant LogColumn::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImEnabled: return true;
        case Qt::ImCursorRectangle: return caretRect(cursor_);
        case Qt::ImFont: return font();
        case Qt::ImCursorPosition: return cursor_.column;
        case Qt::ImAnchorPosition: return anchor_.line == cursor_.line ? anchor_.column : cursor_.column;
        case Qt::ImSurroundingText: return lineText(cursor_.line);
        case Qt::ImCurrentSelection: return selectedText();
        case Qt::ImHints: return int(Qt::ImhMultiLine);
        default: return QWidget::inputMethodQuery(query);
    }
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
    }
}

void LogColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    std::fill(rows_.begin(), rows_.end(), 0);
    forgetLayout();
    scrollTo(following_ ? newestInView() : top_);
}
