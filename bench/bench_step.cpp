// The cost of one timer step of the real window, painting included, with the
// log column already holding 0, 5,000 or 13,000 lines. A step should cost the
// same however long the log is.
//
// In every case the clock stands at 13,000 years back, so each step writes and
// draws the same kind of line (five-digit years take wider lines than the
// first steps' short ones); only the length of the log differs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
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
    TFormOrvane form;
    form.Timer1->stop();  // the benchmark drives the steps itself
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        state.SkipWithError("the window was never exposed");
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
    ->Arg(kLogLengths[0])
    ->Arg(kLogLengths[1])
    ->Arg(kLogLengths[2])
    ->Iterations(kStepsPerRun)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    // Qt may hand painting work to its own threads; their time counts too.
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string markdownPath = orvane_bench::takeOption(argc, argv, "--markdown=");
    const std::string summaryPath = orvane_bench::takeOption(argc, argv, "--summary=");
    QApplication application(argc, argv);
    orvane_bench::initializeInterleaved(argc, argv);
    orvane_bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const std::string& error : reporter.errors())
        std::cerr << "bench_step: " << error << '\n';
    if (!reporter.errors().empty())
        return 1;

    using orvane_bench::format;
    const double empty = reporter.medianCpuNs("BM_Step/0");
    const double longest = reporter.medianCpuNs("BM_Step/" + std::to_string(kLogLengths[2]));
    const double ratio = longest / empty;
    constexpr double kGoal = 1.2;
    for (int lines : kLogLengths)
        if (reporter.medianCpuNs("BM_Step/" + std::to_string(lines)) <= 0.0) {
            std::cerr << "bench_step: the run with " << lines << " lines did not happen; the table needs all\n";
            return 1;
        }
    std::ostringstream table;
    table << "| Lines in the log | Step, CPU time | Step, wall time | Paints per step | Ratio to the empty log (CPU) |\n"
          << "|---:|---:|---:|---:|---:|\n";
    for (int lines : kLogLengths) {
        const std::string name = "BM_Step/" + std::to_string(lines);
        table << "| " << lines << " | " << format("%.1f µs", reporter.medianCpuNs(name) / 1000.0) << " | "
              << format("%.1f µs", reporter.medianNs(name) / 1000.0) << " | "
              << format("%.2f", reporter.counter(name, "paints_per_step")) << " | "
              << format("%.2f", reporter.medianCpuNs(name) / empty) << " |\n";
    }
    table << "\nMedians of " << kRepetitions << " runs of " << kStepsPerRun
          << " steps each, the clock at " << kYearsBack << " years back.\n\n"
          << "Goal: longest log / empty log ≤ " << format("%.1f", kGoal) << "; measured "
          << format("%.2f", ratio) << ": " << orvane_bench::verdict(ratio <= kGoal) << ".\n";
    std::cout << '\n' << table.str();
    if (!markdownPath.empty())
        std::ofstream(markdownPath) << table.str();
    orvane_bench::appendSummary(summaryPath, "| Step with 13,000 log lines / step with an empty log | ≤ 1.2 | " +
                                                 format("%.2f", ratio) + " (" + format("%.0f", longest / 1000) +
                                                 " µs / " + format("%.0f", empty / 1000) + " µs CPU) | " +
                                                 orvane_bench::verdict(ratio <= kGoal) + " |\n");
    return 0;
}
