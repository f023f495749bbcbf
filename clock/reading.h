// What the face shows for a number of years back, in numbers and in words.
// The dial, the window's accessible dial and the web page all take it from
// here, so that they can never disagree.
#pragma once

#include <cstdint>
#include <string>

#include "age_of_year.h"
#include "clock_face.h"

namespace orvane {

inline std::int32_t YearShown(std::int32_t yearsBack) { return kStartYear - yearsBack; }
inline std::int32_t AgeShown(std::int32_t yearsBack) { return AgeOfYear[YearShown(yearsBack)]; }

// "lat wstecz: 1000, rok kalendarzowy: 954, wiek radiowęglowy: 1114"
std::string ReadingText(std::int32_t yearsBack);

}  // namespace orvane
