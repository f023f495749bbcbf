#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <random>

#include "age_of_year.h"
#include "clock_face.h"
#include "form_orvane.h"
#include "qt_test_main.h"
#include "window_helpers.h"

namespace {

using orvane::HandEndsForAge;
using orvane::Point;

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
        {"Label1", {328, 24, 230, 18}, QString::fromUtf8("tys. lat radiow\u0119glowych"), courier, 16,
         false, true},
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

TEST_F(Window, LogColumnAndHiddenTable) {
    QPlainTextEdit* memo = form.Memo1;
    EXPECT_EQ(memo->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(memo->isReadOnly());
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(memo->palette().color(QPalette::Text), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(memo->palette().color(QPalette::Base), background());
    EXPECT_TRUE(memo->toPlainText().isEmpty());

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

// The first frame, before any step, already holds the dial; the first step
// still comes with the timer and logs the first year.
TEST_F(Window, FirstFrameHoldsTheDialBeforeTheFirstStep) {
    ASSERT_TRUE(form.Memo1->toPlainText().isEmpty()) << "a step ran before the first frame was taken";
    const QImage first = form.grab().toImage();
    for (int k = 0; k < orvane::kMarkCount; ++k) {
        EXPECT_EQ(pixel(first, orvane::DialMark(k).inner), kBlack) << "mark " << k;
        EXPECT_EQ(pixel(first, orvane::DialMark(k).outer), kBlack) << "mark " << k;
    }
    EXPECT_EQ(pixel(first, orvane::kCentre), background());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Memo1->toPlainText().isEmpty(); }, 2000));
    EXPECT_EQ(form.Memo1->toPlainText().split(QLatin1Char('\n')).first(), QStringLiteral("0\t43"));
}

TEST_F(Window, FirstStepLogsTheFirstYearAndDrawsTheDial) {
    EXPECT_EQ(form.clockState().YearsBack, 0);
    steps(1);
    EXPECT_EQ(form.Memo1->toPlainText(), QStringLiteral("0\t43"));
    EXPECT_EQ(form.clockState().YearsBack, 1);
    for (int k = 0; k < orvane::kMarkCount; ++k) {
        EXPECT_EQ(pixel(form.picture(), orvane::DialMark(k).inner), kBlack) << "mark " << k;
        EXPECT_EQ(pixel(form.picture(), orvane::DialMark(k).outer), kBlack) << "mark " << k;
    }
    const orvane::HandEnds hands = HandEndsForAge(43);
    EXPECT_EQ(pixel(form.picture(), hands.hour), kBlack);
    EXPECT_EQ(pixel(form.picture(), hands.minute), kBlack);
    EXPECT_EQ(pixel(form.picture(), orvane::kCentre), kBlack);
}

TEST_F(Window, StepsMoveTheHandsAndKeepTheNewestLineInView) {
    steps(500);
    const QStringList lines = form.Memo1->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 500);
    EXPECT_EQ(lines.last(), QString::fromStdString(orvane::LogLine(499, orvane::AgeOfYear[1954 - 499])));
    const QScrollBar* bar = form.Memo1->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    const orvane::HandEnds old = HandEndsForAge(43);
    const orvane::HandEnds now = HandEndsForAge(orvane::AgeOfYear[1954 - 499]);
    EXPECT_EQ(pixel(form.picture(), now.minute), kBlack);
    EXPECT_EQ(pixel(form.picture(), now.hour), kBlack);
    EXPECT_EQ(pixel(form.picture(), old.minute), background());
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
    steps(50);
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    steps(1);
    EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
    EXPECT_EQ(form.clockState().YearsBack, 0);
    EXPECT_EQ(pixel(form.picture(), HandEndsForAge(11947).minute), kBlack);
    steps(1);
    EXPECT_EQ(form.Memo1->toPlainText(), QStringLiteral("0\t43"));
}

// Painting over the old hands in the background colour must leave nothing
// behind, whatever mix of steps and jumps came before.
TEST_F(Window, LongRunLeavesNoGhosts) {
    std::mt19937 random(1954);
    QPushButton* buttons[] = {form.Button1, form.Button2, form.Button3, form.Button4, form.Button5};
    for (int i = 0; i < 3000; ++i) {
        if (random() % 50 == 0)
            buttons[random() % 5]->click();
        else
            steps(1);
    }
    steps(10);  // a step with the dial due is among them
    EXPECT_TRUE(form.picture() == orvane_test::freshPicture(form));
}

// Only what a step changed is repainted, never the whole window.
TEST_F(Window, StepRepaintsOnlyWhatChanged) {
    struct PaintRecorder : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } recorder;
    steps(11);  // past a step that redraws the dial
    QCoreApplication::processEvents();
    form.installEventFilter(&recorder);
    steps(1);
    QCoreApplication::processEvents();
    form.removeEventFilter(&recorder);

    const orvane::HandEnds hands = HandEndsForAge(orvane::AgeOfYear[1954 - 11]);
    EXPECT_TRUE(recorder.painted.contains(QPoint(hands.minute.x, hands.minute.y)));
    EXPECT_TRUE(recorder.painted.contains(QPoint(hands.hour.x, hands.hour.y)));
    EXPECT_FALSE(recorder.painted.contains(QPoint(10, 600)));
    EXPECT_FALSE(recorder.painted.contains(QPoint(25, 320)));  // a mark, not due this step
}

// The window shows the picture under its controls, and keeps it through
// being hidden and shown again.
TEST_F(Window, DialAndHandsSurviveHidingAndShowing) {
    steps(3);
    form.hide();
    form.showMinimized();
    form.showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QImage shown = form.grab().toImage();
    for (int k = 0; k < orvane::kMarkCount; ++k)
        EXPECT_EQ(pixel(shown, orvane::DialMark(k).inner), kBlack) << "mark " << k;
    const orvane::HandEnds hands = HandEndsForAge(orvane::AgeOfYear[1954 - 2]);
    EXPECT_EQ(pixel(shown, hands.minute), kBlack);
    EXPECT_EQ(pixel(shown, {400, 500}), background());
}

}  // namespace

ORVANE_QT_TEST_MAIN()
