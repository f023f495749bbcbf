/*
 * Learns, once for a font, the glyph and advance of eleven characters and the tab distance by
 * reading back what QTextLayout does with them, and then places lines by adding whole numbers. The
 * constructor runs learn(), which fills the tables and then compares its own placing of sample
 * lines with QTextLayout's; a mismatch empties them. covers() and draw() share placeLine(), so the
 * width tested is that of the glyphs drawn. covers() has to be asked before draw(), which makes no
 * test of its own.
 */
#include "log_glyphs.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The tab is left out because it has no glyph here; placeLine() deals with it apart.
constexpr std::string_view kCovered = "-0123456789";

// Rounds to the nearest 1/64 pixel: 7.5 becomes 480.
int fixed(qreal pixels) { return static_cast<int>(std::lround(pixels * 64)); }

struct Placed {
    quint32 index;
    int x;
    int y;
    friend bool operator==(const Placed&, const Placed&) = default;
};

// The glyphs QTextLayout places for `text` on one row, and the font they all
// come from; none where they come from more than one.
std::vector<Placed> laidOut(const QString& text, const QFont& font, QTextOption option, QRawFont& rawFont) {
    option.setWrapMode(QTextOption::NoWrap);
    QTextLayout layout(text, font);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine().setLineWidth(1e6);
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // The empty result fails the size checks and comparisons in learn().
    if (runs.size() != 1)
        return {};
    rawFont = runs.front().rawFont();
    const QList<quint32> indexes = runs.front().glyphIndexes();
    const QList<QPointF> positions = runs.front().positions();
    std::vector<Placed> glyphs;
    for (qsizetype i = 0; i < indexes.size(); ++i)
        glyphs.push_back({indexes[i], fixed(positions[i].x()), fixed(positions[i].y())});
    // learn() takes an advance as the distance to the next glyph, so they must run left to right.
    std::sort(glyphs.begin(), glyphs.end(), [](const Placed& a, const Placed& b) { return a.x < b.x; });
    return glyphs;
}

}  // namespace

LogGlyphs::LogGlyphs(const QFont& font, const QTextOption& option) {
    if (!learn(font, option)) {
        // learn() can fail with the table partly filled. The tabStop_ of 0 is what makes covers()
        // refuse.
        glyphs_ = {};
        tabStop_ = 0;
    }
}

bool LogGlyphs::learn(const QFont& font, const QTextOption& option) {
    // Every pair of characters side by side gives each one's glyph and
    // advance, and shows that no pair is kerned or joined.
    std::string pairs;
    for (const char a : kCovered)
        for (const char b : kCovered)
            pairs += {a, b};
    const std::vector<Placed> paired = laidOut(QString::fromStdString(pairs), font, option, rawFont_);
    // A ligature would leave fewer glyphs than characters. The size is tested first, so front()
    // has a glyph to return.
    if (paired.size() != static_cast<size_t>(pairs.size()) || paired.front().x != 0)
        return false;
    const int baseline = paired.front().y;
    // The last glyph has no neighbour to measure against, but its character, 9, has been met
    // before.
    for (size_t i = 0; i + 1 < paired.size(); ++i) {
        Glyph& glyph = glyphs_[static_cast<unsigned char>(pairs[i])];
        const Glyph seen{paired[i].index, paired[i + 1].x - paired[i].x};
        // An advance of 0 marks a character not yet seen, so a measured one must be positive. If 0
        // took 480 before 1 but 470 before 7, the font would be refused.
        if (paired[i].y != baseline || seen.advance <= 0 ||
            (glyph.advance != 0 && (glyph.index != seen.index || glyph.advance != seen.advance)))
            return false;
        glyph = seen;
    }
    baseline_ = baseline / 64.0;

    // A tab goes on to the next multiple of the tab distance: learnt from a
    // tab at the start, then checked past one and two stops.
    QRawFont sameFont;
    const std::vector<Placed> afterTab = laidOut(QStringLiteral("\t0"), font, option, sameFont);
    if (afterTab.size() != 1 || sameFont != rawFont_)
        return false;
    tabStop_ = afterTab.front().x;
    const std::string_view checks[] = {"0\t-", "\t\t0", "-9\t8\t7", "000000000000000000000\t1"};
    for (const std::string_view check : checks) {
        std::vector<Placed> expected;
        placeLine(check, [&](quint32 index, int x) { expected.push_back({index, x, baseline}); });
        const QString text = QString::fromLatin1(check.data(), static_cast<qsizetype>(check.size()));
        if (laidOut(text, font, option, sameFont) != expected || sameFont != rawFont_)
            return false;
    }

    // A row ends where the last glyph's ink does, if that reaches past its
    // advance.
    const QFontMetricsF metrics(font);
    // A negative bearing is ink past the advance: -0.5 pixel gives an overhang of 32.
    for (const char c : kCovered)
        overhang_ = std::max(overhang_, fixed(-metrics.rightBearing(QLatin1Char(c))));
    return tabStop_ > 0;
}

const LogGlyphs::Glyph* LogGlyphs::glyphOf(char c) const {
    // Bytes of a multi-byte UTF-8 character are 128 or more once unsigned, so they fall outside
    // the table.
    const auto code = static_cast<unsigned char>(c);
    return code < glyphs_.size() && glyphs_[code].advance != 0 ? &glyphs_[code] : nullptr;
}

template <typename Place>
int LogGlyphs::placeLine(std::string_view line, Place&& place) const {
    int x = 0;
    for (const char c : line) {
        if (c == '\t') {
            // With stops 5120 apart, 960 goes to 5120, and 5120 itself goes on to 10240.
            x = (x / tabStop_ + 1) * tabStop_;
            continue;
        }
        const Glyph* glyph = glyphOf(c);
        if (!glyph)
            return -1;
        place(glyph->index, x);
        x += glyph->advance;
    }
    return x;
}

bool LogGlyphs::covers(std::string_view line, int width) const {
    if (tabStop_ == 0)
        return false;
    const int end = placeLine(line, [](quint32, int) {});
    return end >= 0 && end + overhang_ < width * 64;
}

void LogGlyphs::draw(QPainter& painter, QPointF rowTopLeft, std::string_view line) const {
    QVarLengthArray<quint32, 24> indexes;
    QVarLengthArray<QPointF, 24> positions;
    placeLine(line, [&](quint32 index, int x) {
        indexes.append(index);
        positions.append(QPointF(x / 64.0, baseline_));
    });
    // An empty line, or one of tabs alone, has no glyphs.
    if (indexes.isEmpty())
        return;
    QGlyphRun run;
    run.setRawFont(rawFont_);
    // The run refers to these arrays without copying them, so they must outlive the drawing.
    run.setRawData(indexes.constData(), positions.constData(), static_cast<int>(indexes.size()));
    painter.drawGlyphRun(rowTopLeft, run);
}
