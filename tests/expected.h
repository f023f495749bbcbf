// What a step is expected to show, from the model and the built-in table:
// the tables built as the program builds them, and for a number of years back
// the hands' ends and the log's line. Plain C++, for every test and helper.
#pragma once

#include <cstdint>
#include <string>

#include "builtin_table.h"
#include "clock_cycle.h"
#include "clock_face.h"
#include "kkal.h"
#include "reading.h"

namespace orvane_test {

// The tables the hands are looked up in, built as the program builds them.
inline void buildTables() {
    orvane::BuildKKal(orvane::BuiltInTableLines());
    orvane::BuildAgeOfYear();
}

// The ends of the two hands a step draws for `yearsBack`.
inline orvane::HandEnds handsAt(std::int32_t yearsBack) {
    return orvane::HandEndsForAge(orvane::AgeShown(yearsBack));
}

// The log's line of the step at `yearsBack`.
inline std::string line(std::int32_t yearsBack) {
    return orvane::LogLine(yearsBack, orvane::AgeShown(yearsBack));
}

}  // namespace orvane_test
