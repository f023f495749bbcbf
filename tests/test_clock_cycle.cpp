#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>

#include "clock_cycle.h"
#include "clock_face.h"
#include "expected.h"
#include "reading.h"
#include "recording_canvas.h"

namespace orvane {
namespace {

using Ops = std::vector<std::string>;

Ops concat(std::initializer_list<Ops> parts) {
    Ops all;
    for (const Ops& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Ops dialOps() {
    RecordingCanvas canvas;
    DrawDial(canvas);
    return canvas.ops;
}

Ops handOps(std::int32_t yearsBack) {
    RecordingCanvas canvas;
    DrawHands(canvas, yearsBack);
    return canvas.ops;
}

class ClockCycle : public ::testing::Test {
protected:
    static void SetUpTestSuite() { orvane_test::buildTables(); }
    ClockState state;
    RecordingCanvas canvas;
    RecordingLog log;
};

// One step after what came before it: the dial (the years back are a multiple
// of ten in every case), the shown hands erased, the new ones drawn, one line
// logged.
TEST_F(ClockCycle, StepErasesTheShownHandsAndDrawsTheNewOnes) {
    enum Before { Nothing, Minus100, Zero };
    struct Case {
        const char* name;
        ClockState state;
        std::vector<std::string> log;  // before
        Before before;
        std::int32_t erased, drawn;
        std::vector<std::string> events;  // of the log, button and step together
        std::vector<std::string> logAfter;
        std::int32_t yearsBack, shownYearsBack;  // after the step
    };
    // The ages in the log lines are re-derived by
    // `cmake --build build --target derive_digests && build/tests/derive_digests`,
    // its line "Log lines, years back and age".
    // clang-format off
    const Case cases[] = {
        {"first step after start", {0, 0}, {}, Nothing, 0, 0, {"add 0\t43"}, {"0\t43"}, 1, 0},
        {"a step", {1000, 999}, {}, Nothing, 999, 1000, {"add 1000\t1114"}, {"1000\t1114"}, 1001, 1000},
        // A backward wrap shows the oldest year once, then starts again.
        {"after -100 past the start", {50, 49}, {"old"}, Minus100, 49, 13800,
         {"clear", "add 13800\t11947", "clear"}, {}, 0, 13800},
        // "0" leaves the old hands for the next step to erase.
        {"after 0", {501, 500}, {}, Zero, 500, 0, {"add 0\t43"}, {"0\t43"}, 1, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        state = c.state;
        canvas.ops.clear();
        log = RecordingLog();
        log.lines = c.log;
        if (c.before == Minus100)
            Button2Click(state, log);
        if (c.before == Zero)
            Button5Click(state);
        ClockTick(state, canvas, log);
        const Ops expected =
            concat({dialOps(), {"color btnface"}, handOps(c.erased), {"color black"}, handOps(c.drawn)});
        EXPECT_EQ(canvas.ops, expected) << c.name;
        EXPECT_EQ(log.events, c.events) << c.name;
        EXPECT_EQ(log.lines, c.logAfter) << c.name;
        EXPECT_EQ(state.YearsBack, c.yearsBack) << c.name;
        EXPECT_EQ(state.ShownYearsBack, c.shownYearsBack) << c.name;
    }
    // Years back 13800 shows the age of the oldest year a cycle reaches.
    EXPECT_EQ(handOps(13800).back(),
              RecordingCanvas::point("line", HandEndsForAge(11947).minute.x, HandEndsForAge(11947).minute.y));
}

TEST_F(ClockCycle, StepsAndJumpsWrapAsTheButtonsSay) {
    enum Action { Tick, Plus100, Minus100, Plus1000, Minus1000, Zero };
    struct Case {
        const char* name;
        std::int32_t from;
        Action action;
        std::int32_t to;
        std::vector<std::string> log;  // after the action, from a log of {"old"}
    };
    // The ages in the log lines are re-derived by
    // `cmake --build build --target derive_digests && build/tests/derive_digests`,
    // its line "Log lines, years back and age".
    const Case cases[] = {
        {"step", 5, Tick, 6, {"old", "5\t197"}},
        {"last step of a cycle", 13799, Tick, 0, {}},
        {"step after a backward wrap", 13800, Tick, 0, {}},
        {"+100 inside", 13699, Plus100, 13799, {"old"}},
        {"+100 past the end", 13700, Plus100, 0, {}},
        {"+1000 past the end", 13000, Plus1000, 0, {}},
        {"+1000 inside", 12799, Plus1000, 13799, {"old"}},
        {"-100 to the start", 100, Minus100, 0, {"old"}},
        {"-100 past the start", 50, Minus100, 13800, {}},
        {"-1000 to the start", 1000, Minus1000, 0, {"old"}},
        {"-1000 past the start", 999, Minus1000, 13800, {}},
        {"-100 after a backward wrap", 13800, Minus100, 13700, {"old"}},
        {"0 keeps the log", 5000, Zero, 0, {"old"}},
        {"0 after a backward wrap", 13800, Zero, 0, {"old"}},
    };
    for (const Case& c : cases) {
        state = {c.from, 17};
        log.lines = {"old"};
        switch (c.action) {
            case Tick: ClockTick(state, canvas, log); break;
            case Plus100: Button1Click(state, log); break;
            case Minus100: Button2Click(state, log); break;
            case Plus1000: Button3Click(state, log); break;
            case Minus1000: Button4Click(state, log); break;
            case Zero: Button5Click(state); break;
        }
        EXPECT_EQ(state.YearsBack, c.to) << c.name;
        EXPECT_EQ(state.ShownYearsBack, c.action == Tick ? c.from : 17) << c.name;
        EXPECT_EQ(log.lines, c.log) << c.name;
    }
}

TEST_F(ClockCycle, ButtonsDrawNothing) {
    state = {500, 499};
    Button1Click(state, log);
    Button2Click(state, log);
    Button3Click(state, log);
    Button4Click(state, log);
    Button5Click(state);
    EXPECT_TRUE(canvas.ops.empty());
}

// The whole face drawn afresh shows what the steps left: the dial alone before
// the first step, then the dial and the hands of the last step, whatever the
// buttons did since.
TEST_F(ClockCycle, FaceDrawnAfreshShowsTheLastStepsHands) {
    struct Case {
        const char* name;
        std::function<void(ClockState&, Log&)> before;
        Ops face;
    };
    const auto tick = [this](ClockState& s, Log& l) {
        RecordingCanvas ignored;
        ClockTick(s, ignored, l);
    };
    const Case cases[] = {
        {"at start", [](ClockState&, Log&) {}, dialOps()},
        {"a jump before any step", [](ClockState& s, Log& l) { Button3Click(s, l); }, dialOps()},
        {"after the first step", tick, concat({dialOps(), {"color black"}, handOps(0)})},
        {"a jump after three steps",
         [&](ClockState& s, Log& l) {
             for (int i = 0; i < 3; ++i)
                 tick(s, l);
             Button4Click(s, l);
         },
         concat({dialOps(), {"color black"}, handOps(2)})},
        {"the step that wraps",
         [&](ClockState& s, Log& l) {
             s.YearsBack = 13799;
             tick(s, l);
         },
         concat({dialOps(), {"color black"}, handOps(13799)})},
    };
    for (const Case& c : cases) {
        ClockState fresh;
        RecordingLog ignored;
        c.before(fresh, ignored);
        RecordingCanvas face;
        DrawFace(face, fresh);
        EXPECT_EQ(face.ops, c.face) << c.name;
    }
}

// A long random run of steps and clicks against a plain model of the rules.
// The jumps come often enough that the clock roams the whole cycle, so the
// run reaches the step's wrap and each jump's wrap, and reports how often.
TEST_F(ClockCycle, RandomRunMatchesTheRules) {
    struct Reference {
        int yearsBack = 0, shown = 0;
        std::vector<std::string> log;
        bool marksDue() const { return yearsBack % 10 == 0; }
        // Each returns whether it wrapped.
        bool tick() {
            shown = yearsBack;
            log.push_back(std::to_string(yearsBack) + "\t" + std::to_string(AgeShown(yearsBack)));
            if (++yearsBack < 13800)
                return false;
            yearsBack = 0;
            log.clear();
            return true;
        }
        bool jump(int years) {
            yearsBack += years;
            if (yearsBack < 13800 && yearsBack >= 0)
                return false;
            yearsBack = yearsBack < 0 ? 13800 : 0;
            log.clear();
            return true;
        }
    } reference;

    enum Action { Tick, Plus100, Minus100, Plus1000, Minus1000, Zero };
    // Steps come in runs, as the clock runs between clicks, long enough to
    // carry it through the last hundred years; more jumps forward than back,
    // so it goes round often; "0" seldom, since it sends the clock back to
    // the start.
    std::discrete_distribution<int> pick({10, 10, 10, 10, 3, 0.1});
    std::uniform_int_distribution<int> stepsInARun(1, 300);
    std::mt19937 random(20261215);
    // Wraps reached, by the action that reached them; a step from the 13800
    // a backward jump leaves is counted apart.
    int wraps[Zero] = {};
    int stepsAfterBackwardWrap = 0;
    int stepsLeft = 0;  // of the current run
    // What a step is expected to draw, worked out once per value.
    const Ops dial = dialOps();
    std::vector<Ops> hands(kCycleYears + 1);
    const auto handsOf = [&hands](int yearsBack) -> const Ops& {
        Ops& ops = hands[yearsBack];
        if (ops.empty())
            ops = handOps(yearsBack);
        return ops;
    };
    for (int i = 0; i < 200000; ++i) {
        auto action = Tick;
        if (stepsLeft > 0) {
            --stepsLeft;
        } else {
            action = static_cast<Action>(pick(random));
            if (action == Tick)
                stepsLeft = stepsInARun(random) - 1;
        }
        const int before = reference.yearsBack;
        bool wrapped = false;
        canvas.ops.clear();
        switch (action) {
            case Tick: {
                const bool marksDue = reference.marksDue();
                const int erased = reference.shown;
                wrapped = reference.tick();
                ClockTick(state, canvas, log);
                const Ops expected = concat({marksDue ? dial : Ops{},
                                             {"color btnface"},
                                             handsOf(erased),
                                             {"color black"},
                                             handsOf(reference.shown)});
                ASSERT_EQ(canvas.ops, expected) << "step " << i;
                break;
            }
            case Plus100:
                wrapped = reference.jump(100);
                Button1Click(state, log);
                break;
            case Minus100:
                wrapped = reference.jump(-100);
                Button2Click(state, log);
                break;
            case Plus1000:
                wrapped = reference.jump(1000);
                Button3Click(state, log);
                break;
            case Minus1000:
                wrapped = reference.jump(-1000);
                Button4Click(state, log);
                break;
            case Zero:
                reference.yearsBack = 0;
                Button5Click(state);
                break;
        }
        if (wrapped)
            ++(action == Tick && before == 13800 ? stepsAfterBackwardWrap : wraps[action]);
        ASSERT_EQ(state.YearsBack, reference.yearsBack) << "action " << i;
        ASSERT_EQ(state.ShownYearsBack, reference.shown) << "action " << i;
        ASSERT_EQ(log.lines.size(), reference.log.size()) << "action " << i;
        if (!log.lines.empty()) {
            ASSERT_EQ(log.lines.back(), reference.log.back()) << "action " << i;
        }
    }
    EXPECT_EQ(log.lines, reference.log);

    const char* const names[Zero] = {"stepWraps", "plus100Wraps", "minus100Wraps", "plus1000Wraps",
                                     "minus1000Wraps"};
    std::string report = "wraps reached: stepsAfterBackwardWrap " + std::to_string(stepsAfterBackwardWrap);
    for (int a = Tick; a < Zero; ++a) {
        RecordProperty(names[a], wraps[a]);
        report += std::string(", ") + names[a] + " " + std::to_string(wraps[a]);
        EXPECT_GT(wraps[a], 0) << names[a];
    }
    RecordProperty("stepsAfterBackwardWrap", stepsAfterBackwardWrap);
    std::printf("%s\n", report.c_str());
}

// The reading in words is the one the step logs: the same age, beside the
// years back and the calendar year they stand for, across the wrap too.
TEST_F(ClockCycle, ReadingTextIsTheStepsReading) {
    const struct {
        std::int32_t yearsBack;
        const char* text;
    } known[] = {
        {0, "lat wstecz: 0, rok kalendarzowy: 1954, wiek radiowęglowy: 43"},         // the first year shown
        {1000, "lat wstecz: 1000, rok kalendarzowy: 954, wiek radiowęglowy: 1114"},  // a typical step
    };
    for (const auto& c : known)
        EXPECT_EQ(ReadingText(c.yearsBack), c.text);
    // (The last two steps of a cycle clear the log as they wrap, so they are
    // not among these.)
    for (const std::int32_t yearsBack : {1, 999, 5000, 13798}) {
        state.YearsBack = yearsBack;
        ClockTick(state, canvas, log);
        const std::string logged = log.lines.back();
        const std::string age = logged.substr(logged.find('\t') + 1);
        EXPECT_EQ(ReadingText(yearsBack), "lat wstecz: " + std::to_string(yearsBack) +
                                              ", rok kalendarzowy: " + std::to_string(1954 - yearsBack) +
                                              ", wiek radiowęglowy: " + age);
    }
    // After a backward wrap the clock stands one step past the cycle's last year.
    EXPECT_EQ(
        ReadingText(kCycleYears).rfind("lat wstecz: 13800, rok kalendarzowy: -11846, wiek radiowęglowy: ", 0),
        0u)
        << ReadingText(kCycleYears);
}

}  // namespace
}  // namespace orvane
