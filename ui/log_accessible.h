// The log column to a screen reader: an editable text box whose text, caret
// and selection come from the column's compact store, and whose edits go
// through the column as the user's own.
#pragma once

#include <QAccessibleWidget>

class LogColumn;

// Qt finds the two text interfaces only by asking interface_cast, so another interface added to
// these bases must be answered there too.
class AccessibleLog : public QAccessibleWidget,
                      public QAccessibleTextInterface,
                      public QAccessibleEditableTextInterface {
public:
    explicit AccessibleLog(LogColumn* log);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;

    void selection(int index, int* start, int* end) const override;
    // 0 or 1; the selection methods that take an index act only on index 0.
    int selectionCount() const override;
    void addSelection(int start, int end) override;
    void removeSelection(int index) override;
    // `start` becomes the anchor and `end` the caret.
    void setSelection(int index, int start, int end) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int start, int end) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    // Only `start` is brought into view; a long substring may still run past the bottom.
    void scrollToSubstring(int start, int end) override;
    QString attributes(int offset, int* start, int* end) const override;
    // Returns the unit holding `offset`, with `end` one past its last character; both are -1 when
    // there is none.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                             int* end) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                            int* end) const override;

    void deleteText(int start, int end) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int start, int end, const QString& text) override;

private:
    LogColumn* log() const;
    // Lines here are the log's own, ended by '\n', not the rows they wrap to. Both helpers step
    // one character at a time, so their cost grows with the line's length and not the log's.
    int lineStartOf(int offset) const;
    int lineEndOf(int offset) const;
};
