// A canvas and a log that write down what the clock does to them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "canvas.h"

namespace orvane {

// Each call appends one text to ops, so calls of different kinds stay in one sequence and their
// order can be compared; nothing is drawn.
class RecordingCanvas : public Canvas {
public:
    std::vector<std::string> ops;

    void SetPenWidth(int width) override { ops.push_back("width " + std::to_string(width)); }
    void SetPenColor(TColor color) override {
        // Every colour other than clBlack is written as "color btnface".
        ops.push_back(color == TColor::clBlack ? "color black" : "color btnface");
    }
    void MoveTo(int x, int y) override { ops.push_back(point("move", x, y)); }
    void LineTo(int x, int y) override { ops.push_back(point("line", x, y)); }

    // Shared by MoveTo and LineTo, so both write the same form: point("move", 3, -4) gives "move
    // 3,-4".
    static std::string point(std::string_view op, int x, int y) {
        return std::string(op) + " " + std::to_string(x) + "," + std::to_string(y);
    }
};

class RecordingLog : public Log {
public:
    std::vector<std::string> lines;
    std::vector<std::string> events;  // every call, in order
    void Add(std::string_view line) override {
        lines.emplace_back(line);
        events.push_back("add " + std::string(line));
    }
    void Clear() override {
        // Only lines is emptied: after Add("a"), Clear(), Add("b") it holds just "b", while events
        // still holds "add a", "clear", "add b".
        lines.clear();
        events.push_back("clear");
    }
};

}  // namespace orvane
