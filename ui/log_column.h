// The log column: one line a step, kept for as long as the clock runs, so it
// holds its lines in one compact store and paints only the rows in view. It
// is still a text box: the moment the user clicks in it, types, or opens its
// context menu, and for as long as a screen reader is about, a real
// QPlainTextEdit stands in its place; when focus leaves, the text folds back.
#pragma once

#include <QAccessible>
#include <QTextOption>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas.h"
#include "log_glyphs.h"

class QPainter;
class QPlainTextEdit;
class QTextLayout;

class LogColumn : public QWidget, private QAccessible::ActivationObserver {
    Q_OBJECT

public:
    explicit LogColumn(QWidget* parent = nullptr);
    ~LogColumn() override;

    void appendLine(std::string_view line);
    void clear();
    QString toPlainText() const;
    int lineCount() const;
    // The text box while the user works in it or a screen reader is active;
    // nullptr otherwise.
    QPlainTextEdit* editor() const { return editor_; }
    // Lines from the top of the view to its last whole row; with the newest
    // line in view, the column follows each new one.
    int firstLineInView() const;
    int lastLineInView() const;
    bool followsNewest() const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A row of the view: the line, and the wrapped row within it.
    struct Position {
        int line = 0;
        int row = 0;
        friend auto operator<=>(Position, Position) = default;
    };

    void accessibilityActiveChanged(bool active) override;
    std::string_view lineBytes(int line) const;
    QString lineText(int line) const;
    const LogGlyphs& glyphs() const;
    void layOut(QTextLayout& layout, int line) const;
    const QTextLayout& layoutOf(int line) const;
    void forgetLayout() const;
    int rowsOf(int line) const;
    int rowsBetween(Position from, Position to) const;
    Position forward(Position from, int rows) const;
    Position backward(Position from, int rows) const;
    Position newestInView() const;
    int rowWidth() const;
    int rowsInView() const;
    int firstRowY() const;
    void paintLine(QPainter& painter, int line, int top) const;
    void scrollRows(int rows);
    void scrollTo(Position top);
    void forwardMouse(QMouseEvent* event);
    void makeEditor();
    void foldEditor();
    void resetStore();

    // Every line's text end to end, and where each one ends.
    std::string text_;
    std::vector<std::uint32_t> ends_;
    // Wrapped rows of each line, 0 where not yet known or more than fit.
    mutable std::vector<std::uint8_t> rows_;
    Position top_;
    bool following_ = true;
    int rowHeight_ = 1;
    int wheelAngle_ = 0;
    bool forwarding_ = false;
    // Whether assistive technology is listening, as Qt last told.
    bool screenReader_ = false;
    QTextOption option_;
    // Learnt for the column's font when first needed.
    mutable std::optional<LogGlyphs> glyphs_;
    // The line laid out last: one the glyphs do not cover is measured and
    // then painted, and shaping it once serves both.
    mutable std::unique_ptr<QTextLayout> laidOut_;
    mutable int laidOutLine_ = -1;
    QPlainTextEdit* editor_ = nullptr;
};

class MemoLog : public orvane::Log {
public:
    explicit MemoLog(LogColumn& memo) : memo_(memo) {}
    void Add(std::string_view line) override { memo_.appendLine(line); }
    void Clear() override { memo_.clear(); }

private:
    LogColumn& memo_;
};
