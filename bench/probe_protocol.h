// What the measurement variants print and the harness reads: one line each,
// "<key> <number>". Shared so that both sides agree on clock and keys.
#pragma once

#include <ctime>

namespace orvane_bench {

inline constexpr int kFullCycleSteps = 13800;
// Followed by CLOCK_MONOTONIC and the process's CPU time so far, both in ns.
inline constexpr const char* kFirstStepDrawnKey = "first-step-drawn";
inline constexpr const char* kShownResidentKey = "shown-peak-resident-kib";  // VmHWM once shown, KiB
inline constexpr const char* kPeakResidentKey = "peak-resident-kib";  // VmHWM at the end, KiB

// The clock the harness reads just before starting a process.
inline long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// User + system time of the whole process so far, all threads.
inline long long processCpuNs() {
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return used.tv_sec * 1000000000LL + used.tv_nsec;
}

}  // namespace orvane_bench
