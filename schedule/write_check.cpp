#include "schedule/write_check.h"

#include <algorithm>

namespace ovistat::schedule {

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
        const int group = day + 1;
        if (group < first_group || group > last_group || !ScheduleCodes::InRange(1, group)) {
            check.unchecked_days.push_back(day);
            continue;
        }
        bool differs = false;
        for (int field = 1; field <= kFieldCount; ++field) {
            const std::string& wrote =
                sent[static_cast<std::size_t>(day)][static_cast<std::size_t>(field - 1)];
            if (NormalizeCode(returned.At(field, group)) == NormalizeCode(wrote)) continue;
            differs = true;
            const CellRef cell{GridColumnOfCode(field), day};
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
            sent[static_cast<std::size_t>(row)][static_cast<std::size_t>(field - 1)] =
                row == 0 ? std::string("01") : NormalizeCode(codes.At(field, row));
        }
    }
    return sent;
}

}  // namespace ovistat::schedule
