// The two ways the program writes a number for the operator. The decimal separator is handed in
// (the window takes it from the system locale); no C locale or stream is involved.
#pragma once

#include <string>

namespace ovistat::schedule {

// Shortest text of at most 15 significant digits, no trailing zeros, no separator for whole
// numbers: 25.37, 25.4, 48, 0.
std::string FormatGeneral(double value, char separator);

// Two significant digits, then exactly two decimals: 0.37, 0.00 for 0.004, 1.20 for 1.234,
// 12.00 for 12.34.
std::string FormatTwoDecimals(double value, char separator);

}  // namespace ovistat::schedule
