// Start-up work: parsing the built-in table into KKal and filling AgeOfYear,
// against the floor of merely reading every byte of the table once.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "age_of_year.h"
#include "bench_report.h"
#include "builtin_table.h"
#include "kkal.h"

namespace {

constexpr int kRepetitions = 9;

void BM_ReadTableBytes(benchmark::State& state) {
    const auto lines = orvane::BuiltInTableLines();
    for (auto _ : state) {
        unsigned sum = 0;
        for (std::string_view line : lines)
            for (char ch : line)
                sum += static_cast<unsigned char>(ch);
        benchmark::DoNotOptimize(sum);
    }
}

void BM_BuildKKal(benchmark::State& state) {
    for (auto _ : state) {
        orvane::BuildKKal(orvane::BuiltInTableLines());
        benchmark::ClobberMemory();
    }
}

void BM_BuildAgeOfYear(benchmark::State& state) {
    orvane::BuildKKal(orvane::BuiltInTableLines());
    for (auto _ : state) {
        orvane::BuildAgeOfYear();
        benchmark::ClobberMemory();
    }
}

void BM_BuildBoth(benchmark::State& state) {
    for (auto _ : state) {
        orvane::BuildKKal(orvane::BuiltInTableLines());
        orvane::BuildAgeOfYear();
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_ReadTableBytes)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildKKal)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildAgeOfYear)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildBoth)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    const std::string markdownPath = orvane_bench::takeOption(argc, argv, "--markdown=");
    const std::string summaryPath = orvane_bench::takeOption(argc, argv, "--summary=");
    orvane_bench::initializeInterleaved(argc, argv);
    orvane_bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const std::string& error : reporter.errors())
        std::cerr << "bench_startup: " << error << '\n';
    if (!reporter.errors().empty())
        return 1;

    // What the program starts with, for the table's description.
    orvane::BuildKKal(orvane::BuiltInTableLines());
    orvane::BuildAgeOfYear();
    std::size_t bytes = 0;
    for (std::string_view line : orvane::BuiltInTableLines())
        bytes += line.size();

    using orvane_bench::format;
    const double floor = reporter.medianNs("BM_ReadTableBytes");
    const double both = reporter.medianNs("BM_BuildBoth");
    for (const char* name : {"BM_ReadTableBytes", "BM_BuildKKal", "BM_BuildAgeOfYear", "BM_BuildBoth"})
        if (reporter.medianNs(name) <= 0.0) {
            std::cerr << "bench_startup: " << name << " did not run; the table needs all four\n";
            return 1;
        }
    // "Well under a millisecond" is taken to mean at most half of one.
    constexpr double kGoalNs = 0.5e6;
    const bool met = both <= kGoalNs;
    std::ostringstream table;
    table << "| Work | Median | Ratio to the floor |\n|---|---:|---:|\n";
    const std::pair<const char*, const char*> rows[] = {
        {"BM_ReadTableBytes", "Floor: reading every byte of the table once"},
        {"BM_BuildKKal", "`BuildKKal(BuiltInTableLines())`"},
        {"BM_BuildAgeOfYear", "`BuildAgeOfYear()`"},
        {"BM_BuildBoth", "Both, one after the other"},
    };
    for (const auto& [name, label] : rows)
        table << "| " << label << " | " << format("%.1f µs", reporter.medianNs(name) / 1000.0) << " | "
              << format("%.1f", reporter.medianNs(name) / floor) << " |\n";
    table << "\nMedians of " << kRepetitions << " repetitions (wall-clock time per call). The table has "
          << orvane::BuiltInTableLines().size() << " lines, " << bytes << " bytes; AgeOfYear holds "
          << (orvane::kLastYear - orvane::kFirstYear + 1) << " years.\n\n"
          << "Goal: both together well under 1 ms, read as at most 0.5 ms; measured "
          << format("%.3f ms", both / 1e6) << ": " << orvane_bench::verdict(met) << ".\n";
    std::cout << '\n' << table.str();
    if (!markdownPath.empty())
        std::ofstream(markdownPath) << table.str();
    orvane_bench::appendSummary(
        summaryPath, "| Start-up work: `BuildKKal` + `BuildAgeOfYear` | well under 1 ms (≤ 0.5 ms) | " +
                         format("%.3f ms", both / 1e6) + ", " + format("%.0f", both / floor) +
                         "× the floor of reading the table | " + orvane_bench::verdict(met) + " |\n");
    return 0;
}
