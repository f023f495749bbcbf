// The log's lines in one compact store: every line's UTF-8 bytes end to end
// and where each one ends, four bytes a line beside its text, since the log
// keeps a line a step for as long as the clock runs. Places and offsets count
// UTF-16 characters, as Qt's text boxes do, each line followed by a '\n'
// before the next.
#pragma once

#include <QString>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A place in the text: the line, and the character (UTF-16) within it.
struct LogPlace {
    int line = 0;
    int column = 0;
    friend auto operator<=>(LogPlace, LogPlace) = default;
};

class LogStore {
public:
    int lineCount() const { return static_cast<int>(ends_.size()); }
    std::string_view lineBytes(int line) const;
    // Empty, and 0 characters, past the last line.
    QString lineText(int line) const;
    int columnsOf(int line) const;

    LogPlace endPlace() const;
    int characterCount() const { return offsetOf(endPlace()); }
    int offsetOf(LogPlace place) const;
    // The place of an offset, held to the text.
    LogPlace placeAt(int offset) const;
    QString text(LogPlace from, LogPlace to) const;
    QString text(int start, int end) const;

    // Offsets are 32 bits; whether `bytes` more still fit.
    bool fits(std::size_t bytes) const;
    void append(std::string_view line);
    // Lines `first` to `last` (none where `last` is before `first`) become
    // `lines`. Nothing changes, and it says so, where the text would not fit.
    // Lines that leave a single empty line leave an empty store.
    bool replaceLines(int first, int last, const QStringList& lines);
    // Empties the store and hands its memory back.
    void clear();

private:
    std::uint32_t lineStart(int line) const {
        return line == 0 ? 0 : ends_[static_cast<std::size_t>(line) - 1];
    }

    // Every line's text end to end, and where each one ends.
    std::string text_;
    std::vector<std::uint32_t> ends_;
    // Whether every byte is ASCII, so that a byte is a character.
    bool ascii_ = true;
};

// The boundaries around `offset` in `text`, as Qt's text interface finds
// them for characters, words and sentences.
std::pair<int, int> boundariesAround(const QString& text, int offset, QTextBoundaryFinder::BoundaryType type);
