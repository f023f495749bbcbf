// Start-up work: parsing the built-in table into KKal and filling AgeOfYear,
// against the floor of merely reading every byte of the table once.
#include <benchmark/benchmark.h>

#include "age_of_year.h"
#include "builtin_table.h"
#include "kkal.h"

namespace {

// The sum goes to DoNotOptimize, since without a use the compiler could drop both loops and the
// floor would measure nothing.
void BM_ReadTableBytes(benchmark::State& state) {
    for (auto _ : state) {
        unsigned sum = 0;
        for (std::string_view line : orvane::BuiltInTableLines())
            for (char ch : line)
                sum += static_cast<unsigned char>(ch);
        benchmark::DoNotOptimize(sum);
    }
}

void BM_BuildKKal(benchmark::State& state) {
    for (auto _ : state) {
        orvane::BuildKKal(orvane::BuiltInTableLines());
        // Makes the compiler treat pending writes to memory as observed, so that stores nobody
        // reads here are still carried out in each iteration.
        benchmark::ClobberMemory();
    }
}

// KKal is built once ahead of the timed loop, which keeps its cost out of this figure;
// BM_BuildBoth times the two together, in the same order.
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

BENCHMARK(BM_ReadTableBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildKKal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildAgeOfYear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildBoth)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
