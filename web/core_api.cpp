#include "core_api.h"

#include <array>
#include <string>

#include "age_of_year.h"
#include "builtin_table.h"
#include "clock_cycle.h"
#include "kkal.h"
#include "reading.h"

namespace {

using namespace orvane;

// The marks and both hands.
constexpr int kFaceLines = kMarkCount + 2;

// Keeps the pen's width and place and writes down every line drawn; the
// colour does not matter, since the face is drawn afresh in black.
class FaceRecorder : public Canvas {
public:
    std::array<int32_t, kFaceLines * 5> lines{};
    int32_t count = 0;

    void SetPenWidth(int width) override { width_ = width; }
    void SetPenColor(TColor) override {}
    void MoveTo(int x, int y) override { at_ = {x, y}; }
    void LineTo(int x, int y) override {
        if (count < kFaceLines) {
            int32_t* line = &lines[static_cast<std::size_t>(count) * 5];
            line[0] = width_;
            line[1] = at_.x;
            line[2] = at_.y;
            line[3] = x;
            line[4] = y;
            ++count;
        }
        at_ = {x, y};
    }

private:
    int width_ = 1;
    Point at_{0, 0};
};

// A step's own drawing is not kept: the page paints the face from state.
class NoCanvas : public Canvas {
public:
    void SetPenWidth(int) override {}
    void SetPenColor(TColor) override {}
    void MoveTo(int, int) override {}
    void LineTo(int, int) override {}
};

// Remembers the last line added and whether the log was emptied since the
// event began; the page keeps the lines themselves.
class LastLine : public Log {
public:
    std::string line;
    bool cleared = false;
    void Add(std::string_view added) override { line.assign(added); }
    void Clear() override { cleared = true; }
};

ClockState state;
LastLine memo;
FaceRecorder face;
// The reading of the hands on the face, made when they have moved since; a
// text and its length asked for in either order are of the same reading.
std::string reading;
std::int32_t readingYearsBack = -1;
int builds = 0;
int readingBuild = -1;

const std::string& currentReading() {
    if (readingYearsBack != state.ShownYearsBack || readingBuild != builds) {
        reading = ReadingText(state.ShownYearsBack);
        readingYearsBack = state.ShownYearsBack;
        readingBuild = builds;
    }
    return reading;
}

}  // namespace

extern "C" {

void orvane_start(void) {
    BuildKKal(BuiltInTableLines());
    BuildAgeOfYear();
    ++builds;
    state = ClockState{};
    memo = LastLine{};
}

int32_t orvane_tick(void) {
    NoCanvas canvas;
    memo.cleared = false;
    ClockTick(state, canvas, memo);
    return memo.cleared ? 1 : 0;
}

int32_t orvane_press(int32_t button) {
    memo.cleared = false;
    switch (button) {
        case 1: Button1Click(state, memo); break;
        case 2: Button2Click(state, memo); break;
        case 3: Button3Click(state, memo); break;
        case 4: Button4Click(state, memo); break;
        case 5: Button5Click(state); break;
        default: return -1;
    }
    return memo.cleared ? 1 : 0;
}

const char* orvane_line(void) { return memo.line.c_str(); }
int32_t orvane_line_length(void) { return static_cast<int32_t>(memo.line.size()); }
const char* orvane_reading(void) { return currentReading().c_str(); }
int32_t orvane_reading_length(void) { return static_cast<int32_t>(currentReading().size()); }
const int32_t* orvane_face(void) {
    face.count = 0;
    DrawFace(face, state);
    return face.lines.data();
}
int32_t orvane_face_lines(void) { return kMarkCount + (state.HandsShown ? 2 : 0); }
int32_t orvane_years_back(void) { return state.YearsBack; }
int32_t orvane_shown_years_back(void) { return state.ShownYearsBack; }
int32_t orvane_hands_shown(void) { return state.HandsShown ? 1 : 0; }

}  // extern "C"
