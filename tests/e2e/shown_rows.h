// What a schedule row should show after it has come back from the controller, worked out from
// plain numbers rather than by the engine's own conversions, and the grid rows to hold against
// it. Test-only, on the test's thread.
#pragma once

#include <string>
#include <vector>

#include "schedule/grid_store.h"
#include "sim/stored_schedule.h"

namespace ovistat::e2e {

// The six texts of columns 1 to 6.
using RowTexts = std::vector<std::string>;

inline RowTexts GridRow(const schedule::GridStore& grid, int row) {
    RowTexts texts;
    for (int col = 1; col < schedule::kColCount; ++col)
        texts.push_back(grid.Cell(col, row));
    return texts;
}

// Digits after the comma of `hundredths`, trailing zeros dropped: 70 gives "7", 5 gives "05".
inline std::string FractionDigits(int hundredths) {
    std::string digits = {static_cast<char>('0' + hundredths / 10),
                          static_cast<char>('0' + hundredths % 10)};
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    return digits;
}

// A whole and hundredths in the number form with a decimal comma: 37,7 and 38, never 38,00.
inline std::string Shown(int whole, int hundredths) {
    const std::string fraction = FractionDigits(hundredths);
    return std::to_string(whole) + (fraction.empty() ? "" : "," + fraction);
}

// A stored day as the grid shows it; the turn is counted in steps of `turn_step` degrees.
inline RowTexts ShownDay(const sim::Group& day, int turn_step) {
    return {Shown(day[0], day[1]),  std::to_string(day[2]), std::to_string(day[3] * turn_step),
            std::to_string(day[4]), std::to_string(day[5]), Shown(day[6], day[7])};
}

}  // namespace ovistat::e2e
