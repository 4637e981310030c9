/*
 * Turns the grid's rows into the two-character codes to be sent, and compares such codes with the
 * ones that came back. CheckWrite sorts the sent days into matched, differing and unchecked, and
 * names the grid cells behind each difference. OddCells looks at the grid alone, for texts that
 * are not plain numbers. Nothing is kept between calls.
 */
#include "schedule/write_check.h"

#include <algorithm>

namespace ovistat::schedule {

// A temperature takes two codes, whole part and fraction, so fields 1 and 2 share column 1, and 7
// and 8 share column 6.
int GridColumnOfCode(int field) {
    static constexpr std::array<int, kFieldCount> kColumns = {1, 1, 2, 3, 4, 5, 6, 6};
    if (field < 1 || field > kFieldCount) return 0;
    return kColumns[static_cast<std::size_t>(field - 1)];
}

WriteCheck CheckWrite(const SentCodes& sent, int last_sent_day, const ScheduleCodes& returned,
                      int first_group, int last_group) {
    WriteCheck check;
    last_sent_day = std::clamp(last_sent_day, 0, static_cast<int>(sent.size()) - 1);
    for (int day = 1; day <= last_sent_day; ++day) {
        // Returned codes sit one column further on: day 1 is in group 2, which DecodeGroup writes
        // back to grid row 1.
        const int group = day + 1;
        if (group < first_group || group > last_group || !ScheduleCodes::InRange(1, group)) {
            check.unchecked_days.push_back(day);
            continue;
        }
        bool differs = false;
        for (int field = 1; field <= kFieldCount; ++field) {
            const std::string& wrote =
                sent[static_cast<std::size_t>(day)][static_cast<std::size_t>(field - 1)];
            // Both sides are normalized, so "5" matches "05" and "123" matches "12".
            if (NormalizeCode(returned.At(field, group)) == NormalizeCode(wrote)) continue;
            differs = true;
            const CellRef cell{GridColumnOfCode(field), day};
            // Codes of one cell are neighbours in field order, so comparing with the last entry is
            // enough to list it once.
            if (check.differing_cells.empty() || !(check.differing_cells.back() == cell))
                check.differing_cells.push_back(cell);
        }
        (differs ? check.differing_days : check.matched_days).push_back(day);
    }
    return check;
}

SentCodes CodesToSend(const GridStore& grid, int turn_step) {
    EncodeRules rules;
    rules.turn_step = turn_step;
    ScheduleCodes codes;
    SentCodes sent;
    for (int row = 0; row < static_cast<int>(sent.size()); ++row) {
        EncodeRow(grid, row, codes, rules);
        for (int field = 1; field <= kFieldCount; ++field) {
            // Row 0 goes out as "01" in every field, whatever its cells hold.
            sent[static_cast<std::size_t>(row)][static_cast<std::size_t>(field - 1)] =
                row == 0 ? std::string("01") : NormalizeCode(codes.At(field, row));
        }
    }
    return sent;
}

bool IsNumberText(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return false;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
    bool digit = false;
    bool separator = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if ((c == ',' || c == '.') && !separator) {
            separator = true;
        } else {
            return false;
        }
    }
    // A lone "-" or "," has no digit and fails; ",5" and "5," pass.
    return digit;
}

std::vector<CellRef> OddCells(const GridStore& grid, int last_day) {
    std::vector<CellRef> cells;
    for (int row = 1; row <= last_day; ++row) {
        for (int col = 1; col < kColCount; ++col) {
            const std::string& text = grid.Cell(col, row);
            if (!text.empty() && !IsNumberText(text)) cells.push_back({col, row});
        }
    }
    return cells;
}

}  // namespace ovistat::schedule
