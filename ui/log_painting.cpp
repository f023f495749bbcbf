// The log column on screen: its rows, the caret and the selection, drawn as
// a text box draws them, and the caret's blink.
#include <QGuiApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOption>
#include <QTextLayout>

#include "log_column.h"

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
        layout.drawCursor(&painter, origin, layoutColumn(cursor_), 1);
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
