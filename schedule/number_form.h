// The two ways the program writes a number for the operator: grid cells and readings in the
// general form, differences of readings in the two-decimal form. The decimal separator is handed in
// (the window takes it from the system locale); no C locale or stream is involved. Pure functions,
// any thread.
#pragma once

#include <string>

namespace ovistat::schedule {

// Shortest text of at most 15 significant digits, no trailing zeros, no separator for whole
// numbers: 25.37, 25.4, 48, 0. The value is rounded to 15 digits first, so 2537 / 100.0 gives
// 25.37 and not its binary neighbour; negative zero gives 0. From 1E+15 up and below 1E-05 the text
// is a mantissa and an exponent of at least two digits ("1,5E-07", "1E+15"); the program's values
// never get there. Not-a-number and infinities give "NAN", "INF" and "-INF".
std::string FormatGeneral(double value, char separator);

// Two significant digits, then exactly two decimals: 0.37, 0.00 for 0.004, 1.20 for 1.234,
// 12.00 for 12.34. Rounded once, half away from zero, at the second significant digit or at the
// second decimal, whichever comes first, and on the value's 15-digit decimal text rather than its
// binary value: 26.15 - 25 gives 1.20, 0.005 gives 0.01. A negative value that rounds to zero
// gives 0.00. From 99.5 up two digits no longer reach the decimal point, and the text is a
// two-digit mantissa with an exponent: 99.5 gives "1,0E+02", 1234 gives "1,2E+03".
std::string FormatTwoDecimals(double value, char separator);

}  // namespace ovistat::schedule
