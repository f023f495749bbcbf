// The Windows program under Wine with a Polish keyboard, in an X server and a
// Wine prefix of the test's own: letters typed with AltGr reach the log.
// make check-windows builds and runs it.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <optional>

#include "end_to_end.h"

namespace {

// A letter of the Polish keyboard typed with AltGr, and the key it is on.
struct AltGrLetter {
    const char* key;
    QString letter;
};

void PrintTo(const AltGrLetter& l, std::ostream* out) { *out << "AltGr+" << l.key; }

class PolishKeyboard : public orvane_test::ProgramOnScreen {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startDisplay());
        // Wine takes the X server's layout as it starts, AltGr on the right Alt.
        const orvane_test::Result layout =
            orvane_test::run(QStringLiteral("setxkbmap"), {QStringLiteral("pl")}, env);
        ASSERT_TRUE(layout.ok) << "setxkbmap pl: " << layout.errors.toStdString()
                               << " (Debian package x11-xkb-utils)";
        ASSERT_NO_FATAL_FAILURE(bootWine());
        session.launch(QStringLiteral("orvane"), QStringLiteral("wine"), {QStringLiteral(ORVANE_WINDOWS_EXE)},
                       env);
    }

    // A key pressed with Control held, each a tenth of a second after the
    // last: Wine misses a Control pressed and let go within one X request.
    void withControl(const QString& key) {
        const orvane_test::Result pressed =
            xdotool({QStringLiteral("keydown"), QStringLiteral("--delay"), QStringLiteral("100"),
                     QStringLiteral("Control_L"), QStringLiteral("key"), QStringLiteral("--delay"),
                     QStringLiteral("100"), key, QStringLiteral("keyup"), QStringLiteral("--delay"),
                     QStringLiteral("100"), QStringLiteral("Control_L")});
        EXPECT_TRUE(pressed.ok) << "xdotool: " << pressed.errors.toStdString();
    }

    // The log's text, copied out through the clipboard; the caret then goes
    // back to the end.
    QString logText() {
        for (const char* key : {"a", "c", "End"})
            withControl(QLatin1String(key));
        return orvane_test::run(
                   QStringLiteral("xclip"),
                   {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")}, env)
            .output;
    }
};

// Each letter lands at the end of the newest line at the time, in the order
// typed, and nothing else of the keys does.
TEST_F(PolishKeyboard, AltGrLettersReachTheLog) {
    const std::optional<QString> window = waitForWindow();
    ASSERT_TRUE(window) << noWindow();
    // Drawn first: Wine gives the keyboard to a window it has shown.
    const std::optional<QPoint> origin = insideOrigin(*window);
    ASSERT_TRUE(origin) << "no position in \"" << lastGeometry.toStdString() << '"';
    QImage shown;
    ASSERT_TRUE(orvane_test::waitUntil([&] {
        shown = screenshot();
        return orvane_test::marksShown(shown, *origin);
    })) << "the window shows no dial"
        << orvane_test::kept(shown, "window");
    // Wine takes keys only once it has made the window the active one, a
    // moment after it shows it: until then the focus is given again, and
    // the log's text copied, which needs the keyboard.
    QString text;
    ASSERT_TRUE(orvane_test::waitUntil([&] {
        return xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), *window}).ok &&
               !(text = logText()).isEmpty();
    })) << "the log's text could not be copied out; the clipboard holds \""
        << text.toStdString() << '"' << orvane_test::kept(screenshot(), "focus");

    const AltGrLetter letters[] = {{"a", QStringLiteral("ą")},
                                   {"z", QStringLiteral("ż")},
                                   {"l", QStringLiteral("ł")},
                                   {"x", QStringLiteral("ź")}};
    const QRegularExpression line(QStringLiteral("^\\d+\t\\d+(.*)$"));
    QString typed;
    for (const AltGrLetter& l : letters) {
        SCOPED_TRACE(::testing::PrintToString(l));
        // AltGr, held down with the letter. Wine 8.0 makes of X's
        // ISO_Level3_Shift a key of its own, not the right Alt with the left
        // Ctrl that Windows reports for AltGr, so the program gets the letter
        // with no modifier held; with Control_L held too, Wine hands over the
        // control character of the letter instead.
        const orvane_test::Result pressed =
            xdotool({QStringLiteral("key"), QStringLiteral("ISO_Level3_Shift+") + QLatin1String(l.key)});
        ASSERT_TRUE(pressed.ok) << "xdotool: " << pressed.errors.toStdString();
        typed += l.letter;
        QString tails, strange;
        EXPECT_TRUE(orvane_test::waitUntil([&] {
            text = logText();
            tails.clear();
            strange.clear();
            for (const QString& each : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const QRegularExpressionMatch match = line.match(each);
                match.hasMatch() ? void(tails += match.captured(1))
                                 : void(strange += each + QLatin1Char('\n'));
            }
            return tails == typed && strange.isEmpty();
        })) << "typed \""
            << typed.toStdString() << "\", the lines' ends hold \"" << tails.toStdString()
            << "\"; lines not the clock's: \"" << strange.toStdString() << "\"; the log's end:\n"
            << text.right(300).toStdString() << orvane_test::kept(screenshot(), "log");
    }
}

}  // namespace
