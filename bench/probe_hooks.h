// Measurement hooks shared by the test-only variants of the program and by the
// bare window they are compared with. Each hook only observes.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "probe_protocol.h"

namespace orvane_bench {

// Peak resident set size of this process so far (VmHWM), in KiB; -1 if unknown.
inline long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Waits until the window is on screen and its first paint is done.
inline bool waitForExposed(QWidget& widget) {
    QElapsedTimer waited;
    waited.start();
    while (!(widget.windowHandle() && widget.windowHandle()->isExposed()) && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    return widget.windowHandle() && widget.windowHandle()->isExposed();
}

// Prints the time once the window has painted after its first timer step.
// The time is taken when the event loop comes back after that paint, so the
// flush to the display that follows every paint is included.
class FirstStepDrawn : public QObject {
public:
    FirstStepDrawn(QWidget& window, QTimer& timer) : window_(window) {
        // Connected after the window's own slot, so it runs after the step.
        connect(&timer, &QTimer::timeout, this, [this] { stepped_ = true; });
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Paint && stepped_ && !reported_) {
            reported_ = true;
            QTimer::singleShot(0, this, [] {
                std::printf("%s %lld %lld\n", kFirstStepDrawnKey, monotonicNs(), processCpuNs());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    QWidget& window_;
    bool stepped_ = false;
    bool reported_ = false;
};

inline void reportPeakResident(const char* key) {
    std::printf("%s %ld\n", key, peakResidentKiB());
    std::fflush(stdout);
}

enum class Mode { Run, FirstStepDrawn, FullCycle, Invalid };

inline Mode modeFromArguments(int argc, char** argv) {
    if (argc < 2)
        return Mode::Run;
    if (argc == 2 && std::strcmp(argv[1], kFirstStepDrawnKey) == 0)
        return Mode::FirstStepDrawn;
    if (argc == 2 && std::strcmp(argv[1], "full-cycle") == 0)
        return Mode::FullCycle;
    std::fprintf(stderr, "usage: %s [first-step-drawn|full-cycle]\n", argv[0]);
    return Mode::Invalid;
}

}  // namespace orvane_bench
