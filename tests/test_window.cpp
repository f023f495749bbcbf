// The window: its layout, its steps and jumps, what it paints, and how
// keyboards and screen readers reach it. The log column has a file of its own.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <vector>

#include "clock_face.h"
#include "dial_icon.h"
#include "expected.h"
#include "form_orvane.h"
#include "qt_test_main.h"
#include "window_helpers.h"

namespace {

using orvane::HandEndsForAge;
using orvane::Point;
using orvane_test::Controls;
using orvane_test::onScreen;
using orvane_test::steps;

const QColor kBlack(Qt::black);

QColor pixel(const QImage& image, Point p) { return image.pixelColor(p.x, p.y); }

using Window = orvane_test::ShownWindow;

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
    EXPECT_EQ(ui.Timer1->interval(), 100);
    EXPECT_TRUE(ui.Timer1->isActive());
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
// box from the start: it has the focus, shows its caret and takes typing.
TEST_F(Window, LogColumnAndHiddenTable) {
    LogColumn* memo = ui.Memo1;
    EXPECT_EQ(memo->palette().color(QPalette::Text), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(memo->palette().color(QPalette::Base), background());
    EXPECT_EQ(memo->palette().color(QPalette::Window), background());
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    EXPECT_TRUE(memo->children().isEmpty()) << "no scroll bar, frame or other part";
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_EQ(QApplication::focusWidget(), memo);
    EXPECT_TRUE(memo->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_EQ(memo->cursor().shape(), Qt::IBeamCursor);
    // The caret, steady in the tests, at the top left of the empty box.
    const QImage withCaret = memo->grab().toImage();
    ui.Button1->setFocus(Qt::TabFocusReason);
    const QImage without = memo->grab().toImage();
    EXPECT_FALSE(withCaret == without) << "no caret shows that the log has focus";
    EXPECT_NE(withCaret.pixelColor(4, 10), background()) << "no caret at the top left";
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, Qt::NoModifier, memo->geometry().center());
    EXPECT_EQ(QApplication::focusWidget(), memo);
    orvane_test::type(form, "ab");
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("ab"));

    EXPECT_FALSE(ui.MemoKKal->isVisible());
    ASSERT_EQ(ui.MemoKKal->Lines().size(), 3302u);
    EXPECT_EQ(ui.MemoKKal->Lines().front(), "1955\t0\t8\tx");
    EXPECT_EQ(ui.MemoKKal->Lines().back(), "-24050\t21341\t108\tx");
}

TEST_F(Window, TabOrderRunsFromTheLogThroughTheButtons) {
    const QWidget* expected[] = {ui.Memo1, ui.Button1, ui.Button2, ui.Button3, ui.Button4, ui.Button5};
    QWidget* widget = ui.Memo1;
    for (const QWidget* next : expected) {
        EXPECT_EQ(widget, next);
        do
            widget = widget->nextInFocusChain();
        while (widget != ui.Memo1 && !(widget->isVisible() && widget->focusPolicy() & Qt::TabFocus));
    }
}

TEST_F(Window, FirstStepLogsTheFirstYearAndDrawsTheDial) {
    ui.Timer1->stop();  // only the test's steps, whatever the screen takes
    EXPECT_EQ(form.clockState().YearsBack, 0);
    steps(form, 1);
    EXPECT_EQ(ui.Memo1->toPlainText(), QStringLiteral("0\t43"));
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
    ui.Timer1->stop();  // only the test's steps, whatever the screen takes
    steps(form, 500);
    const QStringList lines = ui.Memo1->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 500);
    EXPECT_EQ(lines.last(), QString::fromStdString(orvane_test::line(499)));
    EXPECT_GT(ui.Memo1->firstLineInView(), 0);
    EXPECT_EQ(ui.Memo1->lastLineInView(), 499);

    const orvane::HandEnds old = HandEndsForAge(43);
    const orvane::HandEnds now = orvane_test::handsAt(499);
    const QImage shown = onScreen(form);
    EXPECT_EQ(pixel(shown, now.minute), kBlack);
    EXPECT_EQ(pixel(shown, now.hour), kBlack);
    EXPECT_EQ(pixel(shown, old.minute), background());
}

// A step that draws the dial again changes none of its marks: only where the
// hands were and are now is repainted, and no label over the dial.
TEST_F(Window, MarksDrawnAgainRepaintNothing) {
    ui.Timer1->stop();
    steps(form, 10);
    ASSERT_EQ(form.clockState().YearsBack % 10, 0) << "the next step draws the dial";
    QCoreApplication::processEvents();
    orvane_test::PaintRecorder face;
    orvane_test::PaintRecorder labels;
    form.installEventFilter(&face);
    for (QLabel* label : {ui.Label1, ui.Label2, ui.Label3, ui.Label4})
        label->installEventFilter(&labels);
    steps(form, 1);
    QCoreApplication::processEvents();
    form.removeEventFilter(&face);
    for (QLabel* label : {ui.Label1, ui.Label2, ui.Label3, ui.Label4})
        label->removeEventFilter(&labels);

    for (int k = 0; k < orvane::kMarkCount; ++k) {
        const Point outer = orvane::DialMark(k).outer;
        EXPECT_FALSE(face.painted.contains(QPoint(outer.x, outer.y))) << "mark " << k;
    }
    EXPECT_TRUE(labels.painted.isEmpty()) << "repainted " << labels.painted.boundingRect().y();
    const orvane::HandEnds old = orvane_test::handsAt(9);
    const orvane::HandEnds now = orvane_test::handsAt(10);
    for (const Point p : {old.minute, old.hour, now.minute, now.hour})
        EXPECT_TRUE(face.painted.contains(QPoint(p.x, p.y)));
    EXPECT_EQ(orvane_test::clockDiffers(onScreen(form), form), "");
}

TEST_F(Window, ButtonsJumpAndWrapWhenClicked) {
    struct Case {
        QPushButton* Controls::*button;
        int from;
        int to;
        bool logKept;
    };
    const Case cases[] = {
        {&Controls::Button1, 13699, 13799, true}, {&Controls::Button1, 13700, 0, false},
        {&Controls::Button2, 100, 0, true},       {&Controls::Button2, 50, 13800, false},
        {&Controls::Button3, 12799, 13799, true}, {&Controls::Button3, 13000, 0, false},
        {&Controls::Button4, 1000, 0, true},      {&Controls::Button4, 999, 13800, false},
        {&Controls::Button5, 5000, 0, true},
    };
    for (const Case& c : cases) {
        // Reach `from` through the buttons and steps themselves.
        QTest::mouseClick(ui.Button5, Qt::LeftButton);
        steps(form, 1);
        while (form.clockState().YearsBack + 1000 <= c.from)
            QTest::mouseClick(ui.Button3, Qt::LeftButton);
        while (form.clockState().YearsBack < c.from)
            steps(form, 1);
        ASSERT_EQ(form.clockState().YearsBack, c.from);
        const QString before = ui.Memo1->toPlainText();
        ASSERT_FALSE(before.isEmpty());

        QTest::mouseClick(ui.*c.button, Qt::LeftButton);
        EXPECT_EQ(form.clockState().YearsBack, c.to) << "from " << c.from;
        EXPECT_EQ(ui.Memo1->toPlainText(), c.logKept ? before : QString()) << "from " << c.from;
    }
}

TEST_F(Window, BackwardWrapShowsTheOldestYearThenStartsAgain) {
    ui.Timer1->stop();  // only the test's steps, whatever the screen takes
    steps(form, 50);
    QTest::mouseClick(ui.Button2, Qt::LeftButton);
    steps(form, 1);
    EXPECT_TRUE(ui.Memo1->toPlainText().isEmpty());
    EXPECT_EQ(form.clockState().YearsBack, 0);
    EXPECT_EQ(pixel(onScreen(form), HandEndsForAge(11947).minute), kBlack);
    steps(form, 1);
    EXPECT_EQ(ui.Memo1->toPlainText(), QStringLiteral("0\t43"));
}

// The window paints the face under its controls, and again whole after being
// hidden, minimised and shown again.
TEST_F(Window, DialAndHandsSurviveHidingAndShowing) {
    ui.Timer1->stop();
    steps(form, 3);
    form.hide();
    form.showMinimized();
    form.showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (const QImage& shown : {onScreen(form), form.grab().toImage()}) {
        for (int k = 0; k < orvane::kMarkCount; ++k)
            EXPECT_EQ(pixel(shown, orvane::DialMark(k).inner), kBlack) << "mark " << k;
        const orvane::HandEnds hands = orvane_test::handsAt(2);
        EXPECT_EQ(pixel(shown, hands.minute), kBlack);
        EXPECT_EQ(pixel(shown, {400, 500}), background());
        EXPECT_EQ(orvane_test::clockDiffers(shown, form), "");
    }
}

// Enter and Return press a focused button as Space does: once a keystroke.
TEST_F(Window, EnterAndReturnPressTheFocusedButton) {
    struct Case {
        QPushButton* Controls::*button;
        int from;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int to;
    };
    const Case cases[] = {
        {&Controls::Button1, 0, Qt::Key_Return, Qt::NoModifier, 100},
        {&Controls::Button2, 1000, Qt::Key_Return, Qt::NoModifier, 900},
        {&Controls::Button3, 0, Qt::Key_Enter, Qt::KeypadModifier, 1000},
        {&Controls::Button4, 2000, Qt::Key_Enter, Qt::KeypadModifier, 1000},
        {&Controls::Button5, 3000, Qt::Key_Return, Qt::NoModifier, 0},
        {&Controls::Button3, 0, Qt::Key_Space, Qt::NoModifier, 1000},
        // Not a press: another key, or Enter with a modifier held.
        {&Controls::Button3, 0, Qt::Key_A, Qt::NoModifier, 0},
        {&Controls::Button3, 0, Qt::Key_Return, Qt::ControlModifier, 0},
        {&Controls::Button5, 3000, Qt::Key_Return, Qt::AltModifier, 3000},
    };
    ui.Timer1->stop();  // only the keys move the clock here
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    for (const Case& c : cases) {
        QPushButton* button = ui.*c.button;
        SCOPED_TRACE(button->objectName().toStdString() + " " + std::to_string(c.key));
        ui.Button5->click();
        for (int i = 0; i < c.from / 1000; ++i)
            ui.Button3->click();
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
    ui.Timer1->stop();  // only the keys move the clock here
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    quint64 offset = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.Button5->click();
        ui.Button3->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), ui.Button3);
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
    for (QPushButton* button : {ui.Button1, ui.Button2, ui.Button3, ui.Button4, ui.Button5}) {
        SCOPED_TRACE(button->text().toStdString());
        plain->setText(button->text());
        plain->resize(button->size());
        const auto look = [&](QWidget* focused, QPushButton* shown) {
            focused->setFocus(Qt::TabFocusReason);
            return shown->grab().toImage();
        };
        EXPECT_TRUE(look(ui.Memo1, button) == look(ui.Memo1, plain)) << "without focus";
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
        {"Dial", QAccessible::Dial,
         "Tarcza zegara, lat wstecz: 0, rok kalendarzowy: 1954, wiek radiowęglowy: 43",
         "Krótka wskazówka obraca się raz na 12 tysięcy lat radiowęglowych, długa raz na tysiąc lat"},
    };
    steps(form, 1);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
    ASSERT_NE(window, nullptr);
    // A frame, as top-level windows read, whose children are only what it shows.
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), TFormOrvane::kCaption);
    EXPECT_EQ(window->indexOfChild(QAccessible::queryAccessibleInterface(ui.MemoKKal)), -1);
    for (int i = 0; i < window->childCount(); ++i)
        EXPECT_NE(window->child(i)->object(), ui.MemoKKal) << "child " << i;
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
        {"s", "lat wstecz: 0, rok kalendarzowy: 1954, wiek radiowęglowy: 43"},
        {"s3", "lat wstecz: 0, rok kalendarzowy: 1954, wiek radiowęglowy: 43"},
        {"3s", "lat wstecz: 1000, rok kalendarzowy: 954, wiek radiowęglowy: 1114"},
        {"s2s", "lat wstecz: 13800, rok kalendarzowy: -11846, wiek radiowęglowy: 11947"},
    };
    QAccessibleInterface* dial = QAccessible::queryAccessibleInterface(form.findChild<QWidget*>("Dial"));
    ASSERT_NE(dial, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actions);
        ui.Button5->click();
        for (const char* a = c.actions; *a; ++a) {
            if (*a == 's')
                steps(form, 1);
            else
                (*a == '2' ? ui.Button2 : ui.Button3)->click();
        }
        EXPECT_EQ(dial->text(QAccessible::Value), QString::fromUtf8(c.value));
        EXPECT_TRUE(dial->text(QAccessible::Name).endsWith(QString::fromUtf8(c.value)));
        // The years back of the hands shown, not those the clock jumped to.
        EXPECT_TRUE(QString::fromUtf8(c.value).startsWith(
            QStringLiteral("lat wstecz: %1,").arg(form.clockState().ShownYearsBack)));
    }
}

// The actions an accessibility bridge offers for an element, as Qt's own
// bridges work them out (QAccessibleBridgeUtils::effectiveActionNames, whose
// header is private): the element's own, and Increase and Decrease for any
// element with a value interface.
QStringList actionsOffered(QAccessibleInterface* element) {
    QStringList actions;
    if (QAccessibleActionInterface* own = element->actionInterface())
        actions = own->actionNames();
    if (element->valueInterface())
        actions << QAccessibleActionInterface::increaseAction()
                << QAccessibleActionInterface::decreaseAction();
    return actions;
}

// What assistive technology may do to each part: press a button, and only
// read the dial, whose value the clock alone sets.
TEST_F(Window, TheButtonsArePressedAndTheDialIsOnlyRead) {
    struct Case {
        const char* name;
        bool pressed;
    };
    const Case cases[] = {
        {"Button1", true}, {"Button2", true}, {"Button3", true},
        {"Button4", true}, {"Button5", true}, {"Dial", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface* element =
            QAccessible::queryAccessibleInterface(form.findChild<QWidget*>(QLatin1String(c.name)));
        ASSERT_NE(element, nullptr);
        const QStringList actions = actionsOffered(element);
        if (c.pressed) {
            EXPECT_TRUE(actions.contains(QAccessibleActionInterface::pressAction()))
                << actions.join(u',').toStdString();
            continue;
        }
        EXPECT_EQ(actions, QStringList());
        EXPECT_EQ(element->valueInterface(), nullptr);
        EXPECT_TRUE(element->state().readOnly);
        EXPECT_FALSE(element->state().editable);
        EXPECT_FALSE(element->state().focusable);
        // Still read on request.
        EXPECT_TRUE(element->text(QAccessible::Value).startsWith(QStringLiteral("lat wstecz: ")));
    }
}

// The dial's element stands over the picture and some of the buttons; it
// must neither show nor take their clicks.
TEST_F(Window, DialElementDrawsNothingAndTakesNoClicks) {
    ui.Timer1->stop();  // only the click moves the clock here
    QWidget* dial = form.findChild<QWidget*>("Dial");
    ASSERT_NE(dial, nullptr);
    EXPECT_TRUE(dial->geometry().contains(QPoint(68, 52)));  // inside "+1000"
    EXPECT_TRUE(dial->geometry().contains(QRect(25, 45, 551, 551)));
    steps(form, 12);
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

}  // namespace

ORVANE_QT_TEST_MAIN()
