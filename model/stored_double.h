// Where the program's reals are stored to double.
#pragma once

#include <cfloat>

namespace orvane {

// The value rounded to double here and now. Most CPUs do double arithmetic in
// double and this changes nothing. The x87 (32-bit x86 without SSE2) holds
// results in its 80-bit registers across statements, and g++ leaves them
// there; a store through memory makes them the doubles the program defines.
inline double StoredAsDouble(double value) {
#if FLT_EVAL_METHOD == 0
    return value;
#else
    volatile double stored = value;
    return stored;
#endif
}

}  // namespace orvane
