// What the log's offsets cost a screen reader and the text box once the log
// holds a full cycle's 13,800 lines: the count of its characters, the line
// around an offset as the accessible text interface gives it, and the offset
// of a line (the caret's position, on the middle line). Each is measured on a
// log of the clock's lines alone, on the same log with one "ż" typed at its
// start or at its end, and on one where the "ż" was typed at the start and
// taken out again: one letter beyond ASCII must not make the log dearer to
// read.
#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>
#include <array>
#include <memory>

#include "builtin_table.h"
#include "clock_cycle.h"
#include "kkal.h"
#include "log_column.h"
#include "reading.h"

namespace {

constexpr int kLines = 13800;
constexpr int kMiddleLine = kLines / 2;

enum Variant { kAsciiOnly, kWideLetterAtTheStart, kWideLetterAtTheEnd, kWideLetterTakenOut };

// The log of each variant, filled once.
LogColumn& logOf(int variant) {
    static std::array<std::unique_ptr<LogColumn>, 4> logs;
    auto& log = logs[static_cast<size_t>(variant)];
    if (!log) {
        log = std::make_unique<LogColumn>();
        log->resize(153, 585);
        for (int yearsBack = 0; yearsBack < kLines; ++yearsBack)
            log->appendLine(orvane::LogLine(yearsBack, orvane::AgeShown(yearsBack)));
        const QString letter = QString::fromUtf8("ż");
        if (variant == kWideLetterAtTheStart || variant == kWideLetterTakenOut)
            log->replace(0, 0, letter);
        if (variant == kWideLetterAtTheEnd)
            log->replace(log->characterCount(), log->characterCount(), letter);
        if (variant == kWideLetterTakenOut)
            log->replace(0, 1, {});
    }
    return *log;
}

// The offset where the middle line starts, as a screen reader finds it.
int middleLineOffset(LogColumn& log) {
    const QString text = log.toPlainText();
    int offset = 0;
    for (int line = 0; line < kMiddleLine; ++line)
        offset = int(text.indexOf(QLatin1Char('\n'), offset)) + 1;
    return offset;
}

void BM_CharacterCount(benchmark::State& state) {
    LogColumn& log = logOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(log.characterCount());
}

void BM_TextAtOffsetLine(benchmark::State& state) {
    LogColumn& log = logOf(int(state.range(0)));
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&log)->textInterface();
    const int offset = middleLineOffset(log) + 3;
    int start = 0, end = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end));
    if (start != middleLineOffset(log))
        state.SkipWithError("textAtOffset found another line");
}

void BM_OffsetOfLine(benchmark::State& state) {
    LogColumn& log = logOf(int(state.range(0)));
    const int offset = middleLineOffset(log) + 3;
    log.setSelection(offset, offset);
    for (auto _ : state)
        benchmark::DoNotOptimize(log.cursorPosition());
    if (log.cursorPosition() != offset)
        state.SkipWithError("the caret is elsewhere");
}

void variants(benchmark::internal::Benchmark* benchmark) {
    for (const int variant : {kAsciiOnly, kWideLetterAtTheStart, kWideLetterAtTheEnd, kWideLetterTakenOut})
        benchmark->Arg(variant);
    benchmark->Unit(benchmark::kNanosecond);
}

BENCHMARK(BM_CharacterCount)->Apply(variants);
BENCHMARK(BM_TextAtOffsetLine)->Apply(variants);
BENCHMARK(BM_OffsetOfLine)->Apply(variants);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    orvane::BuildKKal(orvane::BuiltInTableLines());
    orvane::BuildAgeOfYear();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
