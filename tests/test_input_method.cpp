// The built program with a real input method: ibus, Debian's, in a session
// and an X server of the test's own, its simple engine composing dead keys
// and Compose sequences, reached through Qt's own ibus plugin as any user of
// ibus reaches it. A panel of the test's own (ibus_panel.py) stands where
// ibus's would and prints where the program says its caret is.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <optional>

#include "end_to_end.h"

namespace {

using orvane_test::kept;

// The log's place in the window, and the height of its rows.
const QRect kLog(624, 8, 153, 585);
constexpr int kRow = 19;

// A clock's line: years back, a tab, the radiocarbon age.
const QRegularExpression kClockLine(QStringLiteral("^\\d+\t\\d+$"));

struct Cursor {
    int x, y, width, height;
};

class InputMethod : public orvane_test::ProgramOnScreen {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startDisplay());
        // No panel, configuration service or emoji picker of ibus's own, and
        // no cache of its engines: only the daemon and the engine it starts.
        session.launch(QStringLiteral("ibus-daemon"), QStringLiteral("ibus-daemon"),
                       {QStringLiteral("--panel=disable"), QStringLiteral("--config=disable"),
                        QStringLiteral("--emoji-extension=disable"), QStringLiteral("--cache=none"),
                        QStringLiteral("--verbose")},
                       env);
        // The daemon takes a moment to write where it listens; the engine is
        // set once it answers.
        orvane_test::Result engine;
        ASSERT_TRUE(orvane_test::waitUntil([&] {
                        engine =
                            orvane_test::run(QStringLiteral("ibus"),
                                             {QStringLiteral("engine"), QStringLiteral("xkb:us::eng")}, env);
                        return engine.ok || !session.isRunning(QStringLiteral("ibus-daemon"));
                    }) &&
                    engine.ok)
            << "ibus engine xkb:us::eng: " << (engine.output + engine.errors).toStdString()
            << " (Debian package ibus)";
        session.launch(QStringLiteral("panel"), QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral("-B"), QStringLiteral(IBUS_PANEL)}, env);
        ASSERT_EQ(session.firstLine(QStringLiteral("panel")).value_or(QString()), QStringLiteral("panel"))
            << "the panel did not start (Debian packages python3-gi and gir1.2-ibus-1.0)";

        QProcessEnvironment program = env;
        program.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        program.insert(QStringLiteral("QT_IM_MODULE"), QStringLiteral("ibus"));
        session.launch(QStringLiteral("orvane"), QStringLiteral(ORVANE_BINARY), {}, program);
        const std::optional<QString> window = waitForWindow();
        ASSERT_TRUE(window) << noWindow();
        const std::optional<QPoint> origin = insideOrigin(*window);
        ASSERT_TRUE(origin) << "no position in \"" << lastGeometry.toStdString() << '"';
        log = kLog.translated(*origin);
        ASSERT_TRUE(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), *window}).ok)
            << "the window took no focus";
        ASSERT_TRUE(orvane_test::waitUntil([&] { return panelSaid(QStringLiteral("focus-in ")); }))
            << "the program's input context never took ibus's focus";
    }

    bool panelSaid(const QString& start) const {
        const QStringList lines = session.printed(QStringLiteral("panel"), "out").split(QLatin1Char('\n'));
        return std::any_of(lines.begin(), lines.end(),
                           [&](const QString& line) { return line.startsWith(start); });
    }

    // Where the program last told ibus its caret was, on the screen.
    std::optional<Cursor> lastCursor() const {
        const QStringList lines = session.printed(QStringLiteral("panel"), "out").split(QLatin1Char('\n'));
        for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
            const QStringList field = line->split(QLatin1Char(' '));
            if (field.size() == 5 && field[0] == QLatin1String("cursor"))
                return Cursor{field[1].toInt(), field[2].toInt(), field[3].toInt(), field[4].toInt()};
        }
        return std::nullopt;
    }

    std::string cursorSeen() const {
        const std::optional<Cursor> c = lastCursor();
        return c ? "the caret last said to be at " + std::to_string(c->x) + ", " + std::to_string(c->y) +
                       ", " + std::to_string(c->width) + " x " + std::to_string(c->height)
                 : std::string("no caret place said");
    }

    // The caret said to be in the log's first row, its left edge at least
    // `fromLeft` pixels from the log's left edge.
    bool cursorInFirstRow(int fromLeft = 0) const {
        const std::optional<Cursor> c = lastCursor();
        return c && c->height == kRow && c->y >= log.top() && c->y < log.top() + kRow &&
               c->x >= log.left() + fromLeft && c->x < log.right();
    }

    // Whether the log's first row shows, right of `x`, a line of one colour
    // across at least 7 pixels, as an underline is and no digit.
    bool underlineAfter(const QImage& shot, int x) const {
        for (int y = log.top(); y < log.top() + kRow + 4; ++y) {
            const QRgb background = shot.pixel(log.right() - 2, y);
            int run = 0;
            for (int at = x + 1; at < x + 16; ++at) {
                const QRgb here = shot.pixel(at, y);
                run = here != background && (run == 0 || here == shot.pixel(at - 1, y)) ? run + 1 : 0;
                if (run >= 7)
                    return true;
            }
        }
        return false;
    }

    void keys(const QStringList& names) {
        const orvane_test::Result pressed = xdotool(
            QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100")} + names);
        EXPECT_TRUE(pressed.ok) << "xdotool key: " << pressed.errors.toStdString();
    }

    // The log's text, copied out through the clipboard; the caret then goes
    // back to the start, and `right` characters on.
    QString logText(qsizetype right = 0) {
        QStringList names{QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c"), QStringLiteral("ctrl+Home")};
        for (qsizetype i = 0; i < right; ++i)
            names << QStringLiteral("Right");
        keys(names);
        return orvane_test::run(
                   QStringLiteral("xclip"),
                   {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")}, env)
            .output;
    }

    QRect log;
};

// Keys that compose one character: dead keys and the Compose key.
struct Composed {
    QStringList keys;
    QString text;
};

// Typed at the start of the log, each character composed by ibus is drawn
// underlined while it is composed, then lands there, after those before it,
// with nothing of the keys that made it; a click elsewhere commits what is
// pending; the input method is told the caret's place after each, after the
// click, after a jump to the end and after the view scrolls.
TEST_F(InputMethod, ComposedTextLandsAtTheCaretWhichTheInputMethodFollows) {
    // More lines than the view holds, so that the view can scroll.
    QString text;
    ASSERT_TRUE(orvane_test::waitUntil([&] {
        text = logText();
        return text.count(QLatin1Char('\n')) >= 40;
    })) << "the log did not fill: "
        << text.toStdString();
    ASSERT_TRUE(orvane_test::waitUntil([&] { return cursorInFirstRow(); }))
        << "after Ctrl+Home " << cursorSeen() << ", not in the log's first row from " << log.top();

    const Composed cases[] = {
        {{QStringLiteral("dead_acute"), QStringLiteral("e")}, QStringLiteral("é")},
        {{QStringLiteral("dead_ogonek"), QStringLiteral("a")}, QStringLiteral("ą")},
        {{QStringLiteral("dead_abovedot"), QStringLiteral("z")}, QStringLiteral("ż")},
        {{QStringLiteral("Multi_key"), QStringLiteral("o"), QStringLiteral("c")}, QStringLiteral("©")},
    };
    QString typed;
    int caretX = lastCursor()->x;
    for (const Composed& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The keys before the last compose: ibus shows what it has so far,
        // underlined, at the caret, and the log draws it there.
        const QImage before = screenshot();
        keys(c.keys.mid(0, c.keys.size() - 1));
        QImage composing;
        EXPECT_TRUE(orvane_test::waitUntil([&] {
            composing = screenshot();
            return underlineAfter(composing, caretX) && !underlineAfter(before, caretX);
        })) << "no text being composed is drawn underlined right of "
            << caretX << kept(composing, "composing") << kept(before, "before-composing");
        keys(c.keys.mid(c.keys.size() - 1));
        typed += c.text;
        QStringList lines;
        const QRegularExpression first(QLatin1Char('^') + QRegularExpression::escape(typed) +
                                       QStringLiteral("\\d+\t\\d+$"));
        EXPECT_TRUE(orvane_test::waitUntil([&] {
            text = logText(typed.size());
            lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            return !lines.isEmpty() && first.match(lines.first()).hasMatch();
        })) << "the log does not start with \""
            << typed.toStdString() << "\" and a clock's line:\n"
            << text.left(300).toStdString();
        for (const QString& line : lines.mid(1))
            EXPECT_TRUE(kClockLine.match(line).hasMatch())
                << "a line not the clock's: \"" << line.toStdString() << '"';
        // The caret after the new letter, and ibus told so.
        EXPECT_TRUE(orvane_test::waitUntil([&] { return cursorInFirstRow(caretX - log.left() + 1); }))
            << cursorSeen() << ", not right of " << caretX << " in the first row";
        if (const std::optional<Cursor> now = lastCursor())
            caretX = now->x;
    }

    // A click on another line while a dead key is pending: the program asks
    // ibus to commit, and what it showed lands where it was begun, the
    // caret going to the line clicked, as in a QPlainTextEdit.
    keys({QStringLiteral("dead_acute")});
    QImage composing;
    ASSERT_TRUE(orvane_test::waitUntil([&] {
        composing = screenshot();
        return underlineAfter(composing, caretX);
    })) << "the dead key shows nothing"
        << kept(composing, "dead-key");
    constexpr int clickedRow = 5;
    const QPoint click(log.left() + 30, log.top() + clickedRow * kRow + kRow / 2);
    const orvane_test::Result clicked =
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(click.x()),
                 QString::number(click.y()), QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(clicked.ok) << "xdotool: " << clicked.errors.toStdString();
    EXPECT_TRUE(orvane_test::waitUntil([&] {
        const std::optional<Cursor> c = lastCursor();
        return c && c->y > click.y() - kRow && c->y <= click.y() && c->height == kRow;
    })) << "after the click "
        << cursorSeen() << ", not in the row clicked at " << click.y();
    const QRegularExpression committed(QLatin1Char('^') + QRegularExpression::escape(typed) +
                                       QStringLiteral("\\D\\d+\t\\d+$"));
    QStringList lines;
    EXPECT_TRUE(orvane_test::waitUntil([&] {
        text = logText(typed.size() + 1);
        lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return !lines.isEmpty() && committed.match(lines.first()).hasMatch();
    })) << "the accent shown did not land after \""
        << typed.toStdString() << "\":\n"
        << text.left(300).toStdString();
    for (const QString& line : lines.mid(1))
        EXPECT_TRUE(kClockLine.match(line).hasMatch())
            << "a line not the clock's: \"" << line.toStdString() << '"';

    // The caret at the end, in the view's last row, where the newest line is.
    keys({QStringLiteral("ctrl+End")});
    EXPECT_TRUE(orvane_test::waitUntil([&] {
        const std::optional<Cursor> c = lastCursor();
        return c && c->height == kRow && c->y + c->height <= log.bottom() + 1 &&
               c->y + c->height > log.bottom() + 1 - 2 * kRow;
    })) << "after Ctrl+End "
        << cursorSeen() << ", not in the last row of the view that ends at " << log.bottom();

    // Back to the start, and the view scrolled down with the wheel: the caret
    // stays on the first line, now above the view, and ibus is told.
    keys({QStringLiteral("ctrl+Home")});
    ASSERT_TRUE(orvane_test::waitUntil([&] { return cursorInFirstRow(); })) << cursorSeen();
    const QPoint over = log.center();
    const orvane_test::Result scrolled =
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(over.x()),
                 QString::number(over.y()), QStringLiteral("click"), QStringLiteral("5")});
    ASSERT_TRUE(scrolled.ok) << "xdotool: " << scrolled.errors.toStdString();
    EXPECT_TRUE(orvane_test::waitUntil([&] {
        const std::optional<Cursor> c = lastCursor();
        return c && c->height == kRow && c->y + c->height <= log.top();
    })) << "after the wheel "
        << cursorSeen() << ", not wholly above the view's top at " << log.top();
}

}  // namespace
