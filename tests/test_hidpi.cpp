// The window's face at every device pixel ratio. CTest runs this program once
// per ratio, 1, 1.5 and 2, set with QT_SCALE_FACTOR before the application
// exists; the offscreen platform gets two screens, "far" with twice the ratio
// of "near", where the window starts, to move the window between.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cmath>

#include "clock_face.h"
#include "expected.h"
#include "form_orvane.h"
#include "qt_test_main.h"
#include "window_helpers.h"

namespace {

using orvane::HandEndsForAge;
using orvane::Point;
using orvane_test::clockDiffers;
using orvane_test::onScreen;
using orvane_test::steps;

const QColor kBlack(Qt::black);

// The device pixel under the logical point, as the raster engine fills it.
QPoint device(Point p, qreal ratio) {
    return {static_cast<int>(std::floor(p.x * ratio)), static_cast<int>(std::floor(p.y * ratio))};
}

// The ratio the test was started for.
qreal scaleFactor() {
    const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
    return factor.isEmpty() ? 1.0 : factor.toDouble();
}

// Length of the run of `colour` along device row y through x.
int runAcross(const QImage& image, int x, int y, const QColor& colour) {
    int left = x;
    while (left > 0 && image.pixelColor(left - 1, y) == colour)
        --left;
    int right = x;
    while (right + 1 < image.width() && image.pixelColor(right + 1, y) == colour)
        ++right;
    return image.pixelColor(x, y) == colour ? right - left + 1 : 0;
}

class WindowAtRatio : public orvane_test::ShownWindow {
protected:
    // Only the test's steps, whatever the screen takes.
    void SetUp() override {
        ui.Timer1->stop();
        ShownWindow::SetUp();
    }
    qreal ratio() const { return form.devicePixelRatioF(); }
    // The window painted afresh, in device pixels.
    QImage shown() { return form.grab().toImage(); }
    void expectDialAtDeviceResolution(const QImage& image, const char* what) {
        for (int k = 0; k < orvane::kMarkCount; ++k) {
            const orvane::MarkPoints mark = orvane::DialMark(k);
            EXPECT_EQ(image.pixelColor(device(mark.inner, ratio())), kBlack) << what << ", mark " << k;
            EXPECT_EQ(image.pixelColor(device(mark.outer, ratio())), kBlack) << what << ", mark " << k;
        }
    }
};

TEST_F(WindowAtRatio, WindowIsDrawnInDevicePixels) {
    EXPECT_EQ(ratio(), scaleFactor());
    const QImage image = shown();
    EXPECT_EQ(image.devicePixelRatio(), ratio());
    EXPECT_EQ(image.size(), (QSizeF(form.size()) * ratio()).toSize());
    EXPECT_EQ(onScreen(form).size(), image.size());
}

// The window's first frame, before any step, already holds the dial; the hands
// come with the first step of the timer.
TEST_F(WindowAtRatio, FirstFrameHoldsTheDial) {
    // As the window was first shown, its timer not yet started.
    const QImage firstFrame = onScreen(form, false);
    ASSERT_EQ(ui.Memo1->lineCount(), 0) << "a step ran before the first frame was taken";
    for (const QImage& first : {firstFrame, shown()}) {
        expectDialAtDeviceResolution(first, "first frame");
        EXPECT_EQ(first.pixelColor(device(orvane::kCentre, ratio())), background());
    }
    ui.Timer1->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.Memo1->lineCount() > 0; }, 2000));
    EXPECT_EQ(ui.Memo1->toPlainText().split(QLatin1Char('\n')).first(), QStringLiteral("0\t43"));
}

// Lines are drawn at device resolution: a pen is `ratio` times as wide in
// device pixels, as sharp as the text.
TEST_F(WindowAtRatio, MarksAndHandsAreDrawnAtDeviceResolution) {
    steps(form, 1);
    const QImage image = onScreen(form);
    expectDialAtDeviceResolution(image, "on screen");
    const orvane::HandEnds hands = HandEndsForAge(43);
    EXPECT_EQ(image.pixelColor(device(hands.hour, ratio())), kBlack);
    EXPECT_EQ(image.pixelColor(device(hands.minute, ratio())), kBlack);

    struct Case {
        const char* what;
        Point along;  // a point on the line, away from its ends and the other hand
        int penWidth;
    };
    // At age 43 both hands stand close to vertical, so a row of the picture
    // crosses each about as wide as its pen.
    const Case cases[] = {
        {"hour hand", {301, 260}, orvane::kHourPenWidth},
        {"minute hand", {317, 260}, orvane::kMinutePenWidth},
    };
    for (const Case& c : cases) {
        const QPoint at = device(c.along, ratio());
        const int run = runAcross(image, at.x(), at.y(), kBlack);
        EXPECT_NEAR(run, c.penWidth * ratio(), 1.0) << c.what;
    }
    EXPECT_EQ(clockDiffers(image, form), "");
    EXPECT_EQ(clockDiffers(shown(), form), "");
}

// Each step repaints where its lines fell, rounded to whole device pixels at a
// fractional ratio: what is on screen after many steps and jumps is the face
// painted afresh, with no ghost of an old hand.
TEST_F(WindowAtRatio, LongRunLeavesNoGhosts) {
    orvane_test::stepsWithClicks(form, 3000, 1954);
    steps(form, 10);  // a step with the dial due is among them
    EXPECT_EQ(clockDiffers(onScreen(form), form), "");
    EXPECT_EQ(clockDiffers(shown(), form), "");
}

// The log column's rows, blitted up by a step or painted afresh, at this
// ratio too.
TEST_F(WindowAtRatio, LogStaysWholeThroughScrollsAndWraps) {
    steps(form, 100);
    orvane_test::expectLogWholeThroughScrollsAndWraps(form);
}

// Only what a step changed is repainted, never the whole window.
TEST_F(WindowAtRatio, StepRepaintsOnlyWhatChanged) {
    orvane_test::PaintRecorder recorder;
    steps(form, 11);  // past a step that redraws the dial
    QCoreApplication::processEvents();
    form.installEventFilter(&recorder);
    steps(form, 1);
    QCoreApplication::processEvents();
    form.removeEventFilter(&recorder);

    const orvane::HandEnds hands = orvane_test::handsAt(11);
    EXPECT_TRUE(recorder.painted.contains(QPoint(hands.minute.x, hands.minute.y)));
    EXPECT_TRUE(recorder.painted.contains(QPoint(hands.hour.x, hands.hour.y)));
    EXPECT_FALSE(recorder.painted.contains(QPoint(10, 600)));
    EXPECT_FALSE(recorder.painted.contains(QPoint(25, 320)));  // a mark, not due this step
}

// Moved to a screen of another ratio, the window paints at that ratio: the
// dial, and the hands once a step has drawn them; later steps erase and draw
// there without ghosts.
TEST_F(WindowAtRatio, MovingToAScreenOfAnotherRatioRedrawsThePicture) {
    QScreen* near = nullptr;
    QScreen* far = nullptr;
    for (QScreen* screen : QGuiApplication::screens())
        (screen->name() == QLatin1String("far") ? far : near) = screen;
    ASSERT_TRUE(near && far) << "the test's offscreen platform has two screens";
    ASSERT_EQ(form.screen(), near);
    const qreal first = ratio();
    struct Case {
        int stepsBefore;  // 0: moved before any step
        QScreen* to;
        qreal ratio;
    };
    const Case cases[] = {
        {0, far, 2 * first}, {0, near, first}, {7, far, 2 * first}, {25, near, first}, {13, far, 2 * first},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "to ratio " << c.ratio << " after " << c.stepsBefore << " steps");
        steps(form, c.stepsBefore);
        form.windowHandle()->setScreen(c.to);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ratio() == c.ratio; }, 2000));
        const QImage image = onScreen(form);
        EXPECT_EQ(image.size(), (QSizeF(form.size()) * c.ratio).toSize());
        expectDialAtDeviceResolution(image, "after the move");
        EXPECT_EQ(clockDiffers(image, form), "");
        EXPECT_EQ(clockDiffers(shown(), form), "");
    }
    steps(form, 31);
    EXPECT_EQ(clockDiffers(onScreen(form), form), "");
}

}  // namespace

// The offscreen platform with two screens, "far" with twice the pixel ratio of
// "near", unless a platform is asked for.
int main(int argc, char** argv) {
    return orvane_test::runQtTests(argc, argv, "offscreen:configfile=" ORVANE_TWO_SCREENS, "near=1;far=2");
}
