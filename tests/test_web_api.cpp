// The C API the web page calls, driven as the page drives it, against the
// core driven directly: the same presses and steps must leave the same log,
// state, reading and face.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "clock_cycle.h"
#include "core_api.h"
#include "reading.h"
#include "recording_canvas.h"

namespace orvane {
namespace {

// One event of a run: a number of steps, then a press (0 for none).
struct Event {
    int steps;
    int button;
};

// The page's side: it keeps the log's lines itself, from each step's line
// and the flags saying when the log was emptied.
struct Page {
    std::vector<std::string> log;

    void run(const std::vector<Event>& events) {
        orvane_start();
        for (const Event& event : events) {
            for (int i = 0; i < event.steps; ++i) {
                if (orvane_tick() == 1)
                    log.clear();
                else
                    log.emplace_back(orvane_line(), static_cast<std::size_t>(orvane_line_length()));
            }
            if (event.button != 0 && orvane_press(event.button) == 1)
                log.clear();
        }
    }
};

// The core's side, as the desktop window drives it.
struct Core {
    ClockState state;
    RecordingLog log;

    void run(const std::vector<Event>& events) {
        RecordingCanvas canvas;
        for (const Event& event : events) {
            for (int i = 0; i < event.steps; ++i)
                ClockTick(state, canvas, log);
            switch (event.button) {
                case 1: Button1Click(state, log); break;
                case 2: Button2Click(state, log); break;
                case 3: Button3Click(state, log); break;
                case 4: Button4Click(state, log); break;
                case 5: Button5Click(state); break;
                default: break;
            }
        }
    }
};

// The face as DrawFace gives it, as [width, x0, y0, x1, y1] rows.
class FaceLines : public Canvas {
public:
    std::vector<std::vector<int>> lines;
    void SetPenWidth(int width) override { width_ = width; }
    void SetPenColor(TColor) override {}
    void MoveTo(int x, int y) override { x_ = x, y_ = y; }
    void LineTo(int x, int y) override {
        lines.push_back({width_, x_, y_, x, y});
        x_ = x, y_ = y;
    }

private:
    int width_ = 0, x_ = 0, y_ = 0;
};

std::vector<std::vector<int>> apiFace() {
    std::vector<std::vector<int>> lines;
    const int32_t* face = orvane_face();
    for (int i = 0; i < orvane_face_lines(); ++i)
        lines.emplace_back(face + i * 5, face + i * 5 + 5);
    return lines;
}

TEST(WebApi, ARunThroughTheApiLeavesWhatTheCoreDoes) {
    struct Case {
        const char* name;
        std::vector<Event> events;
    };
    const std::vector<Case> cases = {
        {"nothing yet", {}},
        {"one step", {{1, 0}}},
        {"a second's steps", {{10, 0}}},
        {"-100 at 50 wraps to 13800; the next step logs it and wraps again", {{50, 2}, {2, 0}}},
        {"+1000 at 13000 wraps to 0",
         {{1, 3},
          {0, 3},
          {0, 3},
          {0, 3},
          {0, 3},
          {0, 3},
          {0, 3},
          {0, 3},
          {0, 3},
          {0, 3},
          {0, 3},
          {0, 3},
          {0, 3},
          {3, 3},
          {5, 0}}},
        {"+100 and 0 keep the log", {{12, 1}, {3, 5}, {4, 1}, {2, 0}}},
        {"-1000 from the start wraps back", {{0, 4}, {1, 0}, {7, 4}, {3, 2}, {1, 0}}},
        {"a step that wraps empties the log",
         {{3, 4}, {0, 3}, {0, 3}, {0, 3}, {0, 3}, {0, 3}, {0, 3}, {0, 3}, {0, 3}, {0, 3}, {0, 3},
          {0, 3}, {0, 3}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 0}}},
        {"a whole cycle and a bit", {{kCycleYears + 25, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        page.run(c.events);
        Core core;
        core.run(c.events);

        EXPECT_EQ(page.log, core.log.lines);
        EXPECT_EQ(orvane_years_back(), core.state.YearsBack);
        EXPECT_EQ(orvane_shown_years_back(), core.state.ShownYearsBack);
        EXPECT_EQ(orvane_hands_shown(), core.state.HandsShown ? 1 : 0);
        EXPECT_EQ(std::string(orvane_reading(), static_cast<std::size_t>(orvane_reading_length())),
                  ReadingText(core.state.ShownYearsBack));
        EXPECT_EQ(std::strlen(orvane_reading()), static_cast<std::size_t>(orvane_reading_length()));
        FaceLines face;
        DrawFace(face, core.state);
        EXPECT_EQ(apiFace(), face.lines);
        EXPECT_EQ(orvane_face_lines(), kMarkCount + (core.state.HandsShown ? 2 : 0));
    }
}

// The page's first line, as the window's: 0, a TAB and 43.
TEST(WebApi, TheFirstStepLogsTheStart) {
    orvane_start();
    EXPECT_EQ(orvane_tick(), 0);
    EXPECT_EQ(std::string(orvane_line(), static_cast<std::size_t>(orvane_line_length())), "0\t43");
    EXPECT_EQ(std::string(orvane_reading()), "lat wstecz: 0, rok kalendarzowy: 1954, wiek radiowęglowy: 43");
}

// A number that names no button changes nothing, and says so.
TEST(WebApi, NoSuchButtonChangesNothing) {
    orvane_start();
    for (int i = 0; i < 7; ++i)
        orvane_tick();
    for (int button : {0, 6, -1, 100, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(button);
        EXPECT_EQ(orvane_press(button), -1);
        EXPECT_EQ(orvane_years_back(), 7);
        EXPECT_EQ(orvane_shown_years_back(), 6);
    }
}

}  // namespace
}  // namespace orvane
