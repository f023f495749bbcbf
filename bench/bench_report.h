// Collects Google Benchmark's results while still printing them, so that a
// benchmark program can write its own table of medians and ratios.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace orvane_bench {

class CollectingReporter : public benchmark::ConsoleReporter {
public:
    CollectingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            if (run.error_occurred)
                errors_.push_back(name + ": " + run.error_message);
            else if ((run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") ||
                     (run.run_type == Run::RT_Iteration && run.repetitions <= 1))
                medians_[name] = run;
        }
    }

    // Median wall-clock time per iteration in nanoseconds, by name as
    // registered ("BM_X/5000"); 0 when the benchmark did not run.
    double medianNs(const std::string& name) const { return median(name, &Run::GetAdjustedRealTime); }
    // The same for CPU time (the thread's, or the process's where the
    // benchmark asks for it), which waiting for a core does not inflate.
    double medianCpuNs(const std::string& name) const { return median(name, &Run::GetAdjustedCPUTime); }
    // A user counter of the median run; 0 when absent.
    double counter(const std::string& name, const std::string& counterName) const {
        const auto found = medians_.find(name);
        if (found == medians_.end())
            return 0.0;
        const auto value = found->second.counters.find(counterName);
        return value == found->second.counters.end() ? 0.0 : static_cast<double>(value->second);
    }
    const std::vector<std::string>& errors() const { return errors_; }

private:
    double median(const std::string& name, double (Run::*time)() const) const {
        const auto found = medians_.find(name);
        if (found == medians_.end())
            return 0.0;
        const Run& run = found->second;
        return (run.*time)() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
               benchmark::GetTimeUnitMultiplier(run.time_unit);
    }

    std::map<std::string, Run> medians_;
    std::vector<std::string> errors_;
};

// Removes `prefix`VALUE (e.g. --markdown=FILE) from the arguments and returns
// VALUE ("" if absent), before Google Benchmark reads the rest.
inline std::string takeOption(int& argc, char** argv, const char* prefix) {
    const std::size_t length = std::strlen(prefix);
    std::string value;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix, length) == 0)
            value = argv[i] + length;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return value;
}

// Appends rows of the summary table (what | goal | measured | verdict).
inline void appendSummary(const std::string& path, const std::string& rows) {
    if (!path.empty())
        std::ofstream(path, std::ios::app) << rows;
}

inline const char* verdict(bool met) { return met ? "**met**" : "**missed**"; }

// benchmark::Initialize with the runs of all benchmarks in random order rather
// than one benchmark's repetitions back to back, so that a busy spell on the
// machine is shared out among them.
inline void initializeInterleaved(int argc, char** argv) {
    std::vector<char*> arguments(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
}

inline std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

}  // namespace orvane_bench
