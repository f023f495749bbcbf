// Where the dial's marks and the hands lie in the window, in the model's own
// numbers, for the browser tests to look for in the page's pixels: prints
// JSON with the marks and, for each years-back value given, the age and both
// hands' ends.
#include <cstdlib>
#include <iostream>

#include "clock_face.h"
#include "expected.h"
#include "reading.h"

int main(int argc, char* argv[]) {
    using namespace orvane;
    orvane_test::buildTables();
    std::cout << "{\"centre\": [" << kCentre.x << ", " << kCentre.y
              << "], \"pens\": {\"mark\": " << kMarkPenWidth << ", \"hour\": " << kHourPenWidth
              << ", \"minute\": " << kMinutePenWidth << "}, \"marks\": [";
    for (int k = 0; k < kMarkCount; ++k) {
        const MarkPoints mark = DialMark(k);
        std::cout << (k ? ", " : "") << '[' << mark.inner.x << ", " << mark.inner.y << ", " << mark.outer.x
                  << ", " << mark.outer.y << ']';
    }
    std::cout << "], \"hands\": {";
    for (int i = 1; i < argc; ++i) {
        const int yearsBack = std::atoi(argv[i]);
        const std::int32_t age = AgeShown(yearsBack);
        const HandEnds ends = HandEndsForAge(age);
        std::cout << (i > 1 ? ", " : "") << '"' << yearsBack << "\": {\"year\": " << YearShown(yearsBack)
                  << ", \"age\": " << age << ", \"hour\": [" << ends.hour.x << ", " << ends.hour.y
                  << "], \"minute\": [" << ends.minute.x << ", " << ends.minute.y << "]}";
    }
    std::cout << "}}\n";
}
