#include "log_column.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "accessibility.h"

namespace {

// The text box's own document margin, so that the text stands where the
// editor shows it: at the sides, and above the first line until it scrolls
// away.
constexpr int kMargin = 4;

// To a screen reader the column is the log's text box; once the editor stands
// in for it, the editor is, and the column only holds it.
class AccessibleLog : public QAccessibleWidget {
public:
    explicit AccessibleLog(LogColumn* log) : QAccessibleWidget(log, QAccessible::EditableText) {}
    QAccessible::Role role() const override {
        return log()->editor() ? QAccessible::Grouping : QAccessible::EditableText;
    }
    QString text(QAccessible::Text t) const override {
        if (log()->editor() && (t == QAccessible::Name || t == QAccessible::Description))
            return {};
        return QAccessibleWidget::text(t);
    }

private:
    LogColumn* log() const { return static_cast<LogColumn*>(widget()); }
};

const AccessibleAs<LogColumn, AccessibleLog> logReadsAsItsTextBox;

bool isVerticalMove(const QKeyEvent& key) {
    switch (key.key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End: return true;
        default: return false;
    }
}

bool isScrollKey(const QKeyEvent& key) {
    return (key.modifiers() & ~(Qt::KeypadModifier | Qt::ControlModifier)) == Qt::NoModifier &&
           isVerticalMove(key);
}

// What a text box would do something with: text, moving its cursor, editing,
// selecting or copying.
bool isForTheEditor(const QKeyEvent& key) {
    if (!key.text().isEmpty() && key.text().front().isPrint())
        return true;
    if (key.modifiers() & Qt::ShiftModifier && isVerticalMove(key))
        return true;
    switch (key.key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Insert: return true;
        default:
            return key.matches(QKeySequence::Copy) || key.matches(QKeySequence::SelectAll) ||
                   key.matches(QKeySequence::Paste) || key.matches(QKeySequence::Cut);
    }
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
    screenReader_ = QAccessible::isActive();
    QAccessible::installActivationObserver(this);
}

LogColumn::~LogColumn() {
    QAccessible::removeActivationObserver(this);
    // The editor goes with the column: nothing to fold it into.
    if (editor_)
        editor_->removeEventFilter(this);
}

int LogColumn::lineCount() const {
    if (editor_)
        return editor_->document()->isEmpty() ? 0 : editor_->document()->blockCount();
    return static_cast<int>(ends_.size());
}

std::string_view LogColumn::lineBytes(int line) const {
    const std::uint32_t begin = line == 0 ? 0 : ends_[static_cast<size_t>(line) - 1];
    return std::string_view(text_).substr(begin, ends_[static_cast<size_t>(line)] - begin);
}

QString LogColumn::lineText(int line) const {
    const std::string_view bytes = lineBytes(line);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

const LogGlyphs& LogColumn::glyphs() const {
    if (!glyphs_)
        glyphs_.emplace(font(), option_);
    return *glyphs_;
}

QString LogColumn::toPlainText() const {
    if (editor_)
        return editor_->toPlainText();
    std::string lines;
    lines.reserve(text_.size() + ends_.size());
    std::uint32_t begin = 0;
    for (size_t line = 0; line < ends_.size(); ++line) {
        if (line > 0)
            lines += '\n';
        lines.append(text_, begin, ends_[line] - begin);
        begin = ends_[line];
    }
    return QString::fromStdString(lines);
}

void LogColumn::appendLine(std::string_view line) {
    if (editor_) {
        QScrollBar* bar = editor_->verticalScrollBar();
        const bool following = bar->value() >= bar->maximum();
        editor_->appendPlainText(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
        if (following)
            bar->setValue(bar->maximum());
        return;
    }
    // Offsets are 32 bits, four bytes a line; a log of 4 GiB, well over a
    // year of steps, starts afresh rather than overflow them.
    if (text_.size() + line.size() > std::numeric_limits<std::uint32_t>::max())
        resetStore();
    text_.append(line);
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
    rows_.push_back(0);
    if (!following_) {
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
    // new line is painted.
    if (shift > 0)
        scroll(0, -shift * rowHeight_, rows);
    const int y = firstRowY() + (top_ <= newest ? rowsBetween(top_, newest) : -top_.row) * rowHeight_;
    update(QRect(0, y, width(), rowsOf(newest.line) * rowHeight_) & rows);
}

void LogColumn::clear() {
    if (editor_)
        editor_->clear();
    else
        resetStore();
    update();
#if defined(__GLIBC__)
    // The buttons can let the log grow far past a cycle's lines; once it is
    // emptied, hand the pages it held back instead of keeping the program's
    // footprint at its largest for the rest of the run.
    malloc_trim(0);
#endif
}

void LogColumn::resetStore() {
    std::string().swap(text_);
    std::vector<std::uint32_t>().swap(ends_);
    std::vector<std::uint8_t>().swap(rows_);
    forgetLayout();
    top_ = {};
    following_ = true;
}

void LogColumn::layOut(QTextLayout& layout, int line) const {
    layout.setText(lineText(line));
    layout.setFont(font());
    layout.setTextOption(option_);
    layout.beginLayout();
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine())
        row.setLineWidth(rowWidth());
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
    if (glyphs().covers(lineBytes(line), rowWidth()))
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

int LogColumn::firstLineInView() const {
    if (editor_)
        return editor_->cursorForPosition(QPoint(0, 0)).blockNumber();
    return lineCount() == 0 ? -1 : top_.line;
}

int LogColumn::lastLineInView() const {
    if (editor_)
        return editor_->cursorForPosition(QPoint(0, editor_->viewport()->height() - 1)).blockNumber();
    return std::min(forward(top_, rowsInView() - 1).line, lineCount() - 1);
}

bool LogColumn::followsNewest() const {
    if (editor_)
        return editor_->verticalScrollBar()->value() >= editor_->verticalScrollBar()->maximum();
    return following_;
}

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

void LogColumn::paintEvent(QPaintEvent* event) {
    if (editor_)
        return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    const QRect dirty = event->rect();
    int y = firstRowY() - top_.row * rowHeight_;
    for (int line = top_.line; line < lineCount() && y < height(); ++line) {
        const int rows = rowsOf(line);
        if (y + rows * rowHeight_ > dirty.top() && y <= dirty.bottom())
            paintLine(painter, line, y);
        y += rows * rowHeight_;
    }
}

// Its rows from `top` down, those above the first row in view left out.
void LogColumn::paintLine(QPainter& painter, int line, int top) const {
    const int first = firstRowY();
    if (glyphs().covers(lineBytes(line), rowWidth())) {
        if (top >= first)
            glyphs().draw(painter, QPointF(kMargin, top), lineBytes(line));
        return;
    }
    const QTextLayout& layout = layoutOf(line);
    for (int r = 0; r < layout.lineCount(); ++r) {
        const int rowTop = top + r * rowHeight_;
        if (rowTop >= first && rowTop < height()) {
            const QTextLine row = layout.lineAt(r);
            row.draw(&painter, QPointF(kMargin, rowTop - row.y()));
        }
    }
}

void LogColumn::wheelEvent(QWheelEvent* event) {
    if (editor_)
        return QWidget::wheelEvent(event);
    wheelAngle_ += event->angleDelta().y();
    const int notches = wheelAngle_ / QWheelEvent::DefaultDeltasPerStep;
    wheelAngle_ -= notches * QWheelEvent::DefaultDeltasPerStep;
    scrollRows(-notches * QApplication::wheelScrollLines());
    event->accept();
}

void LogColumn::keyPressEvent(QKeyEvent* event) {
    if (isScrollKey(*event)) {
        switch (event->key()) {
            case Qt::Key_Up: return scrollRows(-1);
            case Qt::Key_Down: return scrollRows(1);
            case Qt::Key_PageUp: return scrollRows(-rowsInView());
            case Qt::Key_PageDown: return scrollRows(rowsInView());
            case Qt::Key_Home: return scrollTo({});
            default: return scrollTo(newestInView());
        }
    }
    if (!isForTheEditor(*event))
        return QWidget::keyPressEvent(event);
    makeEditor();
    editor_->setFocus(Qt::OtherFocusReason);
    if (forwarding_)
        return event->ignore();
    const QScopedValueRollback<bool> forwarding(forwarding_, true);
    QCoreApplication::sendEvent(editor_, event);
}

void LogColumn::forwardMouse(QMouseEvent* event) {
    // What the editor leaves comes back up to its parent: not again.
    if (forwarding_)
        return event->ignore();
    const QScopedValueRollback<bool> forwarding(forwarding_, true);
    QWidget* viewport = editor_->viewport();
    QMouseEvent forwarded(event->type(), viewport->mapFrom(this, event->position()), event->scenePosition(),
                          event->globalPosition(), event->button(), event->buttons(), event->modifiers());
    QCoreApplication::sendEvent(viewport, &forwarded);
}

void LogColumn::mousePressEvent(QMouseEvent* event) {
    makeEditor();
    editor_->setFocus(Qt::MouseFocusReason);
    forwardMouse(event);
}

// The press made the editor, but the rest of the drag still comes here.
void LogColumn::mouseMoveEvent(QMouseEvent* event) {
    if (editor_)
        forwardMouse(event);
}

void LogColumn::mouseReleaseEvent(QMouseEvent* event) {
    if (editor_)
        forwardMouse(event);
}

void LogColumn::contextMenuEvent(QContextMenuEvent* event) {
    makeEditor();
    editor_->setFocus(Qt::OtherFocusReason);
    QWidget* viewport = editor_->viewport();
    if (forwarding_)
        return event->ignore();
    const QScopedValueRollback<bool> forwarding(forwarding_, true);
    QContextMenuEvent forwarded(event->reason(), viewport->mapFrom(this, event->pos()), event->globalPos(),
                                event->modifiers());
    QCoreApplication::sendEvent(viewport, &forwarded);
}

void LogColumn::inputMethodEvent(QInputMethodEvent* event) {
    makeEditor();
    editor_->setFocus(Qt::OtherFocusReason);
    QCoreApplication::sendEvent(editor_, event);
}

void LogColumn::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (screenReader_)
        makeEditor();
}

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
    if (editor_)
        editor_->setGeometry(rect());
    std::fill(rows_.begin(), rows_.end(), 0);
    forgetLayout();
    scrollTo(following_ ? newestInView() : top_);
}

void LogColumn::accessibilityActiveChanged(bool active) {
    screenReader_ = active;
    if (active && isVisible())
        makeEditor();
    else if (!active && editor_ && !editor_->hasFocus())
        foldEditor();
}

bool LogColumn::eventFilter(QObject* watched, QEvent* event) {
    // Focus gone anywhere but to the editor's own context menu.
    if (watched == editor_ && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason && !screenReader_)
        foldEditor();
    return QWidget::eventFilter(watched, event);
}

void LogColumn::makeEditor() {
    if (editor_)
        return;
    auto* box = new QPlainTextEdit(this);
    box->setFrameShape(QFrame::NoFrame);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setTabChangesFocus(true);
    // The clock appends a line every step: an undo history of those appends
    // would only grow.
    box->setUndoRedoEnabled(false);
    box->setAccessibleName(accessibleName());
    box->setAccessibleDescription(accessibleDescription());
    box->setGeometry(rect());
    box->setPlainText(toPlainText());
    const int firstRow = rowsBetween({}, top_);
    const bool following = following_;
    resetStore();
    QWidget::setTabOrder(this, box);
    setFocusProxy(box);
    box->installEventFilter(this);
    editor_ = box;
    box->show();
    QScrollBar* bar = box->verticalScrollBar();
    bar->setValue(following ? bar->maximum() : firstRow);
}

void LogColumn::foldEditor() {
    QPlainTextEdit* box = editor_;
    if (!box)
        return;
    const QScrollBar* bar = box->verticalScrollBar();
    const bool following = bar->value() >= bar->maximum();
    const int firstRow = bar->value();
    const QString text = box->toPlainText();
    editor_ = nullptr;
    setFocusProxy(nullptr);
    // The window keeps its focus on the log for when it is active again.
    if (window()->focusWidget() == box)
        setFocus(Qt::OtherFocusReason);
    box->removeEventFilter(this);
    box->hide();
    box->deleteLater();

    resetStore();
    if (!text.isEmpty()) {
        for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
            text_ += line.toUtf8().toStdString();
            ends_.push_back(static_cast<std::uint32_t>(text_.size()));
            rows_.push_back(0);
        }
    }
    top_ = following ? newestInView() : std::min(forward({}, firstRow), newestInView());
    following_ = top_ == newestInView();
    update();
}
