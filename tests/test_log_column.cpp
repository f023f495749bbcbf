// The log column in the window: one line a step, scrolled by a blit, and a
// text box like any other, for the user and for a screen reader.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QTimer>
#include <QTranslator>
#include <functional>
#include <utility>
#include <vector>

#include "clock_cycle.h"
#include "expected.h"
#include "form_orvane.h"
#include "log_glyphs.h"
#include "menu_translations.h"
#include "qt_test_main.h"
#include "translations.h"
#include "window_helpers.h"

namespace {

using orvane_test::logOnScreen;
using orvane_test::steps;
using orvane_test::wheelOverLog;

using WindowLog = orvane_test::ShownWindow;

// The clock's line for a number of years back.
QString line(int yearsBack) { return QString::fromStdString(orvane_test::line(yearsBack)); }

// Qt's own texts, such as the log's context menu, follow the user's language;
// where the system has no translation they stay in English.
TEST_F(WindowLog, LogMenuSpeaksTheUsersLanguage) {
    ui.Timer1->stop();
    for (const orvane_test::MenuTranslation& c : orvane_test::menuTranslations()) {
        SCOPED_TRACE(c.locale);
        QTranslator* translator =
            installQtTranslations(*QCoreApplication::instance(), QLocale(QLatin1String(c.locale)));
        EXPECT_EQ(translator != nullptr, c.translated) << "Debian package qt6-translations-l10n";
        // Opened as the user does, with the right button on the log; read
        // and closed from within the menu's own event loop.
        QStringList texts;
        bool shown = false;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            shown = true;
            for (const QAction* action : menu->actions())
                if (!action->isSeparator())
                    texts << action->text().section(QLatin1Char('\t'), 0, 0);
            menu->close();
        });
        QTest::mouseClick(form.windowHandle(), Qt::RightButton, Qt::NoModifier,
                          ui.Memo1->geometry().center());
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown) << "no context menu";
        EXPECT_EQ(texts, c.texts);
        // Said by the offscreen platform of every popup, not by the program.
        for (const char* said :
             {"This plugin does not support raise()", "This plugin does not support grabbing the keyboard"})
            orvane_test::qtWarnings().removeAll(QLatin1String(said));
        if (translator) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
}

// The log's glyphs draw a line exactly as QTextLayout draws it, at any pixel
// ratio; a line with other characters, or too wide for one row, they leave to
// QTextLayout.
TEST_F(WindowLog, LogGlyphsDrawLinesAsTheTextLayoutDoes) {
    struct Case {
        const char* line;
        bool covered;
    };
    const Case cases[] = {
        {"0\t43", true},
        {"13799\t11947", true},
        {"-1\t-120", true},
        {"9876543210-", true},
        {"7", true},
        {"", true},
        {"\t", true},
        {"12\t", true},
        {"123456789012345", true},  // as wide as a row takes
        {"1234567890123456", false},
        {"0\t\t1", false},
        {"x0\t43", false},
        {"1 2", false},
        {"1,5\t3", false},
        {"\xc5\xbc\xc3\xb3\xc5\x82w", false},
    };
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QFont font = ui.Memo1->font();
    const LogGlyphs glyphs(font, option);
    const int width = ui.Memo1->width() - 8;
    const QPointF rowTopLeft(4, 3);
    const QColor grey(0x80, 0x80, 0x80);
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << '"' << c.line << "\" at ratio " << ratio);
            const std::string_view line = c.line;
            ASSERT_EQ(glyphs.covers(line, width), c.covered);
            if (!c.covered)
                continue;
            const auto picture = [&](const std::function<void(QPainter&)>& draw) {
                QImage image(QSize(width + 8, 30) * ratio, QImage::Format_RGB32);
                image.setDevicePixelRatio(ratio);
                image.fill(background());
                QPainter painter(&image);
                painter.setPen(grey);
                draw(painter);
                return image;
            };
            const QImage fast = picture([&](QPainter& p) { glyphs.draw(p, rowTopLeft, line); });
            const QImage laidOut = picture([&](QPainter& p) {
                QTextLayout layout(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())), font);
                layout.setTextOption(option);
                layout.beginLayout();
                layout.createLine().setLineWidth(width);
                layout.endLayout();
                ASSERT_EQ(layout.lineCount(), 1);
                layout.draw(&p, rowTopLeft);
            });
            EXPECT_TRUE(fast == laidOut);
            EXPECT_EQ(fast == picture([](QPainter&) {}), line.find_first_not_of('\t') == line.npos)
                << "drew nothing, or drew something where there is nothing to draw";
        }
    }
}

// Whatever the log holds, typed text and lines too wide for a row among the
// clock's own, and wherever its caret and selection are, the column shows it
// as a QPlainTextEdit of the same font, colours and size shows the same text.
TEST_F(WindowLog, LogLooksAsATextBoxDoes) {
    ui.Timer1->stop();
    const char* lines[] = {"0\t43",
                           "x0\t43",
                           "",
                           "1 2\t3",
                           "\xc5\xbc\xc3\xb3\xc5\x82w\t12",
                           "123456789012345678901234567890",
                           "0\t\t\t1",
                           "13799\t11947",
                           "-1\t-1",
                           "a long line of words that wraps",
                           "\t"};
    LogColumn* log = ui.Memo1;
    for (const char* line : lines)
        log->appendLine(line);
    QPlainTextEdit box(&form);
    box.setGeometry(log->geometry());
    box.setFrameShape(QFrame::NoFrame);
    box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box.setFont(log->font());
    box.setPalette(log->palette());
    box.setPlainText(log->toPlainText());
    box.show();
    const int end = log->characterCount();
    struct Case {
        const char* what;
        int anchor;
        int position;
        bool focused;
    };
    const Case cases[] = {
        {"without focus", end, end, false},
        {"its caret at the end", end, end, true},
        {"its caret inside a line", 7, 7, true},
        {"its caret in a wrapped line's second row", 95, 95, true},
        {"a selection over lines", 3, 40, true},
        {"a selection ending in a wrapped line", 50, 100, true},
        {"a selection, focus elsewhere", 3, 40, false},
        {"everything selected", 0, end, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log->setSelection(c.anchor, c.position);
        QTextCursor cursor(box.document());
        cursor.setPosition(c.anchor);
        cursor.setPosition(c.position, QTextCursor::KeepAnchor);
        box.setTextCursor(cursor);
        ASSERT_EQ(log->selectedText(), cursor.selectedText().replace(QChar::ParagraphSeparator, '\n'));
        (c.focused ? static_cast<QWidget*>(log) : ui.Button3)->setFocus(Qt::TabFocusReason);
        const QImage column = log->grab().toImage().convertToFormat(QImage::Format_RGB32);
        (c.focused ? static_cast<QWidget*>(&box) : ui.Button3)->setFocus(Qt::TabFocusReason);
        const QImage textBox = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(column == textBox) << orvane_test::picturesDiffer(column, textBox);
    }
}

// Scrolled back, by wheel or keys, the log stays where the user put it while
// the steps go on; back at the bottom it follows the newest line again.
TEST_F(WindowLog, LogScrolledBackStaysThereAndFollowsAgainAtTheBottom) {
    ui.Timer1->stop();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return [&, k, m] { QTest::keyClick(form.windowHandle(), k, m); };
    };
    struct Case {
        const char* what;
        std::function<void()> back;
        std::function<void()> forth;
        int forthToBottom;  // after the back and 30 new lines; 0: any number
    };
    const Case cases[] = {
        {"wheel", [&] { wheelOverLog(form, 120); }, [&] { wheelOverLog(form, -120); }, 11},
        {"wheel, half turns", [&] { wheelOverLog(form, 2 * 60); }, [&] { wheelOverLog(form, -60); }, 22},
        {"Ctrl and arrow keys", key(Qt::Key_Up, Qt::ControlModifier), key(Qt::Key_Down, Qt::ControlModifier),
         31},
        {"page keys", key(Qt::Key_PageUp), key(Qt::Key_PageDown), 0},
        {"Ctrl+Home and Ctrl+End", key(Qt::Key_Home, Qt::ControlModifier),
         key(Qt::Key_End, Qt::ControlModifier), 1},
        // 40 rows up, then down past the 30 new lines to the end.
        {"the caret, up and down",
         [&] {
             for (int i = 0; i < 40; ++i)
                 key(Qt::Key_Up)();
         },
         key(Qt::Key_Down), 70},
    };
    LogColumn* log = ui.Memo1;
    log->setFocus(Qt::TabFocusReason);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        steps(form, 100);
        key(Qt::Key_End, Qt::ControlModifier)();
        ASSERT_TRUE(log->followsNewest());
        c.back();
        EXPECT_FALSE(log->followsNewest());
        const int first = log->firstLineInView();
        EXPECT_LT(log->lastLineInView(), log->lineCount() - 1);
        // The whole rows in view; a caret at the end moves on below them.
        const auto rows = [&] {
            const QImage shown = logOnScreen(form);
            return shown.copy(0, 0, shown.width(),
                              (log->lastLineInView() - first + 1) * QFontMetrics(log->font()).height());
        };
        const QImage before = rows();
        steps(form, 30);
        EXPECT_EQ(log->firstLineInView(), first) << "snapped away from where the user scrolled";
        EXPECT_TRUE(rows() == before);
        int times = 0;
        for (; times < 100 && !log->followsNewest(); ++times)
            c.forth();
        if (c.forthToBottom != 0) {
            EXPECT_EQ(times, c.forthToBottom);
        }
        EXPECT_TRUE(log->followsNewest());
        steps(form, 5);
        EXPECT_EQ(log->lastLineInView(), log->lineCount() - 1);
        EXPECT_EQ(QApplication::focusWidget(), log);
    }
}

// A step scrolls the log by one blit and paints only the new row, and the
// caret's old place when it moves with the end (at a fractional pixel ratio
// Qt repaints the rows instead); what that leaves on screen, through
// scrolling back and forth and wraps, is the log painted afresh.
TEST_F(WindowLog, LogPaintsOnlyTheNewRowAndStaysWhole) {
    ui.Timer1->stop();
    for (const bool focused : {false, true}) {
        SCOPED_TRACE(focused ? "the log focused, its caret at the end" : "a button focused");
        (focused ? static_cast<QWidget*>(ui.Memo1) : ui.Button1)->setFocus(Qt::TabFocusReason);
        orvane_test::PaintRecorder recorder;
        steps(form, 100);
        QCoreApplication::processEvents();
        ui.Memo1->installEventFilter(&recorder);
        steps(form, 1);
        QCoreApplication::processEvents();
        ui.Memo1->removeEventFilter(&recorder);
        const int row = QFontMetrics(ui.Memo1->font()).height();
        const QRect newRow = recorder.painted.boundingRect() &
                             QRect(0, ui.Memo1->height() - 2 * row, ui.Memo1->width(), 2 * row);
        ASSERT_FALSE(recorder.painted.isEmpty());
        const QRect rest = recorder.painted
                               .subtracted(QRegion(QRect(0, recorder.painted.boundingRect().bottom() - row,
                                                         ui.Memo1->width(), row + 1)))
                               .boundingRect();
        EXPECT_GT(newRow.top(), ui.Memo1->height() / 2);
        if (focused) {
            EXPECT_LE(rest.width(), 3) << "more than the caret's old place above the new row";
            EXPECT_LE(rest.height(), row + 1);
        } else {
            EXPECT_TRUE(rest.isEmpty()) << "painted above the new row";
        }
    }
    orvane_test::expectLogWholeThroughScrollsAndWraps(form);
}

// The log is a text box from the start: Tab out and back, and its caret is
// where it stood (at the end the first time), the view where it was, and
// typing goes in at the caret; a click puts the caret under the mouse.
TEST_F(WindowLog, CaretStaysWhereItStoodAndTypingGoesThere) {
    ui.Timer1->stop();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    LogColumn* log = ui.Memo1;
    const auto lineOf = [&](int n) { return log->toPlainText().section(QLatin1Char('\n'), n, n); };
    steps(form, 100);
    QTest::keyClick(form.windowHandle(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), ui.Button1);
    QTest::keyClick(form.windowHandle(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), log);
    EXPECT_EQ(log->cursorPosition(), log->characterCount()) << "not at the end the first time";
    EXPECT_TRUE(log->followsNewest());
    orvane_test::type(form, "W");
    EXPECT_EQ(lineOf(99), line(99) + "W");
    EXPECT_TRUE(log->followsNewest()) << "the view jumped";
    steps(form, 1);
    EXPECT_EQ(lineOf(100), line(100)) << "the clock's line went elsewhere";
    EXPECT_EQ(log->lastLineInView(), 100);

    // A click on the third row from the top, after its second character.
    const int first = log->firstLineInView();
    const int row = QFontMetrics(log->font()).height();
    const QPoint third =
        log->geometry().topLeft() +
        QPoint(4 + 2 * QFontMetrics(log->font()).horizontalAdvance('0') + 1, 2 * row + row / 2);
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, Qt::NoModifier, third);
    const int clicked = first + 2;
    EXPECT_EQ(log->cursorPosition(), log->text(0, log->characterCount()).indexOf(line(clicked)) + 2);
    QTest::keyClick(form.windowHandle(), Qt::Key_Tab);
    steps(form, 10);
    QTest::keyClick(form.windowHandle(), Qt::Key_Backtab);
    orvane_test::type(form, "Z");
    EXPECT_EQ(lineOf(clicked), line(clicked).left(2) + "Z" + line(clicked).mid(2));
    EXPECT_EQ(lineOf(110), line(110)) << "the new lines are not the clock's";
}

// While the user holds a selection or a mouse button the view stays and the
// selection keeps what it held, through steps and a switch to another window
// and back; with nothing selected, back at the bottom, the log follows again.
TEST_F(WindowLog, SelectionHoldsTheViewAndOutlastsAWindowSwitch) {
    ui.Timer1->stop();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    LogColumn* log = ui.Memo1;
    steps(form, 100);
    const int row = QFontMetrics(log->font()).height();
    const QPoint from = log->geometry().topLeft() + QPoint(5, 2 * row + row / 2);
    const QPoint to = from + QPoint(20, 3 * row);
    QTest::mousePress(form.windowHandle(), Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent drag(QEvent::MouseMove, QPointF(to), form.mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.windowHandle(), &drag);
    const QString selected = log->selectedText();
    ASSERT_EQ(selected.count('\n'), 3) << selected.toStdString();
    const int first = log->firstLineInView();
    steps(form, 20);
    EXPECT_EQ(log->firstLineInView(), first) << "the view moved under the mouse";
    EXPECT_EQ(log->selectedText(), selected);
    QTest::mouseRelease(form.windowHandle(), Qt::LeftButton, Qt::NoModifier, to);
    steps(form, 20);
    EXPECT_EQ(log->firstLineInView(), first) << "the view moved away from the selection";
    EXPECT_EQ(log->selectedText(), selected);

    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    steps(form, 5);
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(QApplication::focusWidget(), log);
    EXPECT_EQ(log->selectedText(), selected) << "lost in the switch";
    QApplication::clipboard()->clear();
    QTest::keyClick(form.windowHandle(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), selected);

    // Everything selected: new lines do not join it.
    QTest::keyClick(form.windowHandle(), Qt::Key_A, Qt::ControlModifier);
    const QString all = log->selectedText();
    steps(form, 3);
    EXPECT_EQ(log->selectedText(), all);

    // Nothing selected and back at the bottom: following again.
    QTest::keyClick(form.windowHandle(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(log->followsNewest());
    steps(form, 3);
    EXPECT_EQ(log->lastLineInView(), log->lineCount() - 1);
}

// Keys edit and select as in any text box, the Polish and German keyboards'
// letters from an input method among them.
TEST_F(WindowLog, KeysEditAndSelectAsInATextBox) {
    ui.Timer1->stop();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    LogColumn* log = ui.Memo1;
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    };
    struct Case {
        const char* what;
        std::vector<Key> keys;
        const char* text;      // the log after the keys
        const char* selected;  // and what is selected
    };
    // The log holds "0\t43\n1\t90\n2\t135", the caret at its end.
    const Case cases[] = {
        {"a letter", {{Qt::Key_X}}, "0\t43\n1\t90\n2\t135x", ""},
        {"Backspace", {{Qt::Key_Backspace}}, "0\t43\n1\t90\n2\t13", ""},
        {"Left, Delete", {{Qt::Key_Left}, {Qt::Key_Delete}}, "0\t43\n1\t90\n2\t13", ""},
        {"Return between lines", {{Qt::Key_Home}, {Qt::Key_Return}}, "0\t43\n1\t90\n\n2\t135", ""},
        {"Shift+Up", {{Qt::Key_Up, Qt::ShiftModifier}}, "0\t43\n1\t90\n2\t135", "\n2\t135"},
        {"Shift+Home", {{Qt::Key_Home, Qt::ShiftModifier}}, "0\t43\n1\t90\n2\t135", "2\t135"},
        {"Ctrl+Shift+Home",
         {{Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier}},
         "0\t43\n1\t90\n2\t135",
         "0\t43\n1\t90\n2\t135"},
        {"Shift+Left, a letter",
         {{Qt::Key_Left, Qt::ShiftModifier}, {Qt::Key_Y}},
         "0\t43\n1\t90\n2\t13y",
         ""},
        {"Ctrl+A, Backspace", {{Qt::Key_A, Qt::ControlModifier}, {Qt::Key_Backspace}}, "", ""},
        {"Ctrl+Backspace", {{Qt::Key_Backspace, Qt::ControlModifier}}, "0\t43\n1\t90\n2\t", ""},
        {"Up keeps the column", {{Qt::Key_Up}, {Qt::Key_Up}, {Qt::Key_X}}, "0\t43x\n1\t90\n2\t135", ""},
        {"Escape and F5 do nothing", {{Qt::Key_Escape}, {Qt::Key_F5}}, "0\t43\n1\t90\n2\t135", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log->clear();
        steps(form, 3);
        ui.Button5->click();
        log->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(log->toPlainText(), "0\t43\n1\t90\n2\t135");
        for (const Key& k : c.keys)
            QTest::keyClick(form.windowHandle(), k.key, k.modifiers);
        EXPECT_EQ(log->toPlainText(), QString::fromUtf8(c.text));
        EXPECT_EQ(log->selectedText(), QString::fromUtf8(c.selected));
        log->clear();
    }

    steps(form, 3);
    log->setFocus(Qt::TabFocusReason);
    // Text being composed shows at the caret but is not yet the log's.
    const QImage before = log->grab().toImage();
    QInputMethodEvent composing(QStringLiteral("zol"), {});
    QApplication::sendEvent(QGuiApplication::focusObject(), &composing);
    EXPECT_EQ(log->toPlainText(), "0\t43\n1\t90\n2\t135");
    EXPECT_FALSE(log->grab().toImage() == before) << "the composed text does not show";
    QInputMethodEvent composed;
    composed.setCommitString(QString::fromUtf8("żółw"));
    QApplication::sendEvent(QGuiApplication::focusObject(), &composed);
    EXPECT_EQ(log->toPlainText(), QString::fromUtf8("0\t43\n1\t90\n2\t135żółw"));
    steps(form, 1);
    EXPECT_EQ(log->toPlainText().section('\n', 3, 3), line(3)) << "the new line is not the clock's";
}

// Text comes in with modifiers as in Qt's own text boxes: AltGr letters as
// Qt on Windows delivers them (Ctrl+Alt, the key of the letter's capital and
// the letter as text), characters beyond the BMP from one key, ZWNJ with
// Ctrl+Shift; and the shortcuts stay shortcuts. Each case goes to the log
// and to a QPlainTextEdit holding the same text, through the window as the
// platform's own events do.
TEST_F(WindowLog, TextWithModifiersGoesInAsInAQPlainTextEdit) {
    ui.Timer1->stop();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    LogColumn* log = ui.Memo1;
    QPlainTextEdit box(&form);
    box.setGeometry(log->geometry());
    box.show();
    const Qt::KeyboardModifiers altGr = Qt::ControlModifier | Qt::AltModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    struct Key {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;  // UTF-8
    };
    struct Case {
        const char* what;
        std::vector<Key> keys;
        const char* after;  // the text after the keys, which held "0\t43\n1\t90\n2\t135"
    };
    const Case cases[] = {
        {"AltGr+a", {{0x104, altGr, "\u0105"}}, "0\t43\n1\t90\n2\t135\u0105"},
        {"AltGr+z, AltGr+x, AltGr+o",
         {{0x17b, altGr, "\u017c"}, {0x179, altGr, "\u017a"}, {0xd3, altGr, "\u00f3"}},
         "0\t43\n1\t90\n2\t135\u017c\u017a\u00f3"},
        {"AltGr+Shift+e", {{0x118, altGr | Qt::ShiftModifier, "\u0118"}}, "0\t43\n1\t90\n2\t135\u0118"},
        {"a surrogate pair from one key",
         {{0, Qt::NoModifier, "\U0001F600"}},
         "0\t43\n1\t90\n2\t135\U0001F600"},
        {"a surrogate pair with AltGr", {{0, altGr, "\U0001D11E"}}, "0\t43\n1\t90\n2\t135\U0001D11E"},
        {"ZWNJ with Ctrl+Shift", {{0x200c, ctrlShift, "\u200c"}}, "0\t43\n1\t90\n2\t135\u200c"},
        {"Alt and a letter", {{Qt::Key_A, Qt::AltModifier, "a"}}, "0\t43\n1\t90\n2\t135a"},
        {"Ctrl and a letter's own text", {{Qt::Key_Q, ctrl, "q"}}, "0\t43\n1\t90\n2\t135"},
        {"Ctrl+Shift and a letter's own text", {{Qt::Key_Q, ctrlShift, "Q"}}, "0\t43\n1\t90\n2\t135"},
        {"Escape's control character", {{Qt::Key_Escape, Qt::NoModifier, "\x1b"}}, "0\t43\n1\t90\n2\t135"},
        {"Ctrl+A, AltGr+a", {{Qt::Key_A, ctrl, "\x01"}, {0x104, altGr, "\u0105"}}, "\u0105"},
        {"Shift+Left, Ctrl+C, Ctrl+V, Ctrl+V",
         {{Qt::Key_Left, Qt::ShiftModifier, ""},
          {Qt::Key_C, ctrl, "\x03"},
          {Qt::Key_V, ctrl, "\x16"},
          {Qt::Key_V, ctrl, "\x16"}},
         "0\t43\n1\t90\n2\t1355"},
        {"Shift+Left, Ctrl+X",
         {{Qt::Key_Left, Qt::ShiftModifier, ""}, {Qt::Key_X, ctrl, "\x18"}},
         "0\t43\n1\t90\n2\t13"},
        {"AltGr+a, Ctrl+Z", {{0x104, altGr, "\u0105"}, {Qt::Key_Z, ctrl, "\x1a"}}, "0\t43\n1\t90\n2\t135"},
        {"AltGr+a, Ctrl+Z, Ctrl+Shift+Z",
         {{0x104, altGr, "\u0105"}, {Qt::Key_Z, ctrl, "\x1a"}, {Qt::Key_Z, ctrlShift, "\x1a"}},
         "0\t43\n1\t90\n2\t135\u0105"},
    };
    const auto typeInto = [&](QWidget* widget, const std::vector<Key>& keys) {
        widget->setFocus(Qt::TabFocusReason);
        for (const Key& k : keys)
            QTest::sendKeyEvent(QTest::Click, form.windowHandle(), Qt::Key(k.key), QString::fromUtf8(k.text),
                                k.modifiers);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log->clear();
        steps(form, 3);
        ui.Button5->click();
        box.setPlainText(log->toPlainText());
        box.moveCursor(QTextCursor::End);
        QApplication::clipboard()->setText(QStringLiteral("P"));
        typeInto(log, c.keys);
        const QString logClipboard = QApplication::clipboard()->text();
        QApplication::clipboard()->setText(QStringLiteral("P"));
        typeInto(&box, c.keys);
        EXPECT_EQ(log->toPlainText(), box.toPlainText());
        EXPECT_EQ(log->toPlainText(), QString::fromUtf8(c.after));
        EXPECT_EQ(log->selectedText(),
                  box.textCursor().selectedText().replace(QChar::ParagraphSeparator, '\n'));
        EXPECT_EQ(log->cursorPosition(), box.textCursor().position());
        EXPECT_EQ(logClipboard, QApplication::clipboard()->text());
    }
}

// An input method meets the log as it meets a QPlainTextEdit of the same
// size, font and text: it is told of the caret's rectangle after every move,
// edit and scroll, and every query has the same answer; what it composes is
// drawn in its formats, with its cursor or none; a click elsewhere commits
// it, or with no input method to commit it drops it, and a change of focus
// leaves it as it was.
TEST_F(WindowLog, InputMethodsMeetTheLogAsAQPlainTextEdit) {
    ui.Timer1->stop();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    LogColumn* log = ui.Memo1;
    QPlainTextEdit box(&form);
    box.setGeometry(log->geometry().translated(-log->width() - 8, 0));
    box.setFrameShape(QFrame::NoFrame);
    box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box.setFont(log->font());
    box.setPalette(log->palette());
    box.show();
    int told = 0;
    QObject::connect(QGuiApplication::inputMethod(), &QInputMethod::cursorRectangleChanged, &box,
                     [&] { ++told; });

    using Action = std::function<void(QWidget*)>;
    using Attribute = QInputMethodEvent::Attribute;
    const auto compose = [](QString preedit, QList<Attribute> attributes, QString commit = {}) -> Action {
        return [=](QWidget* widget) {
            QInputMethodEvent event(preedit, attributes);
            event.setCommitString(commit);
            QApplication::sendEvent(widget, &event);
        };
    };
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) -> Action {
        return [&, k, m](QWidget*) { QTest::keyClick(form.windowHandle(), k, m); };
    };
    const int row = QFontMetrics(log->font()).height();
    const int digit = QFontMetrics(log->font()).horizontalAdvance('0');
    // On the third row from the top, after its second character.
    const auto click = [&](QWidget* widget) {
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          widget->mapTo(&form, QPoint(4 + 2 * digit + 1, 2 * row + row / 2)));
    };
    const auto wheel = [&](QWidget* widget) {
        const QPointF at = widget->geometry().center();
        QWheelEvent turn(at, form.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(form.windowHandle(), &turn);
    };
    QTextCharFormat underlined;
    underlined.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    QTextCharFormat marked;
    marked.setBackground(QColor(0xff, 0xd7, 0x00));
    marked.setForeground(QColor(0x20, 0x40, 0xc0));
    const QList<Attribute> formatted = {{QInputMethodEvent::TextFormat, 0, 3, underlined},
                                        {QInputMethodEvent::TextFormat, 1, 1, marked},
                                        {QInputMethodEvent::Cursor, 1, 1, {}}};
    // Where the caret is, as the input method is told.
    const auto clickAtTheCaret = [&](QWidget* widget) {
        const QRect caret = widget->inputMethodQuery(Qt::ImCursorRectangle).toRectF().toRect();
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          widget->mapTo(&form, caret.center()));
    };
    const auto focusElsewhere = [&](QWidget*) { ui.Button3->setFocus(Qt::TabFocusReason); };

    struct Case {
        const char* what;
        std::vector<Action> actions;
        bool caretStays = false;  // and so the input method is told nothing
    };
    const Case cases[] = {
        {"Left", {key(Qt::Key_Left)}},
        {"Up, Up", {key(Qt::Key_Up), key(Qt::Key_Up)}},
        {"Shift+Home", {key(Qt::Key_Home, Qt::ShiftModifier)}},
        {"Shift+Up, Shift+Up", {key(Qt::Key_Up, Qt::ShiftModifier), key(Qt::Key_Up, Qt::ShiftModifier)}},
        {"a click", {click}},
        {"a letter typed", {key(Qt::Key_X)}},
        {"Backspace", {key(Qt::Key_Backspace)}},
        {"Return", {key(Qt::Key_Return)}},
        {"the wheel", {wheel}},
        {"Up, the wheel", {key(Qt::Key_Up), wheel}},
        {"composing", {compose(QStringLiteral("zol"), {})}},
        {"composing in formats, the cursor inside", {compose(QStringLiteral("zol"), formatted)}},
        {"composing, the caret hidden",
         {compose(QStringLiteral("zol"), {{QInputMethodEvent::Cursor, 0, 0, {}}})}},
        {"composing over a selection",
         {key(Qt::Key_Left, Qt::ShiftModifier), compose(QStringLiteral("zol"), formatted)}},
        {"composed", {compose(QStringLiteral("zol"), formatted), compose({}, {}, QString::fromUtf8("żółw"))}},
        {"composed over two letters before the caret", {[&](QWidget* widget) {
             QInputMethodEvent event(QString(), {});
             event.setCommitString(QStringLiteral("Y"), -2, 2);
             QApplication::sendEvent(widget, &event);
         }}},
        {"selected by the input method",
         {key(Qt::Key_Up), compose({}, {{QInputMethodEvent::Selection, 1, 2, {}}})}},
        {"composing, then a click elsewhere", {compose(QStringLiteral("zol"), formatted), click}},
        {"composing, then a click on it", {compose(QStringLiteral("zol"), formatted), clickAtTheCaret}, true},
        {"composing, then a scroll", {compose(QStringLiteral("zol"), formatted), wheel}},
        {"composing, then the focus elsewhere", {compose(QStringLiteral("zol"), formatted), focusElsewhere}},
    };
    const Qt::InputMethodQueries queries =
        Qt::ImCursorRectangle | Qt::ImAnchorRectangle | Qt::ImCursorPosition | Qt::ImAnchorPosition |
        Qt::ImAbsolutePosition | Qt::ImSurroundingText | Qt::ImCurrentSelection | Qt::ImTextBeforeCursor |
        Qt::ImTextAfterCursor | Qt::ImHints | Qt::ImEnabled | Qt::ImReadOnly | Qt::ImMaximumTextLength;
    struct Seen {
        int told = 0;
        QString text;
        std::vector<std::pair<Qt::InputMethodQuery, QVariant>> answers;
        QImage picture;
    };
    const auto run = [&](QWidget* widget, const Case& c) {
        widget->setFocus(Qt::TabFocusReason);
        for (size_t i = 0; i + 1 < c.actions.size(); ++i)
            c.actions[i](widget);
        told = 0;
        c.actions.back()(widget);
        Seen seen;
        seen.told = told;
        seen.text = widget == log ? log->toPlainText() : box.toPlainText();
        QInputMethodQueryEvent query(queries);
        QApplication::sendEvent(widget, &query);
        for (int bit = 0; bit < 32; ++bit)
            if (queries & (1 << bit))
                seen.answers.emplace_back(Qt::InputMethodQuery(1 << bit),
                                          query.value(Qt::InputMethodQuery(1 << bit)));
        seen.picture = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return seen;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log->clear();
        steps(form, 40);
        ui.Button5->click();
        box.setPlainText(log->toPlainText());
        box.moveCursor(QTextCursor::End);
        const Seen inLog = run(log, c);
        const Seen inBox = run(&box, c);
        EXPECT_EQ(inLog.told > 0, inBox.told > 0)
            << "told " << inLog.told << " times, the text box " << inBox.told;
        if (!c.caretStays) {
            EXPECT_GT(inLog.told, 0) << "the input method was not told where the caret is";
        }
        EXPECT_EQ(inLog.text, inBox.text);
        for (size_t i = 0; i < inLog.answers.size(); ++i) {
            const auto& [what, answer] = inLog.answers[i];
            const QVariant& boxAnswer = inBox.answers[i].second;
            const bool same = answer.userType() == QMetaType::QRectF ? answer.toRectF() == boxAnswer.toRectF()
                                                                     : answer == boxAnswer;
            EXPECT_TRUE(same) << "query " << std::hex << what << std::dec << ": the log answers "
                              << QDebug::toString(answer).toStdString() << ", the text box "
                              << QDebug::toString(boxAnswer).toStdString();
        }
        EXPECT_TRUE(inLog.picture == inBox.picture)
            << orvane_test::picturesDiffer(inLog.picture, inBox.picture);
        // Whatever is left composing goes, as an input method would end it.
        for (QWidget* widget : {static_cast<QWidget*>(log), static_cast<QWidget*>(&box)})
            compose({}, {})(widget);
    }
}

// Ctrl+Z and Ctrl+Shift+Z undo and redo the user's own typing, pasting and
// cutting, each in turn, and never the clock's lines.
TEST_F(WindowLog, UndoTakesBackTheUsersEditsNotTheClocksLines) {
    ui.Timer1->stop();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    LogColumn* log = ui.Memo1;
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(form.windowHandle(), key, modifiers);
    };
    steps(form, 3);
    log->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(log->isUndoAvailable()) << "the clock's lines are undoable";
    press(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(log->toPlainText(), "0\t43\n1\t90\n2\t135");

    orvane_test::type(form, "ab");  // 1: typing, as one step
    steps(form, 2);
    const QString later = '\n' + line(3) + '\n' + line(4);
    const QString typed = "0\t43\n1\t90\n2\t135ab" + later;
    ASSERT_EQ(log->toPlainText(), typed);
    QApplication::clipboard()->setText(QStringLiteral("P\nQ"));
    press(Qt::Key_Home, Qt::ControlModifier);
    press(Qt::Key_V, Qt::ControlModifier);  // 2: pasting
    const QString pasted = "P\nQ" + typed;
    ASSERT_EQ(log->toPlainText(), pasted);
    press(Qt::Key_Right, Qt::ShiftModifier);
    press(Qt::Key_Right, Qt::ShiftModifier);
    press(Qt::Key_X, Qt::ControlModifier);  // 3: cutting
    EXPECT_EQ(QApplication::clipboard()->text(), "0\t");
    const QString cut = "P\nQ43\n1\t90\n2\t135ab" + later;
    ASSERT_EQ(log->toPlainText(), cut);
    steps(form, 1);
    const QString newest = '\n' + line(5);
    struct Case {
        Qt::KeyboardModifiers modifiers;
        QString after;
    };
    const Case cases[] = {
        {Qt::ControlModifier, pasted + newest},
        {Qt::ControlModifier, typed + newest},
        {Qt::ControlModifier, "0\t43\n1\t90\n2\t135" + later + newest},
        {Qt::ControlModifier, "0\t43\n1\t90\n2\t135" + later + newest},  // nothing left to undo
        {Qt::ControlModifier | Qt::ShiftModifier, typed + newest},
        {Qt::ControlModifier | Qt::ShiftModifier, pasted + newest},
        {Qt::ControlModifier | Qt::ShiftModifier, cut + newest},
        {Qt::ControlModifier | Qt::ShiftModifier, cut + newest},  // nothing left to redo
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "key " << i);
        press(Qt::Key_Z, cases[i].modifiers);
        EXPECT_EQ(log->toPlainText(), cases[i].after);
    }
    // A wrap empties the log, and what there was to undo with it.
    ui.Button2->click();
    ui.Button2->click();
    EXPECT_FALSE(log->isUndoAvailable());
    EXPECT_FALSE(log->isRedoAvailable());
}

// Text being composed beside a caret at the end stays beside it as the
// clock's new lines come in: the log then looks as if it had been begun
// after them.
TEST_F(WindowLog, ComposedTextStaysBesideACaretAtTheEnd) {
    ui.Timer1->stop();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    LogColumn* log = ui.Memo1;
    log->setFocus(Qt::TabFocusReason);
    const auto compose = [] {
        QInputMethodEvent composing(QStringLiteral("zol"), {{QInputMethodEvent::Cursor, 2, 1, {}}});
        QApplication::sendEvent(QGuiApplication::focusObject(), &composing);
    };
    const auto picture = [&] { return log->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const auto caret = [&] {
        return static_cast<QWidget*>(log)->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    };
    steps(form, 50);
    compose();
    steps(form, 2);
    const QImage composedFirst = picture();
    const QRectF caretFirst = caret();
    EXPECT_EQ(log->toPlainText().count('\n'), 51) << "the composed text went into the log";
    QInputMethodEvent ended;
    QApplication::sendEvent(QGuiApplication::focusObject(), &ended);
    log->clear();
    ui.Button5->click();
    steps(form, 52);
    compose();
    EXPECT_TRUE(composedFirst == picture()) << orvane_test::picturesDiffer(composedFirst, picture());
    EXPECT_EQ(caretFirst, caret());
}

// Offsets stay right whatever the user writes into the log, wherever: each
// edit of a table, made in turn, is made in a QString too, and the log's
// text, its count, every offset's line as a screen reader asks for it, and
// the caret at every offset agree with that string.
TEST_F(WindowLog, OffsetsStayRightThroughEditsOfAnyText) {
    ui.Timer1->stop();
    LogColumn* log = ui.Memo1;
    steps(form, 200);
    QString expected = log->toPlainText();
    ASSERT_EQ(expected.count('\n'), 199);
    const auto lineStart = [&](int line) {
        int at = 0;
        for (int n = 0; n < line; ++n)
            at = int(expected.indexOf('\n', at)) + 1;
        return at;
    };
    struct Case {
        const char* what;
        std::function<std::pair<int, int>()> range;  // what is replaced, in the text before
        const char* text;                            // by this, UTF-8; null: five steps of the clock
    };
    const Case cases[] = {
        {"\u017c at the start", [&] { return std::pair(0, 0); }, "\u017c"},
        {"\u017c inside line 50", [&] { return std::pair(lineStart(50) + 2, lineStart(50) + 2); }, "\u017c"},
        {"a pair of surrogates at the end",
         [&] { return std::pair(int(expected.size()), int(expected.size())); }, "\U0001F600"},
        {"two lines, wide, into line 100", [&] { return std::pair(lineStart(100) + 1, lineStart(100) + 1); },
         "\u00f3\n\u0142\u0105"},
        {"steps after them", nullptr, nullptr},
        {"the first \u017c taken out", [&] { return std::pair(0, 1); }, ""},
        {"lines 40 to 60, a wide one among them, become one",
         [&] { return std::pair(lineStart(40), lineStart(60) + 3); }, "x"},
        {"a wide line joined to the next", [&] { return std::pair(lineStart(80) - 1, lineStart(80)); }, ""},
        {"the surrogates taken out",
         [&] {
             const int at = int(expected.indexOf(QString::fromUtf8("\U0001F600")));
             return std::pair(at, at + 2);
         },
         ""},
        {"every line but the first five, wide, replaced by ASCII",
         [&] { return std::pair(lineStart(5), int(expected.size())); }, "a\nb"},
        {"steps after that", nullptr, nullptr},
    };
    int yearsBack = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.text) {
            steps(form, 5);
            for (int i = 0; i < 5; ++i)
                expected += '\n' + line(yearsBack++);
        } else {
            const auto [start, end] = c.range();
            log->replace(start, end, QString::fromUtf8(c.text));
            expected.replace(start, end - start, QString::fromUtf8(c.text));
        }
        ASSERT_EQ(log->toPlainText(), expected);
        ASSERT_EQ(log->characterCount(), expected.size());
        QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(log)->textInterface();
        for (int offset = 0; offset <= expected.size(); ++offset) {
            const int from = offset == 0 ? 0 : int(expected.lastIndexOf('\n', offset - 1)) + 1;
            const int newline = int(expected.indexOf('\n', offset));
            const int to = newline < 0 ? int(expected.size()) : newline + 1;
            int start = 0, end = 0;
            const QString atOffset = text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
            ASSERT_EQ(std::pair(start, end), std::pair(from, to)) << "the line at " << offset;
            ASSERT_EQ(atOffset, expected.mid(from, to - from)) << "the line at " << offset;
            ASSERT_EQ(log->text(offset, offset + 3), expected.mid(offset, 3)) << "at " << offset;
            log->setSelection(offset, offset);
            ASSERT_EQ(log->cursorPosition(), offset);
        }
    }
}

// A screen reader reads the log's text, caret and selection from the column
// itself, the compact store, and may select and edit as the user does.
// (What the clock's steps send it is proved over the accessibility bus in
// the end-to-end tests: Qt's offscreen platform delivers no events.)
TEST_F(WindowLog, ScreenReadersReadTheLogFromItsStore) {
    ui.Timer1->stop();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    LogColumn* log = ui.Memo1;
    log->setFocus(Qt::TabFocusReason);
    steps(form, 3);
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(log);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->role(), QAccessible::EditableText);
    EXPECT_EQ(box->text(QAccessible::Name), QString::fromUtf8("Dziennik: lata wstecz i wiek radiowęglowy"));
    EXPECT_TRUE(box->state().editable && box->state().multiLine && box->state().focused);
    QAccessibleTextInterface* text = box->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), 15);
    EXPECT_EQ(text->text(0, 15), "0\t43\n1\t90\n2\t135");
    EXPECT_EQ(box->text(QAccessible::Value), "0\t43\n1\t90\n2\t135");
    EXPECT_EQ(text->cursorPosition(), 15);
    struct Case {
        const char* what;
        std::function<QString(int*, int*)> ask;
        QString text;
        int start;
        int end;
    };
    const Case cases[] = {
        {"the line at 6",
         [&](int* s, int* e) { return text->textAtOffset(6, QAccessible::LineBoundary, s, e); }, "1\t90\n", 5,
         10},
        {"the line before 6",
         [&](int* s, int* e) { return text->textBeforeOffset(6, QAccessible::LineBoundary, s, e); },
         "0\t43\n", 0, 5},
        {"the line after 6",
         [&](int* s, int* e) { return text->textAfterOffset(6, QAccessible::LineBoundary, s, e); }, "2\t135",
         10, 15},
        {"the word at 13",
         [&](int* s, int* e) { return text->textAtOffset(13, QAccessible::WordBoundary, s, e); }, "135", 12,
         15},
        {"the character at 1",
         [&](int* s, int* e) { return text->textAtOffset(1, QAccessible::CharBoundary, s, e); }, "\t", 1, 2},
        {"the last line, at the end",
         [&](int* s, int* e) { return text->textAtOffset(-1, QAccessible::LineBoundary, s, e); }, "2\t135",
         10, 15},
        {"past the end",
         [&](int* s, int* e) { return text->textAtOffset(16, QAccessible::LineBoundary, s, e); }, "", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int start = 0, end = 0;
        EXPECT_EQ(c.ask(&start, &end), c.text);
        EXPECT_EQ(std::pair(start, end), std::pair(c.start, c.end));
    }
    const QPoint origin = log->mapToGlobal(QPoint(0, 0));
    const QRect fifth = text->characterRect(5).translated(-origin);
    EXPECT_EQ(fifth.topLeft(), QPoint(4, 4 + fifth.height()));
    EXPECT_EQ(text->offsetAtPoint(origin + fifth.center()), 5);

    text->setSelection(0, 5, 9);
    EXPECT_EQ(log->selectedText(), "1\t90");
    ASSERT_EQ(text->selectionCount(), 1);
    int start = 0, end = 0;
    text->selection(0, &start, &end);
    EXPECT_EQ(std::pair(start, end), std::pair(5, 9));
    QTest::keyClick(form.windowHandle(), Qt::Key_Left);
    EXPECT_EQ(text->cursorPosition(), 5);
    EXPECT_EQ(text->selectionCount(), 0);

    ASSERT_NE(box->editableTextInterface(), nullptr);
    box->editableTextInterface()->insertText(0, QStringLiteral("x"));
    EXPECT_TRUE(log->toPlainText().startsWith("x0\t43\n"));
    EXPECT_TRUE(log->isUndoAvailable());
    box->editableTextInterface()->replaceText(0, 2, QStringLiteral("y"));
    EXPECT_TRUE(log->toPlainText().startsWith("y\t43\n"));
}

}  // namespace

ORVANE_QT_TEST_MAIN()
