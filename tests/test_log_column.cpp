// The log column in the window: one line a step, scrolled by a blit, shown as
// the text box would show it, which stands in for it while the user works in
// it or a screen reader is about.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QTranslator>
#include <functional>

#include "age_of_year.h"
#include "clock_cycle.h"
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
// clock's own, the column shows it row for row as the text box does.
TEST_F(WindowLog, LogShowsAnyLinesAsTheTextBoxDoes) {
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
    for (const char* line : lines)
        ui.Memo1->appendLine(line);
    ui.Button3->setFocus(Qt::TabFocusReason);  // no text cursor to tell them apart
    const QImage column = ui.Memo1->grab().toImage();
    QAccessible::setActive(true);
    ASSERT_NE(ui.Memo1->editor(), nullptr);
    EXPECT_TRUE(ui.Memo1->grab().toImage() == column) << "the text box shows the lines otherwise";
    QAccessible::setActive(false);
    ASSERT_EQ(ui.Memo1->editor(), nullptr);
    EXPECT_TRUE(ui.Memo1->grab().toImage() == column);
}

// Scrolled back, by wheel or keys, the log stays where the user put it while
// the steps go on; back at the bottom it follows the newest line again. None
// of this needs the text box.
TEST_F(WindowLog, LogScrolledBackStaysThereAndFollowsAgainAtTheBottom) {
    ui.Timer1->stop();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const auto key = [&](Qt::Key k) { return [&, k] { QTest::keyClick(form.windowHandle(), k); }; };
    struct Case {
        const char* what;
        std::function<void()> back;
        std::function<void()> forth;
        int forthToBottom;  // after the back and 30 new lines; 0: any number
    };
    const Case cases[] = {
        {"wheel", [&] { wheelOverLog(form, 120); }, [&] { wheelOverLog(form, -120); }, 11},
        {"wheel, half turns", [&] { wheelOverLog(form, 2 * 60); }, [&] { wheelOverLog(form, -60); }, 22},
        {"arrow keys", key(Qt::Key_Up), key(Qt::Key_Down), 31},
        {"page keys", key(Qt::Key_PageUp), key(Qt::Key_PageDown), 0},
        {"Home and End", key(Qt::Key_Home), key(Qt::Key_End), 1},
    };
    LogColumn* log = ui.Memo1;
    log->setFocus(Qt::TabFocusReason);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        steps(form, 100);
        ASSERT_TRUE(log->followsNewest());
        c.back();
        EXPECT_FALSE(log->followsNewest());
        const int first = log->firstLineInView();
        EXPECT_LT(log->lastLineInView(), log->lineCount() - 1);
        const QImage before = logOnScreen(form);
        steps(form, 30);
        EXPECT_EQ(log->firstLineInView(), first) << "snapped away from where the user scrolled";
        EXPECT_TRUE(logOnScreen(form) == before);
        int times = 0;
        for (; times < 100 && !log->followsNewest(); ++times)
            c.forth();
        if (c.forthToBottom != 0) {
            EXPECT_EQ(times, c.forthToBottom);
        }
        EXPECT_TRUE(log->followsNewest());
        steps(form, 5);
        EXPECT_EQ(log->lastLineInView(), log->lineCount() - 1);
        EXPECT_EQ(log->editor(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), log);
    }
}

// A step scrolls the log by one blit and paints only the new row (at a
// fractional pixel ratio Qt repaints the rows instead); what that leaves on
// screen, through scrolling back and forth and wraps, is the log painted
// afresh.
TEST_F(WindowLog, LogPaintsOnlyTheNewRowAndStaysWhole) {
    ui.Timer1->stop();
    orvane_test::PaintRecorder recorder;
    steps(form, 100);
    QCoreApplication::processEvents();
    ui.Memo1->installEventFilter(&recorder);
    steps(form, 1);
    QCoreApplication::processEvents();
    ui.Memo1->removeEventFilter(&recorder);
    const int row = QFontMetrics(ui.Memo1->font()).height();
    EXPECT_FALSE(recorder.painted.isEmpty());
    EXPECT_LE(recorder.painted.boundingRect().height(), row + 1);
    EXPECT_GT(recorder.painted.boundingRect().top(), ui.Memo1->height() / 2);

    orvane_test::expectLogWholeThroughScrollsAndWraps(form);
}

// The text box stands in with every row where the column showed it, at the
// bottom or scrolled back, and the column takes over again the same way.
TEST_F(WindowLog, TextBoxTakesOverWithoutAJump) {
    ui.Timer1->stop();
    struct Case {
        int lines;
        int wheelBack;  // angle; 0 stays at the bottom
    };
    const Case cases[] = {{5, 0}, {30, 0}, {31, 0}, {200, 0}, {200, 120}, {200, 1200}, {200, 100 * 120}};
    ui.Button3->setFocus(Qt::TabFocusReason);  // no text cursor to tell them apart
    int logged = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lines << " lines, wheel " << c.wheelBack);
        for (; logged < c.lines; ++logged)
            steps(form, 1);
        ASSERT_EQ(ui.Memo1->lineCount(), c.lines);
        wheelOverLog(form, c.wheelBack);
        const int first = ui.Memo1->firstLineInView();
        const QImage column = ui.Memo1->grab().toImage();
        QAccessible::setActive(true);
        ASSERT_NE(ui.Memo1->editor(), nullptr);
        EXPECT_EQ(ui.Memo1->firstLineInView(), first);
        EXPECT_TRUE(ui.Memo1->grab().toImage() == column) << "the text box shows other rows";
        QAccessible::setActive(false);
        ASSERT_EQ(ui.Memo1->editor(), nullptr);
        EXPECT_EQ(ui.Memo1->firstLineInView(), first);
        EXPECT_TRUE(ui.Memo1->grab().toImage() == column) << "the column shows other rows";
        wheelOverLog(form, -100 * 120);
    }
}

// Clicked or typed into, the log is a text box like any other; when focus
// leaves, what it holds, typed text included, is the log again.
TEST_F(WindowLog, LogBecomesATextBoxWhenUsedAndFoldsBackWhenLeft) {
    ui.Timer1->stop();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    LogColumn* log = ui.Memo1;
    steps(form, 3);

    // A printable key, with the log focused from the keyboard.
    log->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(log->editor(), nullptr);
    QTest::keyClick(form.windowHandle(), Qt::Key_X, Qt::NoModifier);
    ASSERT_NE(log->editor(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), log->editor());
    QTest::keyClick(form.windowHandle(), Qt::Key_End);
    QTest::keyClick(form.windowHandle(), Qt::Key_Return);
    steps(form, 1);  // the clock goes on logging into the text box
    const auto line = [](int yearsBack) {
        return QString::fromStdString(orvane::LogLine(yearsBack, orvane::AgeOfYear[1954 - yearsBack]));
    };
    const QStringList typed = {"x" + line(0), "", line(1), line(2), line(3)};
    EXPECT_EQ(log->toPlainText(), typed.join('\n'));
    QTest::keyClick(form.windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), ui.Button1);
    EXPECT_EQ(log->editor(), nullptr);
    EXPECT_EQ(log->lineCount(), 5);
    steps(form, 1);
    EXPECT_EQ(log->toPlainText(), (typed + QStringList{line(4)}).join('\n'));

    // Selected with the mouse and copied.
    const QPoint firstRow = log->geometry().topLeft() + QPoint(5, 10);
    QTest::mousePress(form.windowHandle(), Qt::LeftButton, Qt::NoModifier, firstRow);
    ASSERT_NE(log->editor(), nullptr);
    QMouseEvent drag(QEvent::MouseMove, QPointF(firstRow + QPoint(30, 0)),
                     form.mapToGlobal(QPointF(firstRow + QPoint(30, 0))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(form.windowHandle(), &drag);
    QTest::mouseRelease(form.windowHandle(), Qt::LeftButton, Qt::NoModifier, firstRow + QPoint(30, 0));
    EXPECT_EQ(log->editor()->textCursor().selectedText(), QStringLiteral("x0"));
    QApplication::clipboard()->clear();
    QTest::keyClick(form.windowHandle(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("x0"));
    // Text from an input method, in any script, kept once the box folds.
    ui.Button2->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(log->editor(), nullptr);
    log->setFocus(Qt::TabFocusReason);
    QInputMethodEvent composed;
    composed.setCommitString(QString::fromUtf8("żółw"));
    QApplication::sendEvent(QGuiApplication::focusObject(), &composed);
    ASSERT_NE(log->editor(), nullptr);
    ui.Button2->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(log->editor(), nullptr);
    EXPECT_EQ(log->toPlainText().section(QLatin1Char('\n'), 0, 0), QString::fromUtf8("żółwx0\t43"));

    // Back from the buttons with Shift+Tab, the log is the painted column.
    ui.Button1->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(log->editor(), nullptr);
    QTest::keyClick(form.windowHandle(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), log);
    EXPECT_EQ(log->editor(), nullptr);
}

// Keys a text box acts on bring the text box; keys that only scroll, or that
// a text box ignores, leave the painted column.
TEST_F(WindowLog, KeysThatEditOrSelectBringTheTextBox) {
    ui.Timer1->stop();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    steps(form, 100);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool textBox;
    };
    const Case cases[] = {
        {Qt::Key_X, Qt::NoModifier, true},         {Qt::Key_5, Qt::NoModifier, true},
        {Qt::Key_Space, Qt::NoModifier, true},     {Qt::Key_Left, Qt::NoModifier, true},
        {Qt::Key_Up, Qt::ShiftModifier, true},     {Qt::Key_End, Qt::ShiftModifier, true},
        {Qt::Key_A, Qt::ControlModifier, true},    {Qt::Key_Backspace, Qt::NoModifier, true},
        {Qt::Key_PageUp, Qt::NoModifier, false},   {Qt::Key_Home, Qt::ControlModifier, false},
        {Qt::Key_Escape, Qt::NoModifier, false},   {Qt::Key_F5, Qt::NoModifier, false},
        {Qt::Key_Shift, Qt::ShiftModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << ", modifiers " << c.modifiers);
        ui.Memo1->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(ui.Memo1->editor(), nullptr);
        QTest::keyClick(form.windowHandle(), c.key, c.modifiers);
        EXPECT_EQ(ui.Memo1->editor() != nullptr, c.textBox);
        ui.Button1->setFocus(Qt::TabFocusReason);
    }
}

// While a screen reader is about, the log is the text box, whose text it can
// read; it stays one as focus moves, and folds back when the reader goes.
TEST_F(WindowLog, ScreenReadersReadTheLogsText) {
    ui.Timer1->stop();
    steps(form, 2);
    QAccessible::setActive(true);
    QPlainTextEdit* editor = ui.Memo1->editor();
    ASSERT_NE(editor, nullptr);
    steps(form, 1);
    ui.Button3->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(ui.Memo1->editor(), editor);
    QAccessibleInterface* text = QAccessible::queryAccessibleInterface(editor);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->role(), QAccessible::EditableText);
    EXPECT_EQ(text->text(QAccessible::Name), QString::fromUtf8("Dziennik: lata wstecz i wiek radiowęglowy"));
    ASSERT_NE(text->textInterface(), nullptr);
    EXPECT_EQ(text->textInterface()->text(0, text->textInterface()->characterCount()),
              QStringLiteral("0\t43\n1\t90\n2\t135"));
    // The column only holds the text box now: one element with the log's name.
    QAccessibleInterface* column = QAccessible::queryAccessibleInterface(ui.Memo1);
    EXPECT_NE(column->role(), QAccessible::EditableText);
    EXPECT_TRUE(column->text(QAccessible::Name).isEmpty());

    QAccessible::setActive(false);
    EXPECT_EQ(ui.Memo1->editor(), nullptr);
    EXPECT_EQ(ui.Memo1->toPlainText(), QStringLiteral("0\t43\n1\t90\n2\t135"));
    EXPECT_EQ(column->role(), QAccessible::EditableText);
}

}  // namespace

ORVANE_QT_TEST_MAIN()
