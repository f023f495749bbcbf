// The whole program against a bare Qt window, on a real X server (an Xvfb of
// its own), in alternating runs:
//   start-up  process start to the first timer step drawn
//   CPU       user + system time of the process over its first 30 s
//   memory    peak resident set after a full cycle of steps
// Writes a Markdown table of medians and ratios to --markdown=FILE.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "probe_protocol.h"

// POSIX leaves this declaration to the program. The array ends with a null pointer, which is where
// currentEnvironment() stops.
extern char** environ;

namespace {

using orvane_bench::monotonicNs;

// `rounds` serves both the memory and the CPU measurement. An empty path means that file is not
// written.
struct Options {
    int startupRounds = 11;  // cheap and the noisiest, so more of them
    int rounds = 5;
    int cpuSeconds = 30;
    std::string markdown;
    std::string summary;
};

// Filled by spawn() and given up by reap(), which waits for the process and closes `output`.
// `buffered` keeps bytes already read from the pipe but not yet returned as a line, so lines must
// be taken through readLine() rather than from the descriptor directly.
struct Child {
    pid_t pid = -1;
    int output = -1;        // the child's stdout
    long long startNs = 0;  // CLOCK_MONOTONIC just before it was started
    std::string buffered;
};

// `status` is the raw wait status, to be read with WIFEXITED, WIFSIGNALED and their companions,
// not an exit code.
struct Ended {
    int status = 0;
    double cpuSeconds = 0.0;  // user + system, all threads
};

// Thrown from a measurement, the exception unwinds through `x` in main, whose destructor stops the
// X server, before the handler prints the message and returns 1.
[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Starts command[0], looked up in PATH, with exactly the given environment and its stdout on a
// pipe. The caller must pass the result to reap() once. With `quiet` the child's stderr is
// discarded; otherwise it shares this process's.
Child spawn(const std::vector<std::string>& command, const std::vector<std::string>& environment,
            bool quiet = false) {
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the started program, and out of children started
    // later. The copy that dup2 makes on stdout does not carry the flag, so that one alone
    // survives the exec.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        fail("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The pointers borrow from `command` and `environment`, which outlive the call; posix_spawnp
    // wants non-const pointers but does not write through them. Both arrays must end with a null.
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    Child child;
    // Taken before the spawn, so that creating the process and loading the program count towards
    // start-up.
    child.startNs = monotonicNs();
    const int error = posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // As long as this process held a write end, reading would never report end of file after the
    // child had gone.
    close(pipeFds[1]);
    // posix_spawnp returns the error number instead of setting errno, hence strerror(error). No
    // child exists in this case, so only the read end is left to close.
    if (error != 0) {
        close(pipeFds[0]);
        fail("cannot start " + command[0] + ": " + std::strerror(error));
    }
    child.output = pipeFds[0];
    return child;
}

// The next line the child prints, or nothing if it closes its output or the
// deadline passes.
std::optional<std::string> readLine(Child& child, int timeoutMs) {
    // One deadline covers the whole call, however many pieces the line arrives in. The LL factor
    // matters: 20,000 ms is 20,000,000,000 ns, too much for an int.
    const long long deadline = monotonicNs() + timeoutMs * 1000000LL;
    for (;;) {
        // The buffer is searched before the pipe is touched: one read may bring two lines, and the
        // second must be returned by the next call without waiting for more output.
        const std::size_t end = child.buffered.find('\n');
        if (end != std::string::npos) {
            std::string line = child.buffered.substr(0, end);
            child.buffered.erase(0, end + 1);
            return line;
        }
        // Whole milliseconds, rounded down, so a remainder under 1 ms counts as expired. Leaving
        // here also keeps a negative timeout, which means waiting without limit, from reaching
        // poll.
        const long long left = (deadline - monotonicNs()) / 1000000;
        if (left <= 0)
            return std::nullopt;
        pollfd wait{child.output, POLLIN, 0};
        // Both a timeout and an interrupted poll go round again, and the check of the deadline
        // above decides whether to give up.
        if (poll(&wait, 1, static_cast<int>(left)) <= 0)
            continue;
        char chunk[256];
        const ssize_t got = read(child.output, chunk, sizeof chunk);
        // End of file or a read error. Text without a closing newline is not returned as a line;
        // it stays in `buffered`.
        if (got <= 0)
            return std::nullopt;
        child.buffered.append(chunk, static_cast<std::size_t>(got));
    }
}

// Waits without a time limit, so with signal 0 the child must be about to end by itself. Until
// wait4 collects it the pid cannot be reused, so a signal sent to a child that has already ended
// reaches no other process; after this call the pid and descriptor must not be used again.
Ended reap(Child& child, int signal = 0) {
    if (signal != 0)
        kill(child.pid, signal);
    Ended ended;
    rusage usage{};
    // wait4 reports the usage of this one child, where getrusage would give the sum over all
    // children waited for so far.
    if (wait4(child.pid, &ended.status, 0, &usage) != child.pid)
        fail("wait4 failed");
    close(child.output);
    // For example, 1 s and 250,000 µs become 1.25.
    auto seconds = [](timeval t) { return t.tv_sec + t.tv_usec / 1e6; };
    ended.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return ended;
}

// The numbers after `key` in the child's next line.
std::vector<long long> expectValues(Child& child, const std::string& key, int timeoutMs, const std::string& what) {
    const std::optional<std::string> line = readLine(child, timeoutMs);
    std::vector<long long> values;
    // The key must stand at the very start of the line and be followed by a space. After it,
    // numbers are read until something else comes: "KEY 12 34" yields 12 and 34.
    if (line && line->rfind(key + " ", 0) == 0) {
        std::istringstream numbers(line->substr(key.size() + 1));
        for (long long value; numbers >> value;)
            values.push_back(value);
    }
    // An empty result never leaves this function, which is why callers may take element 0
    // unchecked. The child is killed and reaped before fail() throws, since the caller's own
    // reap() will not be reached.
    if (values.empty()) {
        kill(child.pid, SIGKILL);
        reap(child);
        fail(what + ": expected '" + key + "', got " + (line ? "'" + *line + "'" : "nothing"));
    }
    return values;
}

// Owns the server process and a temporary runtime directory, both for as long as the object lives.
// Programs started with environment() need the server, so they must be reaped before this is
// destroyed.
class Xvfb {
public:
    // With -displayfd 1 the server chooses a free display itself and writes the number to its
    // stdout, here the pipe. Reading that line therefore gives the display's name and also waits
    // until the server has come up; ten seconds are allowed.
    Xvfb() {
        // A writable array, because mkdtemp replaces the X's in place.
        char dirTemplate[] = "/tmp/orvane-bench-XXXXXX";
        if (!mkdtemp(dirTemplate))
            fail("mkdtemp failed");
        runtimeDir_ = dirTemplate;
        server_ = spawn({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                        currentEnvironment(), /*quiet=*/true);
        const std::optional<std::string> display = readLine(server_, 10000);
        if (!display || display->empty())
            fail("Xvfb gave no display number (Debian package xvfb)");
        display_ = ":" + *display;
    }
    // SIGTERM, unlike SIGKILL, lets the server shut down in order. rmdir removes the directory
    // only if it is empty.
    ~Xvfb() {
        reap(server_, SIGTERM);
        rmdir(runtimeDir_.c_str());
    }

    // The harness's environment with the X server and platform set.
    std::vector<std::string> environment() const {
        // Old entries are left out rather than followed by new ones, since with a name given twice
        // a lookup may find the first. WAYLAND_DISPLAY is dropped and not set again, so that
        // programs use this X server and not the user's session.
        std::vector<std::string> env;
        for (const std::string& entry : currentEnvironment())
            if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0 &&
                entry.rfind("XDG_RUNTIME_DIR=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0)
                env.push_back(entry);
        env.push_back("DISPLAY=" + display_);
        env.push_back("QT_QPA_PLATFORM=xcb");
        env.push_back("XDG_RUNTIME_DIR=" + runtimeDir_);
        return env;
    }
    const std::string& display() const { return display_; }

private:
    static std::vector<std::string> currentEnvironment() {
        std::vector<std::string> env;
        for (char** entry = environ; *entry; ++entry)
            env.emplace_back(*entry);
        return env;
    }

    std::string runtimeDir_;
    std::string display_;
    Child server_;
};

// Takes a copy, so sorting leaves the caller's runs in the order they were made, which list()
// prints later. {3, 1, 2} gives 2, and {4, 1, 3, 2} gives 2.5, the mean of the middle two.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// `pattern` must take exactly one double. Text beyond 63 characters is cut off.
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// A ratio, or a dash where the divisor is too small to divide by.
std::string ratioText(double numerator, double denominator) {
    // The divisor is a difference of two medians in ms, which can come out near zero or below it.
    // 300 over 200 gives "1.50", while a divisor of 0.4 or -3 gives the dash.
    return denominator > 0.5 ? format("%.2f", numerator / denominator) : "–";
}

// With "%.1f", the values 10 and 12.5 become "10.0, 12.5".
std::string list(const std::vector<double>& values, const char* pattern) {
    std::string text;
    for (double value : values)
        text += (text.empty() ? "" : ", ") + format(pattern, value);
    return text;
}

// One run's figure, and a second one where the run yields it.
struct Sample {
    // What the two figures mean depends on the measurement: ms to the first step and CPU ms for
    // start-up, MiB at the peak and MiB once shown for memory, CPU ms alone for the CPU runs.
    double value;
    double second = 0.0;
};

// All four vectors get one entry per round, so the same index means the same round in each.
struct Pair {
    std::vector<double> floor, program;
    std::vector<double> floorSecond, programSecond;
};

// Runs measure(isProgram) for both, alternating which goes first. With
// warmUp, one unrecorded run of each comes first, so that neither pays alone
// for cold caches.
template <typename Measure>
Pair alternate(int rounds, bool warmUp, Measure measure) {
    // The two samples are thrown away.
    if (warmUp) {
        measure(false);
        measure(true);
    }
    Pair pair;
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            // Even rounds run the floor first, odd rounds the program: round 0 gives false then
            // true, round 1 true then false. A drift in the machine's load thus does not always
            // fall on the same side.
            const bool program = (round + turn) % 2 == 1;
            const Sample sample = measure(program);
            (program ? pair.program : pair.floor).push_back(sample.value);
            (program ? pair.programSecond : pair.floorSecond).push_back(sample.second);
        }
    }
    return pair;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The substr positions are the lengths of the prefixes, "--startup-rounds=" being 17
        // characters, and must change along with them.
        if (arg.rfind("--startup-rounds=", 0) == 0)
            options.startupRounds = std::stoi(arg.substr(17));
        else if (arg.rfind("--rounds=", 0) == 0)
            options.rounds = std::stoi(arg.substr(9));
        else if (arg.rfind("--cpu-seconds=", 0) == 0)
            options.cpuSeconds = std::stoi(arg.substr(14));
        else if (arg.rfind("--markdown=", 0) == 0)
            options.markdown = arg.substr(11);
        else if (arg.rfind("--summary=", 0) == 0)
            options.summary = arg.substr(10);
        else {
            std::cerr << "usage: bench_whole [--startup-rounds=N] [--rounds=N] [--cpu-seconds=S] [--markdown=FILE] [--summary=FILE]\n";
            return 2;
        }
    }
    // The paths come from macros the build has to define. The probe stands in for the program
    // where a run must report figures; the CPU runs use the program itself.
    const std::string probe = ORVANE_PROBE, bare = ORVANE_BARE_WINDOW, program = ORVANE_PROGRAM;

    try {
        Xvfb x;
        const std::vector<std::string> env = x.environment();
        std::cerr << "bench_whole: Xvfb on display " << x.display() << '\n';

        // Start-up: process start to the first step drawn, and the CPU it took.
        std::cerr << "bench_whole: start-up, " << options.startupRounds << " rounds\n";
        // The child prints one line with two values in ns: the clock when the first step was
        // drawn, and the CPU time used up to then. The line is read before reap(), which closes
        // the pipe.
        const Pair startup = alternate(options.startupRounds, true, [&](bool isProgram) {
            Child child = spawn({isProgram ? probe : bare, orvane_bench::kFirstStepDrawnKey}, env);
            const std::vector<long long> drawn =
                expectValues(child, orvane_bench::kFirstStepDrawnKey, 20000, "start-up");
            const Ended ended = reap(child);
            if (!WIFEXITED(ended.status) || WEXITSTATUS(ended.status) != 0 || drawn.size() != 2)
                fail("start-up run did not exit cleanly");
            // CLOCK_MONOTONIC is shared by all processes, so the child's reading and the parent's
            // can be subtracted. A start at 5,000,000,000 and a drawing at 5,180,000,000 give
            // 180.0 ms.
            const double ms = (drawn[0] - child.startNs) / 1e6;
            std::cerr << "  start-up " << (isProgram ? "orvane" : "floor ") << format(" %.1f ms", ms) << '\n';
            return Sample{ms, drawn[1] / 1e6};
        });

        // Memory: peak resident set after a full cycle, steps driven directly.
        std::cerr << "bench_whole: peak memory after a full cycle, " << options.rounds << " rounds\n";
        const Pair memory = alternate(options.rounds, true, [&](bool isProgram) {
            Child child = spawn({isProgram ? probe : bare, "full-cycle"}, env);
            // The two lines must be expected in the order the child prints them, as expectValues()
            // fails on any other key. The second comes only after the whole cycle, hence its limit
            // of five minutes against 20 s.
            const long long shownKib = expectValues(child, orvane_bench::kShownResidentKey, 20000, "full cycle")[0];
            const long long kib = expectValues(child, orvane_bench::kPeakResidentKey, 300000, "full cycle")[0];
            const Ended ended = reap(child);
            if (!WIFEXITED(ended.status) || WEXITSTATUS(ended.status) != 0 || kib <= 0)
                fail("full-cycle run failed");
            std::cerr << "  peak RSS " << (isProgram ? "orvane" : "floor ") << format(" %.1f MiB", kib / 1024.0)
                      << '\n';
            return Sample{kib / 1024.0, shownKib / 1024.0};
        });

        // CPU: the shipped program and the bare window, each left running.
        // The runs above have warmed the caches already.
        std::cerr << "bench_whole: CPU time, " << options.rounds << " rounds of " << options.cpuSeconds
                  << " s for each program\n";
        const Pair cpu = alternate(options.rounds, false, [&](bool isProgram) {
            Child child = spawn({isProgram ? program : bare}, env);
            // Sleeping until a point counted from startNs, rather than for a duration, keeps the
            // time spent in spawn() from lengthening the run. This relies on steady_clock reading
            // CLOCK_MONOTONIC, as it does on Linux.
            std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
                std::chrono::nanoseconds(child.startNs + options.cpuSeconds * 1000000000LL)));
            // The kernel accounts for a killed process's CPU time as for any other. Death by
            // SIGKILL is the expected end here; any other status means the program stopped early,
            // and its figure would be too low to compare.
            const Ended ended = reap(child, SIGKILL);
            if (!WIFSIGNALED(ended.status) || WTERMSIG(ended.status) != SIGKILL)
                fail("a program ended before it was stopped");
            std::cerr << "  CPU " << (isProgram ? "orvane" : "floor ") << format(" %.0f ms", ended.cpuSeconds * 1000)
                      << '\n';
            return Sample{ended.cpuSeconds * 1000};
        });

        auto verdict = [](bool met) { return met ? "**met**" : "**missed**"; };
        std::ostringstream md;
        // A ratio of the two medians, not a median of the rounds' ratios.
        const double startupRatio = median(startup.program) / median(startup.floor);
        md << "### Start-up: process start to the first step drawn\n\n"
           << "| | Floor | orvane | Ratio | Goal | |\n|---|---:|---:|---:|---:|---|\n"
           << "| Median | " << format("%.1f ms", median(startup.floor)) << " | "
           << format("%.1f ms", median(startup.program)) << " | " << format("%.2f", startupRatio)
           << " | ≤ 1.15 | " << verdict(startupRatio <= 1.15) << " |\n"
           << "| CPU used up to then, median | " << format("%.0f ms", median(startup.floorSecond)) << " | "
           << format("%.0f ms", median(startup.programSecond)) << " | "
           << format("%.2f", median(startup.programSecond) / median(startup.floorSecond)) << " | | |\n\n"
           << "Runs (ms): floor " << list(startup.floor, "%.1f") << "; orvane " << list(startup.program, "%.1f")
           << ".\n\n";

        const double cpuRatio = median(cpu.program) / median(cpu.floor);
        // 30 s make 300 ticks. If a run used 390 ms of CPU and start-up 90 ms, the remaining 300
        // ms come to 1.00 ms per tick.
        const double ticks = options.cpuSeconds * 10.0;  // one per 100 ms
        md << "### CPU time over the first " << options.cpuSeconds << " s\n\n"
           << "| | Floor | orvane | Ratio | Goal | |\n|---|---:|---:|---:|---:|---|\n"
           << "| User + system, median | " << format("%.0f ms", median(cpu.floor)) << " | "
           << format("%.0f ms", median(cpu.program)) << " | " << format("%.2f", cpuRatio) << " | ≤ 1.5 | "
           << verdict(cpuRatio <= 1.5) << " |\n"
           << "| Less the start-up's CPU (above) | "
           << format("%.0f ms", median(cpu.floor) - median(startup.floorSecond)) << " | "
           << format("%.0f ms", median(cpu.program) - median(startup.programSecond)) << " | "
           << ratioText(median(cpu.program) - median(startup.programSecond),
                        median(cpu.floor) - median(startup.floorSecond))
           << " | | |\n"
           << "| The same per timer tick | "
           << format("%.2f ms", (median(cpu.floor) - median(startup.floorSecond)) / ticks) << " | "
           << format("%.2f ms", (median(cpu.program) - median(startup.programSecond)) / ticks) << " | | | |\n\n"
           << "Runs (ms): floor " << list(cpu.floor, "%.0f") << "; orvane " << list(cpu.program, "%.0f") << ".\n\n";

        // Memory is judged by difference, not ratio: 48.0 MiB against 45.5 MiB is +2.5 MiB and
        // meets the goal of 5.
        const double extra = median(memory.program) - median(memory.floor);
        md << "### Peak resident memory after a full cycle of " << orvane_bench::kFullCycleSteps << " steps\n\n"
           << "| | Floor | orvane | Difference | Goal | |\n|---|---:|---:|---:|---:|---|\n"
           << "| VmHWM after the cycle, median | " << format("%.1f MiB", median(memory.floor)) << " | "
           << format("%.1f MiB", median(memory.program)) << " | " << format("+%.1f MiB", extra)
           << " | ≤ +5 MiB | " << verdict(extra <= 5.0) << " |\n"
           << "| VmHWM once shown, before any step, median | " << format("%.1f MiB", median(memory.floorSecond))
           << " | " << format("%.1f MiB", median(memory.programSecond)) << " | "
           << format("+%.1f MiB", median(memory.programSecond) - median(memory.floorSecond)) << " | | |\n\n"
           << "Runs (MiB): floor " << list(memory.floor, "%.1f") << "; orvane " << list(memory.program, "%.1f")
           << ".\n";

        // Output comes only after all three measurements, so a failed run leaves both files as
        // they were. The Markdown file is replaced, while the summary is appended to, keeping the
        // rows already there.
        std::cout << '\n' << md.str();
        if (!options.markdown.empty())
            std::ofstream(options.markdown) << md.str();
        if (!options.summary.empty())
            std::ofstream(options.summary, std::ios::app)
                << "| Whole program: start to first step drawn / floor | ≤ 1.15 | " << format("%.2f", startupRatio)
                << " (" << format("%.0f ms", median(startup.program)) << " / "
                << format("%.0f ms", median(startup.floor)) << ") | " << verdict(startupRatio <= 1.15) << " |\n"
                << "| Whole program: CPU over " << options.cpuSeconds << " s / floor | ≤ 1.5 | "
                << format("%.2f", cpuRatio) << " (" << format("%.0f ms", median(cpu.program)) << " / "
                << format("%.0f ms", median(cpu.floor)) << ") | " << verdict(cpuRatio <= 1.5) << " |\n"
                << "| Whole program: peak RSS after a full cycle − floor | ≤ +5 MiB | " << format("+%.1f MiB", extra)
                << " (" << format("%.1f", median(memory.program)) << " / " << format("%.1f MiB", median(memory.floor))
                << ") | " << verdict(extra <= 5.0) << " |\n";
    } catch (const std::exception& error) {
        std::cerr << "bench_whole: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
