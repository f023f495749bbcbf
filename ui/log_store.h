// The log's lines in one compact store: every line's UTF-8 bytes end to end
// and where each one ends, four bytes a line beside its text, since the log
// keeps a line a step for as long as the clock runs. Places and offsets count
// UTF-16 characters, as Qt's text boxes do, each line followed by a '\n'
// before the next. A byte is a character but on the few lines that hold
// something other than ASCII, the user's; those alone are listed, with the
// bytes they have over their characters, so that an offset costs the same
// however many of them there are and wherever they stand.
#pragma once

#include <QString>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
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
    // Each line before is its bytes, less those over its characters, and a
    // '\n'.
    int offsetOf(LogPlace place) const {
        return int(lineStart(place.line) - extraBefore(place.line)) + place.line + place.column;
    }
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

    // A line holding more bytes than characters, and how many more it and
    // every such line before it hold.
    struct Wide {
        std::uint32_t line;
        std::uint32_t extra;
    };
    // Bytes over characters before a line, and on it.
    std::uint32_t extraBefore(int line) const {
        // Before the first wide line or after the last, as most lines of a
        // log with few wide ones are, it is known at once.
        if (wide_.empty() || wide_.front().line >= std::uint32_t(line))
            return 0;
        if (wide_.back().line < std::uint32_t(line))
            return wide_.back().extra;
        const auto from = wideFrom(line);
        return from == wide_.begin() ? 0 : std::prev(from)->extra;
    }
    std::uint32_t extraOn(int line) const;
    bool anyWide(int first, int last) const;
    std::vector<Wide>::const_iterator wideFrom(int line) const {
        return std::lower_bound(wide_.begin(), wide_.end(), std::uint32_t(line),
                                [](const Wide& wide, std::uint32_t l) { return wide.line < l; });
    }

    // Every line's text end to end, and where each one ends.
    std::string text_;
    std::vector<std::uint32_t> ends_;
    // The wide lines in order, each with the running count of extra bytes.
    std::vector<Wide> wide_;
};

// The boundaries around `offset` in `text`, as Qt's text interface finds
// them for characters, words and sentences.
std::pair<int, int> boundariesAround(const QString& text, int offset, QTextBoundaryFinder::BoundaryType type);
