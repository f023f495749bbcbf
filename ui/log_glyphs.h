// The clock's log lines are digits, a sign and a tab. Shaping each one
// through QTextLayout was most of what the log cost a step; here the glyphs
// and advances of those few characters are learnt once for a font, from
// QTextLayout itself, and a line made only of them is placed on its row as
// QTextLayout places it. A line holding anything else, or too wide for one
// row, is left to QTextLayout.
#pragma once

#include <QFont>
#include <QPointF>
#include <QRawFont>
#include <QTextOption>
#include <array>
#include <string_view>

class QPainter;

class LogGlyphs {
public:
    // Covers nothing.
    LogGlyphs() = default;
    // Covers nothing either where the font's glyphs do not sit side by side
    // as simply as that: kerned, joined or from a fallback font.
    LogGlyphs(const QFont& font, const QTextOption& option);

    // Whether `line` (UTF-8) is one this draws, on a single row `width` wide.
    bool covers(std::string_view line, int width) const;
    // A covered line, its row's top left at `rowTopLeft`, in the painter's pen.
    void draw(QPainter& painter, QPointF rowTopLeft, std::string_view line) const;

private:
    // Positions are in 1/64 pixel, as QTextLayout keeps them, so that they
    // add up exactly as its own do.
    struct Glyph {
        quint32 index = 0;
        int advance = 0;  // 0: not covered
    };
    bool learn(const QFont& font, const QTextOption& option);
    const Glyph* glyphOf(char c) const;
    // The end of the line, calling `place(index, x)` for each glyph; -1 where
    // a character is not covered.
    template <typename Place>
    int placeLine(std::string_view line, Place&& place) const;

    QRawFont rawFont_;
    std::array<Glyph, 128> glyphs_{};
    int tabStop_ = 0;  // 0: nothing covered
    int overhang_ = 0;
    qreal baseline_ = 0;
};
