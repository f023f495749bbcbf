// The clock's core as the web page reaches it: plain C functions over one
// clock, exported from the .wasm. Texts are returned as a pointer into the
// module's memory and a length in bytes (UTF-8), valid until the next call
// that changes them; the page copies them out at once.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Builds the calibration table and the year-to-age table from the built-in
// table and puts the clock at its start. Must come before the clock steps,
// is pressed or is read; calling it again starts the clock afresh.
void orvane_start(void);

// One step of the clock (the window's timer event). Returns 1 when the step
// emptied the log after adding its line, 0 otherwise.
int32_t orvane_tick(void);

// One press of button 1 to 5 ("+100", "-100", "+1000", "-1000", "0").
// Returns 1 when the press emptied the log, 0 when it did not, -1 for a
// number that names no button (which changes nothing).
int32_t orvane_press(int32_t button);

// The line the last step added to the log: years back, a TAB, the age.
const char* orvane_line(void);
int32_t orvane_line_length(void);

// "lat wstecz: N, rok kalendarzowy: Y, wiek radiowęglowy: A" for the hands
// on the face (the tables must be built), in bytes of UTF-8.
const char* orvane_reading(void);
int32_t orvane_reading_length(void);

// The face as the steps so far leave it, drawn afresh: the dial's twelve
// marks, then the hour and the minute hand once a step has drawn them. Each
// line is five numbers: pen width, x0, y0, x1, y1, in the window's pixels.
// The marks need no tables, so the face can be drawn before orvane_start.
const int32_t* orvane_face(void);
int32_t orvane_face_lines(void);

int32_t orvane_years_back(void);
int32_t orvane_shown_years_back(void);
int32_t orvane_hands_shown(void);

#ifdef __cplusplus
}
#endif
