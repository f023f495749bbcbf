#include "clock_cycle.h"

#include "clock_face.h"
#include "reading.h"

namespace orvane {

namespace {

void jumpForward(ClockState& state, Log& log, std::int32_t years) {
    state.YearsBack += years;
    // Past the end lands on the start, not on the remainder.
    if (state.YearsBack >= kCycleYears) {
        state.YearsBack = 0;
        log.Clear();
    }
}

void jumpBackward(ClockState& state, Log& log, std::int32_t years) {
    state.YearsBack -= years;
    // Before the start lands on the full cycle, one step beyond the last year
    // a forward run shows; the next step shows it and wraps.
    if (state.YearsBack < 0) {
        state.YearsBack = kCycleYears;
        log.Clear();
    }
}

}  // namespace

std::string LogLine(std::int32_t yearsBack, std::int32_t age) {
    std::string line = std::to_string(yearsBack);
    line += '\t';
    line += std::to_string(age);
    return line;
}

void ClockTick(ClockState& state, Canvas& canvas, Log& log) {
    // The marks are redrawn once a second; jumps keep YearsBack mod 10, so
    // they stay on the same steps.
    if (state.YearsBack % 10 == 0)
        DrawDial(canvas);
    canvas.SetPenColor(TColor::clBtnFace);
    DrawHands(canvas, state.ShownYearsBack);
    canvas.SetPenColor(TColor::clBlack);
    state.ShownYearsBack = state.YearsBack;
    state.HandsShown = true;
    DrawHands(canvas, state.YearsBack);
    log.Add(LogLine(state.YearsBack, AgeShown(state.YearsBack)));
    ++state.YearsBack;
    if (state.YearsBack >= kCycleYears) {
        state.YearsBack = 0;
        log.Clear();
    }
}

void DrawFace(Canvas& canvas, const ClockState& state) {
    DrawDial(canvas);
    if (state.HandsShown) {
        canvas.SetPenColor(TColor::clBlack);
        DrawHands(canvas, state.ShownYearsBack);
    }
}

void Button1Click(ClockState& state, Log& log) { jumpForward(state, log, 100); }
void Button2Click(ClockState& state, Log& log) { jumpBackward(state, log, 100); }
void Button3Click(ClockState& state, Log& log) { jumpForward(state, log, 1000); }
void Button4Click(ClockState& state, Log& log) { jumpBackward(state, log, 1000); }
void Button5Click(ClockState& state) { state.YearsBack = 0; }

}  // namespace orvane
