#include "link/code_listing.h"

#include <string>

#include "link/schedule_write.h"

namespace ovistat::link {

namespace {

// As far as the write's codes move the gauge: the listing stands for the write.
constexpr int kStepPerCode = 4;

}  // namespace

void CodeListing::ListScheduleCodes() {
    static constexpr schedule::EncodeRules kListingRules{
        .minus_becomes_zero = false,
        .strict_parts = true,
        .whole_parts_in_row0 = false,
        .turn_in_steps = false,
    };
    // A row's entries go to the memo together: a failing row fails inside EncodeRow, before any
    // of its entries would have been appended, so the memo ends with the rows before it (and the
    // gauge where they left it) as if every entry had been appended alone.
    std::string row_text;
    for (int row = 0; row < ScheduleWrite::kRows; ++row) {
        schedule::EncodeRow(wiring_.grid, row, codes_, kListingRules);
        row_text.clear();
        for (int field = 1; field <= schedule::kFieldCount; ++field) {
            if (row == 0) {
                // assign(1, '1') rather than = "1": GCC 12 warns falsely (-Wrestrict) on the
                // latter.
                codes_.At(field, 0).assign(1, '1');
            }
            row_text += codes_.At(field, row);
            row_text += '\r';
        }
        if (row > 0) events_.ProgressAdvanced(kStepPerCode * schedule::kFieldCount);
        events_.CodeRowListed(row_text);
    }
    events_.ProgressCleared();
}

}  // namespace ovistat::link
