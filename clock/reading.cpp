/*
 * Composes one line of Polish text from yearsBack, which must keep YearShown within the years
 * AgeOfYear asserts.
 */
#include "reading.h"

namespace orvane {

std::string ReadingText(std::int32_t yearsBack) {
    std::string text = "lat wstecz: ";
    text += std::to_string(yearsBack);
    text += ", rok kalendarzowy: ";
    text += std::to_string(YearShown(yearsBack));
    text += ", wiek radiowęglowy: ";
    text += std::to_string(AgeShown(yearsBack));
    return text;
}

}  // namespace orvane
