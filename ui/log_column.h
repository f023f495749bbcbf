// The log column: one line a step, kept for as long as the clock runs, so it
// holds its lines in one compact store and paints only the rows in view. It
// is also the text box the window shows there, editing that same store: a
// caret, selection by mouse and keys, typing, cut, copy, paste, undo of the
// user's own edits, Qt's context menu, and the text, caret and selection for
// assistive technology.
//
// Its rooms: log_store.* the lines and offsets; log_column.cpp the clock's
// writes, rows, scrolling and where each place stands; log_editing.cpp the
// caret, selection, edits and undo; log_input.cpp keys, mouse, menu and input
// methods; log_painting.cpp the rows, caret and selection on screen;
// log_accessible.* the column to a screen reader.
#pragma once

#include <QBasicTimer>
#include <QTextLayout>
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
#include "log_store.h"

class QMenu;
class QPainter;

class LogColumn : public QWidget {
    Q_OBJECT

public:
    explicit LogColumn(QWidget* parent = nullptr);
    ~LogColumn() override;

    // The clock's own writes: never on the undo stack, never moving the
    // user's selection or a caret placed inside the text.
    void appendLine(std::string_view line);
    void clear();

    QString toPlainText() const;
    int lineCount() const { return store_.lineCount(); }
    // Lines from the top of the view to its last whole row; with the newest
    // line in view, the column follows each new one.
    int firstLineInView() const;
    int lastLineInView() const;
    bool followsNewest() const;

    // The text box, in characters from the start, lines joined by '\n'.
    int characterCount() const;
    QString text(int start, int end) const;
    int cursorPosition() const;
    int anchorPosition() const;
    QString selectedText() const;
    void setSelection(int anchor, int position);
    // An edit as the user's own: undoable, the caret after it.
    void replace(int start, int end, const QString& text);
    // Where a character is drawn, in the column's coordinates, and the
    // character nearest a point.
    QRect characterRect(int offset) const;
    int offsetAt(QPoint point) const;
    void scrollToOffset(int offset);
    bool isUndoAvailable() const { return !undo_.empty(); }
    bool isRedoAvailable() const { return !redo_.empty(); }
    QMenu* createStandardContextMenu();

public slots:
    void undo();
    void redo();
    void cut();
    void copy() const;
    void paste();
    void deleteSelected();
    void selectAll();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // The text box's own document margin, so that the text stands where a
    // QPlainTextEdit shows it: at the sides, and above the first line until
    // it scrolls away.
    static constexpr int kMargin = 4;

    // A row of the view: the line, and the wrapped row within it.
    struct Position {
        int line = 0;
        int row = 0;
        friend auto operator<=>(Position, Position) = default;
    };
    using Place = LogPlace;
    // One edit of the user's: what `removed` was at `at` became `inserted`.
    struct Edit {
        Place at;
        QString removed;
        QString inserted;
        bool typed = false;
    };

    std::string_view lineBytes(int line) const { return store_.lineBytes(line); }
    QString lineText(int line) const { return store_.lineText(line); }
    int columnsOf(int line) const { return store_.columnsOf(line); }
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
    void resetStore();

    // Places and offsets.
    Place endPlace() const { return store_.endPlace(); }
    int offsetOf(Place place) const { return store_.offsetOf(place); }
    Place placeAt(int offset) const { return store_.placeAt(offset); }
    Place placeAt(QPoint point) const;
    Position rowAt(QPoint point) const;
    Position rowOf(Place place) const;
    std::optional<int> lineTop(int line) const;
    QRect caretRect(Place place) const;
    bool hasSelection() const { return anchor_ != cursor_; }
    Place selectionStart() const { return std::min(anchor_, cursor_); }
    Place selectionEnd() const { return std::max(anchor_, cursor_); }
    QString textBetween(Place from, Place to) const { return store_.text(from, to); }

    // Moving the caret, as the user does.
    void moveCaret(Place to, bool keepAnchor);
    Place nextCharacter(Place from) const;
    Place previousCharacter(Place from) const;
    Place previousCodePoint(Place from) const;
    Place nextWord(Place from) const;
    Place previousWord(Place from) const;
    Place rowsAway(Place from, int rows);
    Place rowStart(Place from) const;
    Place rowEnd(Place from) const;
    void ensureVisible(Place place);

    // What assistive technology is told.
    void announceCaret();
    void announceSelection();
    void announceEdit(int start, const QString& removed, const QString& inserted);

    // Keys, by what they do; each says whether it took the key.
    bool runShortcut(const QKeyEvent& key);
    bool moveCaretByKey(const QKeyEvent& key);
    bool editByKey(const QKeyEvent& key);

    // Editing the store.
    Place splice(Place from, Place to, const QString& text);
    void edit(Place from, Place to, QString text, bool typed);
    void insertAtCaret(const QString& text, bool typed);
    void travel(std::vector<Edit>& from, std::vector<Edit>& to, bool back);

    // The caret's blink, shown only while the column has focus and no input
    // method hides it.
    bool caretShown() const { return caretOn_ && hasFocus() && !(preeditHidesCaret_ && !preedit_.isEmpty()); }

    // Text an input method is composing, shown in its line's layout.
    bool composing(int line) const { return !preedit_.isEmpty() && line == preeditAt_.line; }
    // A place's position in its line's layout, which holds the composed text
    // too, and back.
    int layoutColumn(Place place) const;
    Place placeInLine(int line, int layoutColumn) const;
    // The composed text's own position under a point, if it is there.
    std::optional<int> preeditPositionAt(QPoint point) const;
    // The caret's or the anchor's rectangle, as an input method asks for it.
    QRectF inputRectangle(Place place) const;
    void setPreedit(Place at, const QString& text);
    // Asks the input method to commit what it composes; what it keeps is
    // dropped, as a text box does when the user clicks elsewhere.
    void commitPreedit();
    // A scroll moved the caret on screen.
    void caretScrolled();
    void restartBlink();
    void updateCaret(Place place);

    LogStore store_;
    // Wrapped rows of each line, 0 where not yet known or more than fit.
    mutable std::vector<std::uint8_t> rows_;
    Position top_;
    bool following_ = true;
    int rowHeight_ = 1;
    int wheelAngle_ = 0;
    QTextOption option_;
    // Learnt for the column's font when first needed.
    mutable std::optional<LogGlyphs> glyphs_;
    // The line laid out last: one the glyphs do not cover is measured and
    // then painted, and shaping it once serves both.
    mutable std::unique_ptr<QTextLayout> laidOut_;
    mutable int laidOutLine_ = -1;

    Place cursor_;
    Place anchor_;
    // Where Up and Down aim, kept across rows of different lengths.
    std::optional<qreal> caretX_;
    bool mouseHeld_ = false;
    bool caretOn_ = false;
    // Text an input method is composing: where it stands, its cursor
    // within it, the formats it is drawn in, and whether the caret hides
    // meanwhile.
    QString preedit_;
    Place preeditAt_;
    int preeditCursor_ = 0;
    QList<QTextLayout::FormatRange> preeditFormats_;
    bool preeditHidesCaret_ = false;
    QBasicTimer blink_;
    std::vector<Edit> undo_;
    std::vector<Edit> redo_;
};

class MemoLog : public orvane::Log {
public:
    explicit MemoLog(LogColumn& memo) : memo_(memo) {}
    void Add(std::string_view line) override { memo_.appendLine(line); }
    void Clear() override { memo_.clear(); }

private:
    LogColumn& memo_;
};
