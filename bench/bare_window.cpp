// The floor the program is compared with: a minimal Qt Widgets program, a
// window of the program's size shown and a 100 ms timer with an empty slot.
// Without arguments it runs until killed; the measurement modes match those
// of probe_orvane.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "probe_hooks.h"

namespace {

class BareWindow : public QWidget {
public:
    BareWindow() {
        resize(797, 637);
        timer.setInterval(100);
        connect(&timer, &QTimer::timeout, this, &BareWindow::step);
        timer.start();
    }
    void step() {
        // Nothing to draw; when the first step's paint is being timed, a
        // repaint of one pixel stands in for what the program's step draws.
        if (repaintEachStep)
            update(300, 320, 1, 1);
    }

    QTimer timer;
    bool repaintEachStep = false;
};

}  // namespace

int main(int argc, char* argv[]) {
    using namespace orvane_bench;
    const Mode mode = modeFromArguments(argc, argv);
    if (mode == Mode::Invalid)
        return 2;
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    BareWindow window;

    if (mode == Mode::Run) {
        window.show();
        return application.exec();
    }
    if (mode == Mode::FirstStepDrawn) {
        window.repaintEachStep = true;
        FirstStepDrawn hook(window, window.timer);
        window.show();
        return application.exec();
    }
    window.timer.stop();
    window.show();
    if (!waitForExposed(window))
        return 1;
    reportPeakResident(kShownResidentKey);
    for (int step = 0; step < kFullCycleSteps; ++step) {
        window.step();
        QCoreApplication::processEvents();
    }
    reportPeakResident(kPeakResidentKey);
    return 0;
}
