#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QIcon>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QTranslator>
#include <QWheelEvent>
#include <functional>
#include <memory>
#include <vector>

#include "age_of_year.h"
#include "clock_face.h"
#include "dial_icon.h"
#include "form_orvane.h"
#include "log_glyphs.h"
#include "menu_translations.h"
#include "qt_test_main.h"
#include "translations.h"
#include "window_helpers.h"

namespace {

using orvane::HandEndsForAge;
using orvane::Point;
using orvane_test::logOnScreen;
using orvane_test::onScreen;
using orvane_test::wheelOverLog;

const QColor kBlack(Qt::black);

QColor pixel(const QImage& image, Point p) { return image.pixelColor(p.x, p.y); }

class Window : public ::testing::Test {
protected:
    void SetUp() override {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    QColor background() const { return form.palette().color(QPalette::Window); }
    void steps(int count) {
        for (int i = 0; i < count; ++i)
            form.Timer1Timer();
    }
    TFormOrvane form;
};

TEST_F(Window, LayoutMatchesTheDesign) {
    struct Control {
        const char* name;
        QRect geometry;
        QString text;
        QString family;
        int pixelSize;
        bool bold;
        bool visible;
    };
    const QString courier = QStringLiteral("Courier New");
    const QString sans = QStringLiteral("MS Sans Serif");
    const Control controls[] = {
        {"Label3", {104, 8, 100, 18}, QStringLiteral("INTCAL 04 "), courier, 16, false, true},
        {"Label2", {280, 8, 42, 40}, QStringLiteral("12"), courier, 35, true, true},
        {"Label1",
         {328, 24, 230, 18},
         QString::fromUtf8("tys. lat radiow\u0119glowych"),
         courier,
         16,
         false,
         true},
        {"Label4", {48, 72, 36, 13}, QStringLiteral("10 lat/s"), sans, 11, false, true},
        {"Memo1", {624, 8, 153, 585}, QString(), courier, 16, false, true},
        {"MemoKKal", {336, 328, 145, 129}, QString(), sans, 11, false, false},
        {"Button1", {48, 8, 41, 25}, QStringLiteral("+100"), sans, 11, false, true},
        {"Button2", {8, 8, 41, 25}, QStringLiteral("-100"), sans, 11, false, true},
        {"Button3", {48, 32, 41, 25}, QStringLiteral("+1000"), sans, 11, false, true},
        {"Button4", {8, 32, 41, 25}, QStringLiteral("-1000"), sans, 11, false, true},
        {"Button5", {8, 56, 17, 25}, QStringLiteral("0"), sans, 11, false, true},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        auto* widget = form.findChild<QWidget*>(QLatin1String(c.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), c.geometry);
        EXPECT_EQ(widget->font().families().value(0), c.family);
        EXPECT_EQ(widget->font().pixelSize(), c.pixelSize);
        EXPECT_EQ(widget->font().bold(), c.bold);
        EXPECT_EQ(widget->isVisible(), c.visible);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(label->text(), c.text);
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(button->text(), c.text);
        }
    }
}

TEST_F(Window, WindowSettings) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("                                 O R V A N E"));
    EXPECT_EQ(form.pos(), QPoint(0, 0));
    // The frame, where there is one, is part of the window's outer size.
    EXPECT_EQ(form.frameGeometry().size(), QSize(797, 637));
    EXPECT_EQ(form.font().families().value(0), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(form.font().pixelSize(), 11);
    EXPECT_EQ(background(), form.palette().color(QPalette::Button));
    EXPECT_EQ(form.Timer1->interval(), 100);
    EXPECT_TRUE(form.Timer1->isActive());
    // The lowest dial mark ends at y = 595, the log column at x = 777.
    EXPECT_GE(form.minimumSize().height(), 597);
    EXPECT_GE(form.minimumSize().width(), 777);
}

// The icon is the desktop entry's dial.
TEST_F(Window, IconIsTheDial) {
    const QIcon icon = form.windowIcon();
    ASSERT_FALSE(icon.isNull());
    const QImage image = icon.pixmap(QSize(128, 128)).toImage();
    EXPECT_EQ(orvane_test::dialIconMismatches(image), "");
}

// Grey on the window's colour, with no frame and no scroll bars, and a text
// box like any other once the user works in it.
TEST_F(Window, LogColumnAndHiddenTable) {
    LogColumn* memo = form.Memo1;
    EXPECT_EQ(memo->palette().color(QPalette::Text), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(memo->palette().color(QPalette::Base), background());
    EXPECT_EQ(memo->palette().color(QPalette::Window), background());
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    EXPECT_EQ(memo->editor(), nullptr);
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, Qt::NoModifier, memo->geometry().center());
    QPlainTextEdit* editor = memo->editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->geometry(), memo->rect());
    EXPECT_EQ(editor->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(editor->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(editor->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(editor->isReadOnly());
    EXPECT_EQ(editor->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(editor->palette().color(QPalette::Text), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(editor->palette().color(QPalette::Base), background());
    EXPECT_EQ(editor->font(), memo->font());

    EXPECT_FALSE(form.MemoKKal->isVisible());
    ASSERT_EQ(form.MemoKKal->Lines().size(), 3302u);
    EXPECT_EQ(form.MemoKKal->Lines().front(), "1955\t0\t8\tx");
    EXPECT_EQ(form.MemoKKal->Lines().back(), "-24050\t21341\t108\tx");
}

TEST_F(Window, TabOrderRunsFromTheLogThroughTheButtons) {
    const QWidget* expected[] = {form.Memo1,   form.Button1, form.Button2,
                                 form.Button3, form.Button4, form.Button5};
    QWidget* widget = form.Memo1;
    for (const QWidget* next : expected) {
        EXPECT_EQ(widget, next);
        do
            widget = widget->nextInFocusChain();
        while (widget != form.Memo1 && !(widget->isVisible() && widget->focusPolicy() & Qt::TabFocus));
    }
}

TEST_F(Window, FirstStepLogsTheFirstYearAndDrawsTheDial) {
    form.Timer1->stop();  // only the test's steps, whatever the screen takes
    EXPECT_EQ(form.clockState().YearsBack, 0);
    steps(1);
    EXPECT_EQ(form.Memo1->toPlainText(), QStringLiteral("0\t43"));
    EXPECT_EQ(form.clockState().YearsBack, 1);
    const QImage shown = onScreen(form);
    for (int k = 0; k < orvane::kMarkCount; ++k) {
        EXPECT_EQ(pixel(shown, orvane::DialMark(k).inner), kBlack) << "mark " << k;
        EXPECT_EQ(pixel(shown, orvane::DialMark(k).outer), kBlack) << "mark " << k;
    }
    const orvane::HandEnds hands = HandEndsForAge(43);
    EXPECT_EQ(pixel(shown, hands.hour), kBlack);
    EXPECT_EQ(pixel(shown, hands.minute), kBlack);
    EXPECT_EQ(pixel(shown, orvane::kCentre), kBlack);
}

TEST_F(Window, StepsMoveTheHandsAndKeepTheNewestLineInView) {
    form.Timer1->stop();  // only the test's steps, whatever the screen takes
    steps(500);
    const QStringList lines = form.Memo1->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 500);
    EXPECT_EQ(lines.last(), QString::fromStdString(orvane::LogLine(499, orvane::AgeOfYear[1954 - 499])));
    EXPECT_GT(form.Memo1->firstLineInView(), 0);
    EXPECT_EQ(form.Memo1->lastLineInView(), 499);

    const orvane::HandEnds old = HandEndsForAge(43);
    const orvane::HandEnds now = HandEndsForAge(orvane::AgeOfYear[1954 - 499]);
    const QImage shown = onScreen(form);
    EXPECT_EQ(pixel(shown, now.minute), kBlack);
    EXPECT_EQ(pixel(shown, now.hour), kBlack);
    EXPECT_EQ(pixel(shown, old.minute), background());
}

// A step that draws the dial again changes none of its marks: only where the
// hands were and are now is repainted, and no label over the dial.
TEST_F(Window, MarksDrawnAgainRepaintNothing) {
    form.Timer1->stop();
    steps(10);
    ASSERT_EQ(form.clockState().YearsBack % 10, 0) << "the next step draws the dial";
    QCoreApplication::processEvents();
    orvane_test::PaintRecorder face;
    orvane_test::PaintRecorder labels;
    form.installEventFilter(&face);
    for (QLabel* label : {form.Label1, form.Label2, form.Label3, form.Label4})
        label->installEventFilter(&labels);
    steps(1);
    QCoreApplication::processEvents();
    form.removeEventFilter(&face);
    for (QLabel* label : {form.Label1, form.Label2, form.Label3, form.Label4})
        label->removeEventFilter(&labels);

    for (int k = 0; k < orvane::kMarkCount; ++k) {
        const Point outer = orvane::DialMark(k).outer;
        EXPECT_FALSE(face.painted.contains(QPoint(outer.x, outer.y))) << "mark " << k;
    }
    EXPECT_TRUE(labels.painted.isEmpty()) << "repainted " << labels.painted.boundingRect().y();
    const orvane::HandEnds old = HandEndsForAge(orvane::AgeOfYear[1954 - 9]);
    const orvane::HandEnds now = HandEndsForAge(orvane::AgeOfYear[1954 - 10]);
    for (const Point p : {old.minute, old.hour, now.minute, now.hour})
        EXPECT_TRUE(face.painted.contains(QPoint(p.x, p.y)));
    EXPECT_EQ(orvane_test::clockDiffers(onScreen(form), form), "");
}

TEST_F(Window, ButtonsJumpAndWrapWhenClicked) {
    struct Case {
        QPushButton* TFormOrvane::*button;
        int from;
        int to;
        bool logKept;
    };
    const Case cases[] = {
        {&TFormOrvane::Button1, 13699, 13799, true}, {&TFormOrvane::Button1, 13700, 0, false},
        {&TFormOrvane::Button2, 100, 0, true},       {&TFormOrvane::Button2, 50, 13800, false},
        {&TFormOrvane::Button3, 12799, 13799, true}, {&TFormOrvane::Button3, 13000, 0, false},
        {&TFormOrvane::Button4, 1000, 0, true},      {&TFormOrvane::Button4, 999, 13800, false},
        {&TFormOrvane::Button5, 5000, 0, true},
    };
    for (const Case& c : cases) {
        // Reach `from` through the buttons and steps themselves.
        QTest::mouseClick(form.Button5, Qt::LeftButton);
        steps(1);
        while (form.clockState().YearsBack + 1000 <= c.from)
            QTest::mouseClick(form.Button3, Qt::LeftButton);
        while (form.clockState().YearsBack < c.from)
            steps(1);
        ASSERT_EQ(form.clockState().YearsBack, c.from);
        const QString before = form.Memo1->toPlainText();
        ASSERT_FALSE(before.isEmpty());

        QTest::mouseClick(form.*c.button, Qt::LeftButton);
        EXPECT_EQ(form.clockState().YearsBack, c.to) << "from " << c.from;
        EXPECT_EQ(form.Memo1->toPlainText(), c.logKept ? before : QString()) << "from " << c.from;
    }
}

TEST_F(Window, BackwardWrapShowsTheOldestYearThenStartsAgain) {
    form.Timer1->stop();  // only the test's steps, whatever the screen takes
    steps(50);
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    steps(1);
    EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
    EXPECT_EQ(form.clockState().YearsBack, 0);
    EXPECT_EQ(pixel(onScreen(form), HandEndsForAge(11947).minute), kBlack);
    steps(1);
    EXPECT_EQ(form.Memo1->toPlainText(), QStringLiteral("0\t43"));
}

// The window paints the face under its controls, and again whole after being
// hidden, minimised and shown again.
TEST_F(Window, DialAndHandsSurviveHidingAndShowing) {
    form.Timer1->stop();
    steps(3);
    form.hide();
    form.showMinimized();
    form.showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (const QImage& shown : {onScreen(form), form.grab().toImage()}) {
        for (int k = 0; k < orvane::kMarkCount; ++k)
            EXPECT_EQ(pixel(shown, orvane::DialMark(k).inner), kBlack) << "mark " << k;
        const orvane::HandEnds hands = HandEndsForAge(orvane::AgeOfYear[1954 - 2]);
        EXPECT_EQ(pixel(shown, hands.minute), kBlack);
        EXPECT_EQ(pixel(shown, {400, 500}), background());
        EXPECT_EQ(orvane_test::clockDiffers(shown, form), "");
    }
}

// Enter and Return press a focused button as Space does: once a keystroke.
TEST_F(Window, EnterAndReturnPressTheFocusedButton) {
    struct Case {
        QPushButton* TFormOrvane::*button;
        int from;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int to;
    };
    const Case cases[] = {
        {&TFormOrvane::Button1, 0, Qt::Key_Return, Qt::NoModifier, 100},
        {&TFormOrvane::Button2, 1000, Qt::Key_Return, Qt::NoModifier, 900},
        {&TFormOrvane::Button3, 0, Qt::Key_Enter, Qt::KeypadModifier, 1000},
        {&TFormOrvane::Button4, 2000, Qt::Key_Enter, Qt::KeypadModifier, 1000},
        {&TFormOrvane::Button5, 3000, Qt::Key_Return, Qt::NoModifier, 0},
        {&TFormOrvane::Button3, 0, Qt::Key_Space, Qt::NoModifier, 1000},
        // Not a press: another key, or Enter with a modifier held.
        {&TFormOrvane::Button3, 0, Qt::Key_A, Qt::NoModifier, 0},
        {&TFormOrvane::Button3, 0, Qt::Key_Return, Qt::ControlModifier, 0},
        {&TFormOrvane::Button5, 3000, Qt::Key_Return, Qt::AltModifier, 3000},
    };
    form.Timer1->stop();  // only the keys move the clock here
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    for (const Case& c : cases) {
        QPushButton* button = form.*c.button;
        SCOPED_TRACE(button->objectName().toStdString() + " " + std::to_string(c.key));
        form.Button5->click();
        for (int i = 0; i < c.from / 1000; ++i)
            form.Button3->click();
        button->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), button);
        QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
        EXPECT_EQ(form.clockState().YearsBack, c.to);
    }
}

// A held key is one press, however it repeats: as presses marked as repeats,
// or as X11 delivers it under Qt 6.4, a release and a press of one timestamp,
// which Qt marks as a repeat only now and then. Two keystrokes are two.
TEST_F(Window, AHeldKeyPressesTheFocusedButtonOnce) {
    // One event: 'p' press, 'r' release, 'P' and 'R' the same marked as a
    // repeat; each carries the time after it, in milliseconds.
    struct Event {
        char kind;
        quint64 time;
    };
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::vector<Event> events;
        int jumps;
    };
    const std::vector<Event> heldUnmarked = {{'p', 1000}, {'r', 1500}, {'p', 1500}, {'r', 1533},
                                             {'p', 1533}, {'r', 1566}, {'p', 1566}, {'r', 1580}};
    const std::vector<Event> heldMixed = {{'p', 2000}, {'R', 2500}, {'P', 2500}, {'r', 2533}, {'p', 2533},
                                          {'R', 2566}, {'P', 2566}, {'r', 2599}, {'p', 2599}, {'r', 2610}};
    const std::vector<Event> heldMarkedPressesOnly = {{'p', 3000}, {'P', 3500}, {'P', 3533}, {'r', 3540}};
    const std::vector<Event> twoKeystrokes = {{'p', 4000}, {'r', 4100}, {'p', 4200}, {'r', 4300}};
    const Case cases[] = {
        {"Return held", Qt::Key_Return, Qt::NoModifier, heldUnmarked, 1},
        {"Return held, some repeats marked", Qt::Key_Return, Qt::NoModifier, heldMixed, 1},
        {"Return held, repeats marked as presses", Qt::Key_Return, Qt::NoModifier, heldMarkedPressesOnly, 1},
        {"Enter held", Qt::Key_Enter, Qt::KeypadModifier, heldUnmarked, 1},
        {"Space held", Qt::Key_Space, Qt::NoModifier, heldUnmarked, 1},
        {"Space held, some repeats marked", Qt::Key_Space, Qt::NoModifier, heldMixed, 1},
        {"Return twice", Qt::Key_Return, Qt::NoModifier, twoKeystrokes, 2},
        {"Space twice", Qt::Key_Space, Qt::NoModifier, twoKeystrokes, 2},
    };
    form.Timer1->stop();  // only the keys move the clock here
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    quint64 offset = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form.Button5->click();
        form.Button3->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), form.Button3);
        for (const Event& e : c.events) {
            const bool press = e.kind == 'p' || e.kind == 'P';
            QKeyEvent key(press ? QEvent::KeyPress : QEvent::KeyRelease, c.key, c.modifiers,
                          c.key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r"),
                          e.kind == 'P' || e.kind == 'R');
            // Later cases later in time, as a session's clock runs.
            key.setTimestamp(offset + e.time);
            // Through the window, as Qt delivers what the display server sends.
            QApplication::sendEvent(form.windowHandle(), &key);
        }
        offset += 10000;
        EXPECT_EQ(form.clockState().YearsBack, 1000 * c.jumps);
    }
}

// Qt makes a button press on Enter only when it is a dialog's auto-default,
// which tints it whenever it has focus; ours must look like plain buttons.
TEST_F(Window, ButtonsLookLikePlainButtonsFocusedOrNot) {
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto* plain = new QPushButton(&form);
    plain->move(300, 605);
    plain->show();
    // Away from every button, so that none is drawn as hovered.
    QTest::mouseMove(form.windowHandle(), QPoint(450, 300));
    for (QPushButton* button : {form.Button1, form.Button2, form.Button3, form.Button4, form.Button5}) {
        SCOPED_TRACE(button->text().toStdString());
        plain->setText(button->text());
        plain->resize(button->size());
        const auto look = [&](QWidget* focused, QPushButton* shown) {
            focused->setFocus(Qt::TabFocusReason);
            return shown->grab().toImage();
        };
        EXPECT_TRUE(look(form.Memo1, button) == look(form.Memo1, plain)) << "without focus";
        EXPECT_TRUE(look(button, button) == look(plain, plain)) << "with focus";
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Return);
        EXPECT_TRUE(button->grab().toImage() == look(plain, plain)) << "after Enter";
    }
}

TEST_F(Window, ScreenReadersHearWhatEachControlIsAndDoes) {
    struct Case {
        const char* name;
        QAccessible::Role role;
        const char* accessibleName;
        const char* description;
    };
    const Case cases[] = {
        {"Button1", QAccessible::Button, "+100", "Zegar skacze o 100 lat dalej w przeszłość"},
        {"Button2", QAccessible::Button, "-100", "Zegar skacze o 100 lat bliżej roku 1954"},
        {"Button3", QAccessible::Button, "+1000", "Zegar skacze o 1000 lat dalej w przeszłość"},
        {"Button4", QAccessible::Button, "-1000", "Zegar skacze o 1000 lat bliżej roku 1954"},
        {"Button5", QAccessible::Button, "0", "Zegar wraca do roku 1954"},
        {"Memo1", QAccessible::EditableText, "Dziennik: lata wstecz i wiek radiowęglowy", ""},
        {"Dial", QAccessible::Dial, "Tarcza zegara, lat wstecz: 0, wiek radiowęglowy: 43",
         "Krótka wskazówka obraca się raz na 12 tysięcy lat radiowęglowych, długa raz na tysiąc lat"},
    };
    steps(1);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
    ASSERT_NE(window, nullptr);
    // A frame, as top-level windows read, whose children are only what it shows.
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), TFormOrvane::kCaption);
    EXPECT_EQ(window->indexOfChild(QAccessible::queryAccessibleInterface(form.MemoKKal)), -1);
    for (int i = 0; i < window->childCount(); ++i)
        EXPECT_NE(window->child(i)->object(), form.MemoKKal) << "child " << i;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* widget = form.findChild<QWidget*>(QLatin1String(c.name));
        ASSERT_NE(widget, nullptr);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->role(), c.role);
        EXPECT_EQ(element->text(QAccessible::Name), QString::fromUtf8(c.accessibleName));
        EXPECT_EQ(element->text(QAccessible::Description), QString::fromUtf8(c.description));
        // Reachable from the window, as a screen reader walks the tree.
        EXPECT_GE(window->indexOfChild(element), 0);
        EXPECT_FALSE(element->state().invisible);
    }
}

// The dial reads out the hands on screen: a jump shows only with the next
// step, as on the dial itself.
TEST_F(Window, DialReadsTheYearsBackAndAgeOfTheHandsShown) {
    struct Case {
        const char* actions;  // s: a step, 2: "-100", 3: "+1000"
        const char* value;
    };
    const Case cases[] = {
        {"s", "lat wstecz: 0, wiek radiowęglowy: 43"},
        {"s3", "lat wstecz: 0, wiek radiowęglowy: 43"},
        {"3s", "lat wstecz: 1000, wiek radiowęglowy: 1114"},
        {"s2s", "lat wstecz: 13800, wiek radiowęglowy: 11947"},
    };
    QAccessibleInterface* dial = QAccessible::queryAccessibleInterface(form.findChild<QWidget*>("Dial"));
    ASSERT_NE(dial, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actions);
        form.Button5->click();
        for (const char* a = c.actions; *a; ++a) {
            if (*a == 's')
                steps(1);
            else
                (*a == '2' ? form.Button2 : form.Button3)->click();
        }
        EXPECT_EQ(dial->text(QAccessible::Value), QString::fromUtf8(c.value));
        EXPECT_TRUE(dial->text(QAccessible::Name).endsWith(QString::fromUtf8(c.value)));
        // The number a reader asks for: the years back of the hands shown.
        QAccessibleValueInterface* value = dial->valueInterface();
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->currentValue().toInt(), form.clockState().ShownYearsBack);
        EXPECT_TRUE(QString::fromUtf8(c.value).startsWith(
            QStringLiteral("lat wstecz: %1,").arg(value->currentValue().toInt())));
        EXPECT_EQ(value->minimumValue().toInt(), 0);
        EXPECT_EQ(value->maximumValue().toInt(), 13800);
        EXPECT_EQ(value->minimumStepSize().toInt(), 1);
    }
}

// The dial's element stands over the picture and some of the buttons; it
// must neither show nor take their clicks.
TEST_F(Window, DialElementDrawsNothingAndTakesNoClicks) {
    form.Timer1->stop();  // only the click moves the clock here
    QWidget* dial = form.findChild<QWidget*>("Dial");
    ASSERT_NE(dial, nullptr);
    EXPECT_TRUE(dial->geometry().contains(QPoint(68, 52)));  // inside "+1000"
    EXPECT_TRUE(dial->geometry().contains(QRect(25, 45, 551, 551)));
    steps(12);
    const QImage with = form.grab().toImage();
    dial->hide();
    const QImage without = form.grab().toImage();
    dial->show();
    EXPECT_TRUE(with == without);

    // Through the window, as the pointer's click arrives.
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(68, 52));
    EXPECT_EQ(form.clockState().YearsBack, 1012);
    EXPECT_EQ(form.childAt(orvane::kCentre.x, orvane::kCentre.y), nullptr);
}

// Qt's own texts, such as the log's context menu, follow the user's language;
// where the system has no translation they stay in English.
TEST_F(Window, LogMenuSpeaksTheUsersLanguage) {
    form.Timer1->stop();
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
                          form.Memo1->geometry().center());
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
TEST_F(Window, LogGlyphsDrawLinesAsTheTextLayoutDoes) {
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
    const QFont font = form.Memo1->font();
    const LogGlyphs glyphs(font, option);
    const int width = form.Memo1->width() - 8;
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
TEST_F(Window, LogShowsAnyLinesAsTheTextBoxDoes) {
    form.Timer1->stop();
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
        form.Memo1->appendLine(line);
    form.Button3->setFocus(Qt::TabFocusReason);  // no text cursor to tell them apart
    const QImage column = form.Memo1->grab().toImage();
    QAccessible::setActive(true);
    ASSERT_NE(form.Memo1->editor(), nullptr);
    EXPECT_TRUE(form.Memo1->grab().toImage() == column) << "the text box shows the lines otherwise";
    QAccessible::setActive(false);
    ASSERT_EQ(form.Memo1->editor(), nullptr);
    EXPECT_TRUE(form.Memo1->grab().toImage() == column);
}

// Scrolled back, by wheel or keys, the log stays where the user put it while
// the steps go on; back at the bottom it follows the newest line again. None
// of this needs the text box.
TEST_F(Window, LogScrolledBackStaysThereAndFollowsAgainAtTheBottom) {
    form.Timer1->stop();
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
    LogColumn* log = form.Memo1;
    log->setFocus(Qt::TabFocusReason);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        steps(100);
        ASSERT_TRUE(log->followsNewest());
        c.back();
        EXPECT_FALSE(log->followsNewest());
        const int first = log->firstLineInView();
        EXPECT_LT(log->lastLineInView(), log->lineCount() - 1);
        const QImage before = logOnScreen(form);
        steps(30);
        EXPECT_EQ(log->firstLineInView(), first) << "snapped away from where the user scrolled";
        EXPECT_TRUE(logOnScreen(form) == before);
        int times = 0;
        for (; times < 100 && !log->followsNewest(); ++times)
            c.forth();
        if (c.forthToBottom != 0) {
            EXPECT_EQ(times, c.forthToBottom);
        }
        EXPECT_TRUE(log->followsNewest());
        steps(5);
        EXPECT_EQ(log->lastLineInView(), log->lineCount() - 1);
        EXPECT_EQ(log->editor(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), log);
    }
}

// A step scrolls the log by one blit and paints only the new row (at a
// fractional pixel ratio Qt repaints the rows instead); what that leaves on
// screen, through scrolling back and forth and wraps, is the log painted
// afresh.
TEST_F(Window, LogPaintsOnlyTheNewRowAndStaysWhole) {
    form.Timer1->stop();
    orvane_test::PaintRecorder recorder;
    steps(100);
    QCoreApplication::processEvents();
    form.Memo1->installEventFilter(&recorder);
    steps(1);
    QCoreApplication::processEvents();
    form.Memo1->removeEventFilter(&recorder);
    const int row = QFontMetrics(form.Memo1->font()).height();
    EXPECT_FALSE(recorder.painted.isEmpty());
    EXPECT_LE(recorder.painted.boundingRect().height(), row + 1);
    EXPECT_GT(recorder.painted.boundingRect().top(), form.Memo1->height() / 2);

    orvane_test::expectLogWholeThroughScrollsAndWraps(form);
}

// The text box stands in with every row where the column showed it, at the
// bottom or scrolled back, and the column takes over again the same way.
TEST_F(Window, TextBoxTakesOverWithoutAJump) {
    form.Timer1->stop();
    struct Case {
        int lines;
        int wheelBack;  // angle; 0 stays at the bottom
    };
    const Case cases[] = {{5, 0}, {30, 0}, {31, 0}, {200, 0}, {200, 120}, {200, 1200}, {200, 100 * 120}};
    form.Button3->setFocus(Qt::TabFocusReason);  // no text cursor to tell them apart
    int logged = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lines << " lines, wheel " << c.wheelBack);
        for (; logged < c.lines; ++logged)
            steps(1);
        ASSERT_EQ(form.Memo1->lineCount(), c.lines);
        wheelOverLog(form, c.wheelBack);
        const int first = form.Memo1->firstLineInView();
        const QImage column = form.Memo1->grab().toImage();
        QAccessible::setActive(true);
        ASSERT_NE(form.Memo1->editor(), nullptr);
        EXPECT_EQ(form.Memo1->firstLineInView(), first);
        EXPECT_TRUE(form.Memo1->grab().toImage() == column) << "the text box shows other rows";
        QAccessible::setActive(false);
        ASSERT_EQ(form.Memo1->editor(), nullptr);
        EXPECT_EQ(form.Memo1->firstLineInView(), first);
        EXPECT_TRUE(form.Memo1->grab().toImage() == column) << "the column shows other rows";
        wheelOverLog(form, -100 * 120);
    }
}

// Clicked or typed into, the log is a text box like any other; when focus
// leaves, what it holds, typed text included, is the log again.
TEST_F(Window, LogBecomesATextBoxWhenUsedAndFoldsBackWhenLeft) {
    form.Timer1->stop();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    LogColumn* log = form.Memo1;
    steps(3);

    // A printable key, with the log focused from the keyboard.
    log->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(log->editor(), nullptr);
    QTest::keyClick(form.windowHandle(), Qt::Key_X, Qt::NoModifier);
    ASSERT_NE(log->editor(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), log->editor());
    QTest::keyClick(form.windowHandle(), Qt::Key_End);
    QTest::keyClick(form.windowHandle(), Qt::Key_Return);
    steps(1);  // the clock goes on logging into the text box
    const auto line = [](int yearsBack) {
        return QString::fromStdString(orvane::LogLine(yearsBack, orvane::AgeOfYear[1954 - yearsBack]));
    };
    const QStringList typed = {"x" + line(0), "", line(1), line(2), line(3)};
    EXPECT_EQ(log->toPlainText(), typed.join('\n'));
    QTest::keyClick(form.windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.Button1);
    EXPECT_EQ(log->editor(), nullptr);
    EXPECT_EQ(log->lineCount(), 5);
    steps(1);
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
    form.Button2->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(log->editor(), nullptr);
    log->setFocus(Qt::TabFocusReason);
    QInputMethodEvent composed;
    composed.setCommitString(QString::fromUtf8("żółw"));
    QApplication::sendEvent(QGuiApplication::focusObject(), &composed);
    ASSERT_NE(log->editor(), nullptr);
    form.Button2->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(log->editor(), nullptr);
    EXPECT_EQ(log->toPlainText().section(QLatin1Char('\n'), 0, 0), QString::fromUtf8("żółwx0\t43"));

    // Back from the buttons with Shift+Tab, the log is the painted column.
    form.Button1->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(log->editor(), nullptr);
    QTest::keyClick(form.windowHandle(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), log);
    EXPECT_EQ(log->editor(), nullptr);
}

// Keys a text box acts on bring the text box; keys that only scroll, or that
// a text box ignores, leave the painted column.
TEST_F(Window, KeysThatEditOrSelectBringTheTextBox) {
    form.Timer1->stop();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    steps(100);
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
        form.Memo1->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(form.Memo1->editor(), nullptr);
        QTest::keyClick(form.windowHandle(), c.key, c.modifiers);
        EXPECT_EQ(form.Memo1->editor() != nullptr, c.textBox);
        form.Button1->setFocus(Qt::TabFocusReason);
    }
}

// While a screen reader is about, the log is the text box, whose text it can
// read; it stays one as focus moves, and folds back when the reader goes.
TEST_F(Window, ScreenReadersReadTheLogsText) {
    form.Timer1->stop();
    steps(2);
    QAccessible::setActive(true);
    QPlainTextEdit* editor = form.Memo1->editor();
    ASSERT_NE(editor, nullptr);
    steps(1);
    form.Button3->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(form.Memo1->editor(), editor);
    QAccessibleInterface* text = QAccessible::queryAccessibleInterface(editor);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->role(), QAccessible::EditableText);
    EXPECT_EQ(text->text(QAccessible::Name), QString::fromUtf8("Dziennik: lata wstecz i wiek radiowęglowy"));
    ASSERT_NE(text->textInterface(), nullptr);
    EXPECT_EQ(text->textInterface()->text(0, text->textInterface()->characterCount()),
              QStringLiteral("0\t43\n1\t90\n2\t135"));
    // The column only holds the text box now: one element with the log's name.
    QAccessibleInterface* column = QAccessible::queryAccessibleInterface(form.Memo1);
    EXPECT_NE(column->role(), QAccessible::EditableText);
    EXPECT_TRUE(column->text(QAccessible::Name).isEmpty());

    QAccessible::setActive(false);
    EXPECT_EQ(form.Memo1->editor(), nullptr);
    EXPECT_EQ(form.Memo1->toPlainText(), QStringLiteral("0\t43\n1\t90\n2\t135"));
    EXPECT_EQ(column->role(), QAccessible::EditableText);
}

}  // namespace

ORVANE_QT_TEST_MAIN()
