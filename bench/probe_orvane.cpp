// A test-only variant of the program: the same start-up as `orvane` (the
// application, the window, show, the event loop), with one measurement hook.
//   first-step-drawn  prints when the first timer step has been painted, exits
//   full-cycle        drives a full cycle of steps, painting after each, then
//                     prints the peak resident memory and exits
#include <QApplication>

#include "form_orvane.h"
#include "probe_hooks.h"
#include "translations.h"

int main(int argc, char* argv[]) {
    using namespace orvane_bench;
    const Mode mode = modeFromArguments(argc, argv);
    if (mode == Mode::Invalid || mode == Mode::Run)
        return 2;  // the program itself is `orvane`
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    installQtTranslations(application, QLocale::system());
    TFormOrvane FormOrvane;

    if (mode == Mode::FirstStepDrawn) {
        FirstStepDrawn hook(FormOrvane, *FormOrvane.Timer1);
        FormOrvane.show();
        return application.exec();
    }

    // A full cycle at 10 steps a second takes 23 minutes; the same steps are
    // driven here directly, each followed by its repaint, and the timer is
    // stopped so that it adds none.
    FormOrvane.Timer1->stop();
    FormOrvane.show();
    if (!waitForExposed(FormOrvane))
        return 1;
    reportPeakResident(kShownResidentKey);
    for (int step = 0; step < kFullCycleSteps; ++step) {
        FormOrvane.Timer1Timer();
        QCoreApplication::processEvents();
    }
    // The cycle ends by clearing the log; its largest size is in the peak.
    if (FormOrvane.clockState().YearsBack != 0)
        return 1;
    reportPeakResident(kPeakResidentKey);
    return 0;
}
