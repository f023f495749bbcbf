/*
 * Holds a log's lines as one run of UTF-8 bytes with an end offset per line, and answers in lines,
 * UTF-16 columns and whole-text offsets. Reads cut a line out by the ends on either side of it,
 * then decode it or subtract its extra bytes. The list of wide lines supplies that subtraction, so
 * appending and replacing must keep bytes, ends and wide list in step. An offset becomes a place
 * by two binary searches, first over the wide lines, then over the plain lines between two of
 * them.
 */
#include "log_store.h"

#include <algorithm>
#include <limits>

namespace {

bool isAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The bytes a line has over its characters, counted as its text decodes.
std::uint32_t extraBytes(std::string_view bytes) {
    // ASCII lines skip the decoding. Otherwise "é" gives 2 bytes less 1 character, so 1, and a
    // four-byte emoji gives 2, since it takes two UTF-16 units.
    if (isAscii(bytes))
        return 0;
    return std::uint32_t(bytes.size() - QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).size());
}

}  // namespace

std::uint32_t LogStore::extraOn(int line) const {
    const auto at = wideFrom(line);
    if (at == wide_.end() || at->line != std::uint32_t(line))
        return 0;
    return at->extra - (at == wide_.begin() ? 0 : std::prev(at)->extra);
}

bool LogStore::anyWide(int first, int last) const {
    const auto from = wideFrom(first);
    return from != wide_.end() && from->line <= std::uint32_t(last);
}

// The line must exist. The view points into text_, so it does not outlive a change to the store.
std::string_view LogStore::lineBytes(int line) const {
    const std::uint32_t begin = lineStart(line);
    return std::string_view(text_).substr(begin, ends_[static_cast<std::size_t>(line)] - begin);
}

QString LogStore::lineText(int line) const {
    if (line >= lineCount())
        return {};
    const std::string_view bytes = lineBytes(line);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

int LogStore::columnsOf(int line) const {
    if (line >= lineCount())
        return 0;
    return int(lineBytes(line).size() - extraOn(line));
}

LogPlace LogStore::endPlace() const {
    return lineCount() == 0 ? LogPlace{} : LogPlace{lineCount() - 1, columnsOf(lineCount() - 1)};
}

LogPlace LogStore::placeAt(int offset) const {
    if (lineCount() == 0 || offset <= 0)
        return {};
    if (offset >= characterCount())
        return endPlace();
    // The stretch of lines from the last wide one starting at or before the
    // offset to the next, where offsets follow the bytes alone.
    int low = 0, high = lineCount() - 1;
    // Wide lines start at ascending offsets, which lets this search find the first one starting
    // past the offset.
    const auto next = std::partition_point(wide_.begin(), wide_.end(), [&](const Wide& wide) {
        return offsetOf({int(wide.line), 0}) <= offset;
    });
    if (next != wide_.begin())
        low = int(std::prev(next)->line);
    if (next != wide_.end())
        high = int(next->line) - 1;
    // Its first line may be wide itself; those after it are not.
    const int wide = low;
    const std::uint32_t extraAtWide = extraBefore(wide);
    const std::uint32_t extraPastWide = next == wide_.begin() ? 0 : std::prev(next)->extra;
    const auto start = [&](int line) {
        return int(lineStart(line) - (line == wide ? extraAtWide : extraPastWide)) + line;
    };
    // The last line of the stretch starting at or before the offset.
    while (low < high) {
        // Rounded up, since low = mid would otherwise never advance once low and high are
        // neighbours.
        const int mid = (low + high + 1) / 2;
        if (start(mid) <= offset)
            low = mid;
        else
            high = mid - 1;
    }
    return {low, offset - start(low)};
}

QString LogStore::text(LogPlace from, LogPlace to) const {
    if (to <= from)
        return {};
    if (from.line == to.line)
        return lineText(from.line).mid(from.column, to.column - from.column);
    QString text = lineText(from.line).mid(from.column);
    for (int line = from.line + 1; line < to.line; ++line)
        text += QLatin1Char('\n') + lineText(line);
    return text + QLatin1Char('\n') + lineText(to.line).left(to.column);
}

QString LogStore::text(int start, int end) const {
    const LogPlace from = placeAt(start);
    const LogPlace to = placeAt(end);
    if (to <= from)
        return {};
    // With a wide line in the range, columns are not byte counts, so each line has to be decoded
    // before it is cut.
    if (anyWide(from.line, to.line))
        return text(from, to);
    // Straight from the store's bytes, newlines put back.
    const auto byteAt = [&](LogPlace p) { return lineStart(p.line) + std::uint32_t(p.column); };
    std::string bytes;
    bytes.reserve(byteAt(to) - byteAt(from) + std::size_t(to.line - from.line));
    for (int line = from.line; line <= to.line; ++line) {
        const std::uint32_t begin = line == from.line ? byteAt(from) : lineStart(line);
        const std::uint32_t stop = line == to.line ? byteAt(to) : ends_[static_cast<std::size_t>(line)];
        if (line > from.line)
            bytes += '\n';
        bytes.append(text_, begin, stop - begin);
    }
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

bool LogStore::fits(std::size_t bytes) const {
    return text_.size() + bytes <= std::numeric_limits<std::uint32_t>::max();
}

// Does not check the size itself: the caller asks fits() first, as the end is cut to 32 bits. The
// wide entry takes its line number from lineCount(), so it must be added before the new end is.
void LogStore::append(std::string_view line) {
    if (const std::uint32_t extra = extraBytes(line))
        wide_.push_back({std::uint32_t(lineCount()), (wide_.empty() ? 0 : wide_.back().extra) + extra});
    text_.append(line);
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
}

// To insert without removing, `last` is first - 1, which makes the byte range and the erased ends
// empty. The new state is built in local copies first, so a refusal leaves the store untouched.
bool LogStore::replaceLines(int first, int last, const QStringList& lines) {
    const std::uint32_t begin = lineStart(first);
    const std::uint32_t stop = last < first ? begin : ends_[static_cast<std::size_t>(last)];
    std::string bytes;
    std::vector<std::uint32_t> ends;
    // The wide lines before stay as they are; from the first new line on,
    // each is listed with its own extra bytes, counted up once all are in.
    const auto gone = wideFrom(first);
    std::vector<Wide> wide(wide_.cbegin(), gone);
    for (const QString& line : lines) {
        const std::string utf8 = line.toStdString();
        if (const std::uint32_t extra = extraBytes(utf8))
            wide.push_back({std::uint32_t(first) + std::uint32_t(ends.size()), extra});
        bytes += utf8;
        ends.push_back(begin + std::uint32_t(bytes.size()));
    }
    // Five lines in place of two move later wide lines down by 3; their totals are taken apart
    // here because the ones before them may change.
    const std::int64_t added = std::int64_t(lines.size()) - (last - first + 1);
    for (auto kept = wideFrom(last + 1); kept != wide_.end(); ++kept)
        wide.push_back({std::uint32_t(kept->line + added),
                        kept->extra - (kept == wide_.begin() ? 0 : std::prev(kept)->extra)});
    if (text_.size() - (stop - begin) + bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return false;
    // Sums from the first new entry on; those before already hold totals. After a total of 1, own
    // extras 2 and 3 become 3 and 6. This must precede the move below, which invalidates `gone`.
    for (auto w = wide.begin() + (gone - wide_.cbegin()); w != wide.end(); ++w)
        w->extra += w == wide.begin() ? 0 : std::prev(w)->extra;
    wide_ = std::move(wide);
    text_.replace(begin, stop - begin, bytes);
    const std::int64_t shift = std::int64_t(bytes.size()) - std::int64_t(stop - begin);
    ends_.erase(ends_.begin() + first, ends_.begin() + (last + 1));
    ends_.insert(ends_.begin() + first, ends.begin(), ends.end());
    // Ends after the new lines move by the change in bytes, which is negative when the text
    // shrinks.
    for (std::size_t i = std::size_t(first) + ends.size(); i < ends_.size(); ++i)
        ends_[i] = std::uint32_t(std::int64_t(ends_[i]) + shift);
    if (ends_.size() == 1 && ends_[0] == 0) {
        text_.clear();
        ends_.clear();
        wide_.clear();
    }
    return true;
}

void LogStore::clear() {
    // Swapping with a temporary frees the buffers, where clear() on a string or vector may keep
    // its capacity.
    std::string().swap(text_);
    std::vector<std::uint32_t>().swap(ends_);
    std::vector<Wide>().swap(wide_);
}

std::pair<int, int> boundariesAround(const QString& text, int offset,
                                     QTextBoundaryFinder::BoundaryType type) {
    QTextBoundaryFinder boundary(type, text);
    boundary.setPosition(offset);
    // Tests the offset itself before stepping back, so an offset on an item's edge is the start.
    // For words in "ab cd", offset 1 gives {0, 2}, while offset 2, the end of "ab", gives the gap
    // {2, 3}.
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
