#include "log_store.h"

#include <algorithm>
#include <limits>

namespace {

bool isAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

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
    const std::string_view bytes = lineBytes(line);
    return ascii_ || isAscii(bytes) ? int(bytes.size()) : int(lineText(line).size());
}

LogPlace LogStore::endPlace() const {
    return lineCount() == 0 ? LogPlace{} : LogPlace{lineCount() - 1, columnsOf(lineCount() - 1)};
}

int LogStore::offsetOf(LogPlace place) const {
    if (ascii_)
        return int(lineStart(place.line)) + place.line + place.column;
    int offset = 0;
    for (int line = 0; line < place.line; ++line)
        offset += columnsOf(line) + 1;
    return offset + place.column;
}

LogPlace LogStore::placeAt(int offset) const {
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
    if (!ascii_)
        return text(placeAt(start), placeAt(end));
    // Straight from the store's bytes, newlines put back.
    const LogPlace from = placeAt(start);
    const LogPlace to = placeAt(end);
    if (to <= from)
        return {};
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

void LogStore::append(std::string_view line) {
    ascii_ = ascii_ && isAscii(line);
    text_.append(line);
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
}

bool LogStore::replaceLines(int first, int last, const QStringList& lines) {
    const std::uint32_t begin = lineStart(first);
    const std::uint32_t stop = last < first ? begin : ends_[static_cast<std::size_t>(last)];
    std::string bytes;
    std::vector<std::uint32_t> ends;
    for (const QString& line : lines) {
        bytes += line.toStdString();
        ends.push_back(begin + std::uint32_t(bytes.size()));
    }
    if (text_.size() - (stop - begin) + bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return false;
    ascii_ = ascii_ && isAscii(bytes);
    text_.replace(begin, stop - begin, bytes);
    const std::int64_t shift = std::int64_t(bytes.size()) - std::int64_t(stop - begin);
    ends_.erase(ends_.begin() + first, ends_.begin() + (last + 1));
    ends_.insert(ends_.begin() + first, ends.begin(), ends.end());
    for (std::size_t i = std::size_t(first) + ends.size(); i < ends_.size(); ++i)
        ends_[i] = std::uint32_t(std::int64_t(ends_[i]) + shift);
    if (ends_.size() == 1 && ends_[0] == 0) {
        text_.clear();
        ends_.clear();
    }
    return true;
}

void LogStore::clear() {
    std::string().swap(text_);
    std::vector<std::uint32_t>().swap(ends_);
    ascii_ = true;
}

std::pair<int, int> boundariesAround(const QString& text, int offset,
                                     QTextBoundaryFinder::BoundaryType type) {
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
