// The proof of a schedule write: the codes the controller returned in the read-back that follows
// a write, compared group by group with the codes the write carried, both after the
// two-character rule. Pure functions on plain values, any thread; the window calls them on the
// UI thread and keeps the result until the next write.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "schedule/grid_store.h"
#include "schedule/value_codes.h"

namespace ovistat::schedule {

// Per grid row 0 to 31 the eight codes as they went out (row 0 is the preamble).
using SentCodes = std::array<std::array<std::string, kFieldCount>, 32>;

struct CellRef {
    int col;  // grid column 1 to 6
    int row;  // grid row = day
    bool operator==(const CellRef&) const = default;
};

struct WriteCheck {
    std::vector<int> matched_days;
    std::vector<int> differing_days;
    std::vector<int> unchecked_days;       // sent, but the read-back does not return them
    std::vector<CellRef> differing_cells;  // each cell once, in row then column order
};

// The grid column a code comes from: codes 1 and 2 the temperature, 7 and 8 the ventilation
// temperature, the rest one column each.
int GridColumnOfCode(int field);

// Compares days 1 to `last_sent_day` of `sent` with the read-back's groups first_group to
// last_group of `returned` (group g carries day g - 1). A returned code is brought to two
// characters as a sent one was, so a one-byte value 5 matches the sent "05".
WriteCheck CheckWrite(const SentCodes& sent, int last_sent_day, const ScheduleCodes& returned,
                      int first_group, int last_group);

// What a write of `grid` would carry, encoded by the transmission's rules with `turn_step`
// degrees per turn step. The compact program, which lists its codes for the operator instead of
// sending them, checks its next read against this.
SentCodes CodesToSend(const GridStore& grid, int turn_step);

// True for a text that reads as a number the operator meant: blanks around it, an optional sign,
// digits with at most one "," or "." among them. The codes turn anything else into something
// (mostly 0) without a word, so a write lists such cells first.
bool IsNumberText(std::string_view text);

// Cells of days 1 to `last_day`, columns 1 to 6, that are neither empty nor a number, in row
// then column order.
std::vector<CellRef> OddCells(const GridStore& grid, int last_day);

}  // namespace ovistat::schedule
