// One timer step of the real window, painting included, with the log holding
// 2,000 or 30,000 lines, on a screen of device pixel ratio 1 and on one of
// ratio 2; and the heap each log line takes.
//
// Both screens belong to one offscreen platform, so that the runs of both
// ratios are interleaved in one process and meet the same conditions. With
// --on-display as its first argument it runs instead on the platform and the
// one screen the environment gives, an X server say, at ratio 1 alone: the
// offscreen platform has no accessibility bridge, so what a screen reader
// costs can only be measured there.
//
// With --take-turns=IN,OUT as well, two such processes, one with a screen
// reader and one without, run by turns: each run of one follows the same run
// of the other within a second or two, so that both meet the same load on a
// busy machine, which whole processes one after the other do not.
//
// Each run fills its log as a user would: steps, with "0" pressed before a
// wrap would empty the log, ending at kYearsBack, so that every measured step
// draws the same hands and writes the same kind of line whatever the log's
// length.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QScreen>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "form_orvane.h"

namespace {

constexpr int kStepsPerRun = 300;
constexpr int kYearsBack = 2000;
constexpr int kShortLog = 2000;
constexpr int kLongLog = 30000;
// Steps run before "0" is pressed; fewer than a cycle, so the log never wraps.
constexpr int kStepsBetweenZeros = 13000;

// Two screens side by side, named by their pixel ratio.
constexpr char kScreens[] = R"({"screens": [
    {"name": "ratio1", "x": 0, "y": 0, "width": 3200, "height": 2400},
    {"name": "ratio2", "x": 3200, "y": 0, "width": 3200, "height": 2400}]})";

// On a platform of one screen, that screen, if it has the ratio asked for.
QScreen* screenOfRatio(int ratio) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens)
        if (screen->name() == QStringLiteral("ratio%1").arg(ratio))
            return screen;
    if (screens.size() == 1 && screens.front()->devicePixelRatio() == ratio)
        return screens.front();
    return nullptr;
}

// The FIFOs a turn is taken from and handed on to, one byte a turn; none
// without --take-turns.
struct {
    int in = -1;
    int out = -1;
} turns;

// A turn of this process: waits for the other's to end, and ends with the
// work of the window's end done, what it tells the X server and a screen
// reader included.
class Turn {
public:
    Turn() {
        char token = 0;
        if (turns.in >= 0)
            while (read(turns.in, &token, 1) < 0 && errno == EINTR) {
            }
    }
    ~Turn() {
        if (turns.out < 0)
            return;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        const char token = 't';
        while (write(turns.out, &token, 1) < 0 && errno == EINTR) {
        }
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
};

// Whether Qt's accessibility bridge was on, so that a run with a screen reader
// can be told from one without.
double readerActive() { return QAccessible::isActive() ? 1 : 0; }

// The window shown on the screen of `ratio`, its timer stopped: the benchmark
// runs the steps itself. Null if that did not work.
std::unique_ptr<TFormOrvane> shownForm(int ratio) {
    auto form = std::make_unique<TFormOrvane>();
    auto* timer = form->findChild<QTimer*>(QStringLiteral("Timer1"), Qt::FindDirectChildrenOnly);
    if (!timer)
        return nullptr;
    timer->stop();
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        return nullptr;
    form->windowHandle()->setScreen(screenOfRatio(ratio));
    QCoreApplication::processEvents();
    if (form->devicePixelRatioF() != ratio)
        return nullptr;
    return form;
}

void runSteps(TFormOrvane& form, int steps) {
    for (int step = 1; step <= steps; ++step) {
        form.Timer1Timer();
        // Painting each step would make filling long logs slow; what a paint
        // keeps is kept as well when it comes every hundred steps.
        if (step % 100 == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
}

// Adds `lines` log lines by steps from years back 0, pressing "0" before the
// clock would wrap, so that it ends at kYearsBack.
void addLines(TFormOrvane& form, int lines) {
    for (int left = lines - kYearsBack; left > 0; left -= kStepsBetweenZeros) {
        runSteps(form, std::min(left, kStepsBetweenZeros));
        form.Button5Click();
    }
    runSteps(form, kYearsBack);
}

struct PaintCounter : QObject {
    long paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void BM_Step(benchmark::State& state) {
    const Turn turn;
    const auto form = shownForm(static_cast<int>(state.range(1)));
    if (!form) {
        state.SkipWithError("the window could not be shown at the pixel ratio asked for");
        return;
    }
    addLines(*form, static_cast<int>(state.range(0)));
    PaintCounter counter;
    qApp->installEventFilter(&counter);
    for (auto _ : state) {
        form->Timer1Timer();
        // The repaint the step asked for, so that painting counts.
        QCoreApplication::processEvents();
    }
    qApp->removeEventFilter(&counter);
    state.counters["paints_per_step"] = static_cast<double>(counter.paints) / kStepsPerRun;
    state.counters["reader"] = readerActive();
}

// Bytes in use on the heap, mapped blocks included.
double heapInUse() {
    const struct mallinfo2 heap = mallinfo2();
    return static_cast<double>(heap.uordblks + heap.hblkhd);
}

void BM_LogBytesPerLine(benchmark::State& state) {
    const Turn turn;
    const auto form = shownForm(1);
    if (!form) {
        state.SkipWithError("the window could not be shown");
        return;
    }
    double shortLog = 0;
    double longLog = 0;
    for (auto _ : state) {
        addLines(*form, kShortLog);
        shortLog = heapInUse();
        form->Button5Click();
        addLines(*form, kLongLog - kShortLog);
        longLog = heapInUse();
    }
    state.counters["bytes_per_line"] = (longLog - shortLog) / (kLongLog - kShortLog);
    state.counters["heap_short_mib"] = shortLog / (1 << 20);
    state.counters["heap_long_mib"] = longLog / (1 << 20);
    state.counters["reader"] = readerActive();
}

// The bridge comes on once it has found the accessibility bus, after the
// application has started; every measured run must see it on, and know which
// events the listeners on the bus want, which it asks the registry then.
bool waitForTheBridge() {
    if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000))
        return false;
    QTest::qWait(500);
    return QAccessible::isActive();
}

void registerBenchmarks(std::initializer_list<int64_t> ratios) {
    benchmark::RegisterBenchmark("BM_Step", BM_Step)
        ->ArgsProduct({{kShortLog, kLongLog}, ratios})
        ->Iterations(kStepsPerRun)
        ->Repetitions(7)
        // Qt may hand painting work to its own threads; their time counts too.
        ->MeasureProcessCPUTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_LogBytesPerLine", BM_LogBytesPerLine)
        ->Iterations(1)
        ->Repetitions(1)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    bool onDisplay = false;
    std::vector<char*> benchmarkArgs{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--on-display") {
            onDisplay = true;
        } else if (arg.starts_with("--take-turns=")) {
            // Opened for reading and writing, so that neither process waits
            // here for the other to open its end.
            const std::string paths(arg.substr(arg.find('=') + 1));
            const size_t comma = paths.find(',');
            turns.in = open(paths.substr(0, comma).c_str(), O_RDWR | O_CLOEXEC);
            turns.out = comma == std::string::npos ? -1 : open(paths.substr(comma + 1).c_str(), O_RDWR | O_CLOEXEC);
            if (turns.in < 0 || turns.out < 0) {
                std::cerr << "bench_step: --take-turns=IN,OUT needs two FIFOs it can open\n";
                return 1;
            }
        } else {
            benchmarkArgs.push_back(argv[i]);
        }
    }
    // Starting up is a turn too: the other side's bridge coming on is work.
    std::optional<Turn> startingUp(std::in_place);
    QTemporaryFile screens;
    if (!onDisplay) {
        if (!screens.open() || screens.write(kScreens) != qint64(sizeof kScreens - 1) || !screens.flush()) {
            std::cerr << "bench_step: cannot write the offscreen platform's screens\n";
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
        qputenv("QT_SCREEN_SCALE_FACTORS", "ratio1=1;ratio2=2");
    }
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    if (onDisplay && qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") && !waitForTheBridge()) {
        std::cerr << "bench_step: the accessibility bridge did not come on\n";
        return 1;
    }
    startingUp.reset();
    if (onDisplay)
        registerBenchmarks({1});
    else
        registerBenchmarks({1, 2});
    int benchmarkArgc = static_cast<int>(benchmarkArgs.size());
    benchmark::Initialize(&benchmarkArgc, benchmarkArgs.data());
    if (benchmark::ReportUnrecognizedArguments(benchmarkArgc, benchmarkArgs.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
