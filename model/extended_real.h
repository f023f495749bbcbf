// The x87 80-bit extended format (a 64-bit significand, each operation
// rounded to nearest with ties to even), in software.
//
// The clock shows the ages and pixels that arithmetic in that format gives,
// the same on every CPU it runs on. Nearly all of them come out the same in
// plain double, and the program computes them so: every entry of the
// year-to-age table and every hand end that does not point at a dial mark.
// The tests hold digests of the whole table and of every mark and hand end
// for the ages 0 to 44,000, which a generator beside them derives afresh in
// that format, and `make check-arches` runs them on every CPU it builds for.
//
// Three results do depend on the format, and are worked out here:
// - the dial marks, eight of whose outer points lie exactly on a half pixel;
// - the hour hand at a whole thousand, which points at a mark and lies on a
//   half pixel at eight of the twelve;
// - a table number with more digits than a double holds, which the format
//   rounds twice, to 64 bits and then to 53 (the built-in table's numbers are
//   all whole and never come here).
// Which way a half pixel rounds follows the last bits of the angle, the sine
// and the radius. long double cannot be relied on for them: it is double,
// IEEE quad or double-double on other CPUs, and sin and cos differ in their
// last bits between libraries. Boost.Multiprecision's cpp_bin_float models
// the format the same way on every CPU: header-only, and better tested than
// big-number code of our own. The tests check its constants and its rounding
// of each operation and of the store to double, ties included.
#pragma once

#include <boost/multiprecision/cpp_bin_float.hpp>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane {

// The x87 extended format, its exponent range included.
using Extended = boost::multiprecision::number<
    boost::multiprecision::cpp_bin_float<64, boost::multiprecision::digit_base_2, void, std::int16_t, -16382,
                                         16383>,
    boost::multiprecision::et_off>;

// Pi as the x87 holds it (significand 0xC90FDAA22168C235).
const Extended& ExtendedPi();

// A decimal constant held in the extended format, correctly rounded.
Extended ExtendedConstant(const char* decimal);
// The same for text read at run time; nothing for text the reader does not take.
std::optional<Extended> ReadExtended(std::string_view decimal);

// Sine and cosine computed at 128 bits, then rounded once to the format.
Extended ExtendedSin(double angle);
Extended ExtendedCos(double angle);

// Stores a value to double: round to nearest, ties to even.
double StoreToDouble(const Extended& value);

// Nearest whole number, a half to even, of the extended value itself (not
// first stored to double). NaN gives 0 and values beyond the 32-bit range
// give its nearest end.
std::int32_t RoundExtendedHalfEven(const Extended& value);

}  // namespace orvane
