// What the clock needs from a drawing surface and from the log column; the
// window implements both, tests record them.
#pragma once

#include <string_view>

namespace orvane {

enum class TColor {
    clBlack,
    clBtnFace,  // the window's own background: a step draws in it the hands it takes away
};

class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void SetPenWidth(int width) = 0;
    virtual void SetPenColor(TColor color) = 0;
    virtual void MoveTo(int x, int y) = 0;
    // A solid line from the pen position to (x, y) with the current pen; the
    // pen stays at (x, y).
    virtual void LineTo(int x, int y) = 0;
};

class Log {
public:
    virtual ~Log() = default;
    virtual void Add(std::string_view line) = 0;
    virtual void Clear() = 0;
};

}  // namespace orvane
