// One calendar year per step, wrapping after a full cycle, and the five jumps.
#pragma once

#include <cstdint>
#include <string>

#include "canvas.h"
#include "clock_face.h"

namespace orvane {

inline constexpr std::int32_t kCycleYears = 13800;

struct ClockState {
    // Years before AD 1954 that the clock shows: 0..13799 between events, or
    // 13800 after a backward wrap until the next step.
    std::int32_t YearsBack = 0;
    // The value whose hands are on screen: the face is drawn from it, and the
    // next step takes those hands away.
    std::int32_t ShownYearsBack = 0;
    // Whether a step has drawn hands yet: before the first one only the dial
    // is on screen.
    bool HandsShown = false;
};

// The log line of one step: years back, a TAB, the age shown.
std::string LogLine(std::int32_t yearsBack, std::int32_t age);

void ClockTick(ClockState& state, Canvas& canvas, Log& log);

// The whole face as the steps so far have left it, on a blank canvas: the
// dial, and the hands of ShownYearsBack once a step has drawn them. A picture
// that has to be drawn afresh (at another resolution) is drawn with this.
void DrawFace(Canvas& canvas, const ClockState& state);

void Button1Click(ClockState& state, Log& log);  // "+100"
void Button2Click(ClockState& state, Log& log);  // "-100"
void Button3Click(ClockState& state, Log& log);  // "+1000"
void Button4Click(ClockState& state, Log& log);  // "-1000"
void Button5Click(ClockState& state);            // "0"

}  // namespace orvane
