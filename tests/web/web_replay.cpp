// The native core replaying what the web page did, for the browser tests to
// compare with the page: reads the page's journal from stdin, one
// "ticks button" pair a line (that many steps, then one press of button 1 to
// 5, or none for 0), and prints the log as it then stands, one line each,
// then "state: YearsBack ShownYearsBack HandsShown", "reading: ..." and
// "face: w x0 y0 x1 y1" for each line of the face drawn afresh.
// A line that is not such a pair ends the replay with status 2 and says why.
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "builtin_table.h"
#include "clock_cycle.h"
#include "kkal.h"
#include "reading.h"

namespace {

class LogLines : public orvane::Log {
public:
    void Add(std::string_view line) override { lines.emplace_back(line); }
    void Clear() override { lines.clear(); }
    std::vector<std::string> lines;
};

// Keeps the lines and ignores the colour: a face drawn afresh is all black.
class FaceLines : public orvane::Canvas {
public:
    void SetPenWidth(int width) override { width_ = width; }
    void SetPenColor(orvane::TColor) override {}
    void MoveTo(int x, int y) override { x_ = x, y_ = y; }
    void LineTo(int x, int y) override {
        std::cout << "face: " << width_ << ' ' << x_ << ' ' << y_ << ' ' << x << ' ' << y << '\n';
        x_ = x, y_ = y;
    }

private:
    int width_ = 1, x_ = 0, y_ = 0;
};

// A step's drawing is of no interest here; only the face drawn at the end is.
class NoCanvas : public orvane::Canvas {
public:
    void SetPenWidth(int) override {}
    void SetPenColor(orvane::TColor) override {}
    void MoveTo(int, int) override {}
    void LineTo(int, int) override {}
};

// Button 1 to 5, or none for 0; false for any other number.
bool press(int button, orvane::ClockState& state, orvane::Log& log) {
    using Jump = void (*)(orvane::ClockState&, orvane::Log&);
    static constexpr Jump jumps[] = {orvane::Button1Click, orvane::Button2Click, orvane::Button3Click,
                                     orvane::Button4Click};
    if (button >= 1 && button <= 4)
        jumps[button - 1](state, log);
    else if (button == 5)
        orvane::Button5Click(state);
    return button >= 0 && button <= 5;
}

}  // namespace

int main() {
    orvane::BuildKKal(orvane::BuiltInTableLines());
    orvane::BuildAgeOfYear();
    orvane::ClockState state;
    LogLines log;
    NoCanvas steps;
    std::string text;
    for (int number = 1; std::getline(std::cin, text); ++number) {
        std::istringstream fields(text);
        std::int64_t ticks = -1;
        int button = -1;
        std::string rest;
        // A day of steps is under a million; more is no journal of the page's.
        if (!(fields >> ticks >> button) || (fields >> rest) || ticks < 0 || ticks > 1'000'000'000) {
            std::cerr << "web_replay: line " << number << " is not \"ticks button\": " << text << '\n';
            return 2;
        }
        for (std::int64_t k = 0; k < ticks; ++k)
            orvane::ClockTick(state, steps, log);
        if (!press(button, state, log)) {
            std::cerr << "web_replay: line " << number << " names button " << button << ", not 0 to 5\n";
            return 2;
        }
    }
    for (const std::string& line : log.lines)
        std::cout << line << '\n';
    std::cout << "state: " << state.YearsBack << ' ' << state.ShownYearsBack << ' ' << state.HandsShown
              << '\n';
    std::cout << "reading: " << orvane::ReadingText(state.ShownYearsBack) << '\n';
    FaceLines face;
    orvane::DrawFace(face, state);
}
