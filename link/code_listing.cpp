#include "link/code_listing.h"

#include <string>

#include "link/schedule_write.h"

namespace ovistat::link {

void CodeListing::ListScheduleCodes() {
    static constexpr schedule::EncodeRules kListingRules{
        .minus_becomes_zero = false,
        .strict_parts = true,
        .whole_parts_in_row0 = false,
        .turn_in_steps = false,
    };
    // A row's entries go to the memo together: a failing row fails inside EncodeRow, before any
    // of its entries would have been appended, so the memo ends with the rows before it as if
    // every entry had been appended alone.
    std::string row_text;
    for (int row = 0; row < ScheduleWrite::kRows; ++row) {
        schedule::EncodeRow(wiring_.grid, row, codes_, kListingRules);
        row_text.clear();
        for (int field = 1; field <= schedule::kFieldCount; ++field) {
            if (row == 0) {
                // assign(1, '1') rather than = "1": GCC 12 warns falsely (-Wrestrict) on the
                // latter.
                codes_.At(field, 0).assign(1, '1');
            } else {
                wiring_.gauge.AddProgress(4);
            }
            row_text += codes_.At(field, row);
            row_text += '\r';
        }
        wiring_.status.AppendText(row_text);
    }
    wiring_.gauge.SetProgress(0);
}

}  // namespace ovistat::link
