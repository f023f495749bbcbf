// The cost of one timer step of the real window, painting included, with the
// log column already holding 0, 5,000 or 13,000 lines, on a screen of device
// pixel ratio 1 and on one of ratio 2. A step should cost the same however
// long the log is, and at ratio 2, with four times the pixels to draw and
// copy, at most half as much again as at ratio 1.
//
// Both screens belong to one offscreen platform, so that the runs of both
// ratios are interleaved in one process and meet the same conditions.
//
// In every case the clock stands at 13,000 years back, so each step writes and
// draws the same kind of line (five-digit years take wider lines than the
// first steps' short ones); only the length of the log differs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "age_of_year.h"
#include "bench_report.h"
#include "form_orvane.h"
#include "image_canvas.h"

namespace {

// Steps measured per run: the log grows by this many lines during a run, so
// the longest log stays short of a full cycle and never wraps.
constexpr int kStepsPerRun = 300;
constexpr int kRepetitions = 7;
constexpr int kYearsBack = 13000;
const int kLogLengths[] = {0, 5000, 13000};
const int kPixelRatios[] = {1, 2};

// Two screens side by side, named by their pixel ratio.
constexpr char kScreens[] = R"({"screens": [
    {"name": "ratio1", "x": 0, "y": 0, "width": 3200, "height": 2400},
    {"name": "ratio2", "x": 3200, "y": 0, "width": 3200, "height": 2400}]})";
constexpr char kScreenRatios[] = "ratio1=1;ratio2=2";

QScreen* screenOfRatio(int ratio) {
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == QStringLiteral("ratio%1").arg(ratio))
            return screen;
    return nullptr;
}

std::string runName(int lines, int ratio) {
    return "BM_Step/" + std::to_string(lines) + "/" + std::to_string(ratio);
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
    const int logLines = static_cast<int>(state.range(0));
    const int ratio = static_cast<int>(state.range(1));
    TFormOrvane form;
    form.Timer1->stop();  // the benchmark drives the steps itself
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        state.SkipWithError("the window was never exposed");
        return;
    }
    // The window starts where FormCreate put it, at (0, 0), which is on the
    // ratio 1 screen.
    form.windowHandle()->setScreen(screenOfRatio(ratio));
    QCoreApplication::processEvents();
    if (form.devicePixelRatioF() != ratio || form.picture().devicePixelRatio() != ratio) {
        state.SkipWithError("the window is not at the pixel ratio asked for");
        return;
    }
    // The log as real steps up to kYearsBack leave it, their last logLines
    // lines written through the window's own log; then the clock is moved to
    // kYearsBack with "+1000", which keeps the log. A user gets the same by
    // clicking "+1000" (kYearsBack - logLines) / 1000 times at the start.
    MemoLog log(*form.Memo1);
    for (int yearsBack = kYearsBack - logLines; yearsBack < kYearsBack; ++yearsBack)
        log.Add(orvane::LogLine(yearsBack, orvane::AgeOfYear[orvane::kStartYear - yearsBack]));
    for (int jumped = 0; jumped < kYearsBack; jumped += 1000)
        form.Button3->click();
    if (form.clockState().YearsBack != kYearsBack ||
        form.Memo1->document()->blockCount() != std::max(logLines, 1)) {
        state.SkipWithError("the log was not filled as intended");
        return;
    }
    QCoreApplication::processEvents();

    PaintCounter counter;
    form.installEventFilter(&counter);
    form.Memo1->viewport()->installEventFilter(&counter);
    for (auto _ : state) {
        form.Timer1Timer();
        // The repaint the step asked for, so that painting counts.
        QCoreApplication::processEvents();
    }
    form.removeEventFilter(&counter);
    form.Memo1->viewport()->removeEventFilter(&counter);

    if (form.Memo1->document()->blockCount() != logLines + kStepsPerRun)
        state.SkipWithError("the log did not grow by one line per step");
    state.counters["paints_per_step"] = static_cast<double>(counter.paints) / kStepsPerRun;
}

}  // namespace

BENCHMARK(BM_Step)
    ->ArgsProduct({{kLogLengths[0], kLogLengths[1], kLogLengths[2]}, {kPixelRatios[0], kPixelRatios[1]}})
    ->Iterations(kStepsPerRun)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    // Qt may hand painting work to its own threads; their time counts too.
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    QTemporaryFile screens;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (!screens.open() || screens.write(kScreens) != qint64(sizeof kScreens - 1) || !screens.flush()) {
            std::cerr << "bench_step: cannot write the offscreen platform's screens\n";
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
        qputenv("QT_SCREEN_SCALE_FACTORS", kScreenRatios);
    }
    const std::string markdownPath = orvane_bench::takeOption(argc, argv, "--markdown=");
    const std::string summaryPath = orvane_bench::takeOption(argc, argv, "--summary=");
    QApplication application(argc, argv);
    for (int ratio : kPixelRatios)
        if (!screenOfRatio(ratio)) {
            std::cerr << "bench_step: no screen of pixel ratio " << ratio << "\n";
            return 1;
        }
    orvane_bench::initializeInterleaved(argc, argv);
    orvane_bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const std::string& error : reporter.errors())
        std::cerr << "bench_step: " << error << '\n';
    if (!reporter.errors().empty())
        return 1;

    using orvane_bench::format;
    for (int ratio : kPixelRatios)
        for (int lines : kLogLengths)
            if (reporter.medianCpuNs(runName(lines, ratio)) <= 0.0) {
                std::cerr << "bench_step: the run with " << lines << " lines at ratio " << ratio
                          << " did not happen; the table needs all\n";
                return 1;
            }
    const auto cpu = [&](int lines, int ratio) { return reporter.medianCpuNs(runName(lines, ratio)); };
    const double empty = cpu(kLogLengths[0], 1);
    const double longest = cpu(kLogLengths[2], 1);
    const double ratio = longest / empty;
    constexpr double kGoal = 1.2;
    // The dearest of the log lengths at ratio 2 against the same length at ratio 1.
    constexpr double kPixelGoal = 1.5;
    int dearestLines = kLogLengths[0];
    for (int lines : kLogLengths)
        if (cpu(lines, 2) / cpu(lines, 1) > cpu(dearestLines, 2) / cpu(dearestLines, 1))
            dearestLines = lines;
    const double pixelRatio = cpu(dearestLines, 2) / cpu(dearestLines, 1);

    std::ostringstream table;
    table << "| Lines in the log | Pixel ratio | Step, CPU time | Step, wall time | Paints per step "
             "| Ratio to the empty log (CPU) | Ratio 2 / ratio 1 (CPU) |\n"
          << "|---:|---:|---:|---:|---:|---:|---:|\n";
    for (int pixels : kPixelRatios)
        for (int lines : kLogLengths) {
            const std::string name = runName(lines, pixels);
            table << "| " << lines << " | " << pixels << " | "
                  << format("%.1f µs", reporter.medianCpuNs(name) / 1000.0) << " | "
                  << format("%.1f µs", reporter.medianNs(name) / 1000.0) << " | "
                  << format("%.2f", reporter.counter(name, "paints_per_step")) << " | "
                  << format("%.2f", cpu(lines, pixels) / cpu(kLogLengths[0], pixels)) << " | "
                  << (pixels == 1 ? std::string("") : format("%.2f", cpu(lines, 2) / cpu(lines, 1))) << " |\n";
        }
    table << "\nMedians of " << kRepetitions << " runs of " << kStepsPerRun
          << " steps each, the clock at " << kYearsBack << " years back.\n\n"
          << "Goal: longest log / empty log ≤ " << format("%.1f", kGoal) << " at ratio 1; measured "
          << format("%.2f", ratio) << ": " << orvane_bench::verdict(ratio <= kGoal) << ".\n\n"
          << "Goal: a step at ratio 2 / the same step at ratio 1 ≤ " << format("%.1f", kPixelGoal)
          << " for every log length; measured at most " << format("%.2f", pixelRatio) << " (with "
          << dearestLines << " lines): " << orvane_bench::verdict(pixelRatio <= kPixelGoal) << ".\n";
    std::cout << '\n' << table.str();
    if (!markdownPath.empty())
        std::ofstream(markdownPath) << table.str();
    orvane_bench::appendSummary(summaryPath, "| Step with 13,000 log lines / step with an empty log | ≤ 1.2 | " +
                                                 format("%.2f", ratio) + " (" + format("%.0f", longest / 1000) +
                                                 " µs / " + format("%.0f", empty / 1000) + " µs CPU) | " +
                                                 orvane_bench::verdict(ratio <= kGoal) + " |\n");
    orvane_bench::appendSummary(
        summaryPath, "| Step at device pixel ratio 2 / ratio 1 (dearest log length) | ≤ 1.5 | " +
                         format("%.2f", pixelRatio) + " (" + format("%.0f", cpu(dearestLines, 2) / 1000) +
                         " µs / " + format("%.0f", cpu(dearestLines, 1) / 1000) + " µs CPU, " +
                         std::to_string(dearestLines) + " lines) | " +
                         orvane_bench::verdict(pixelRatio <= kPixelGoal) + " |\n");
    return 0;
}
