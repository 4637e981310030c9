// Day groups on the wire: a grid row becomes eight codes, eight received codes become six
// numbers and their grid texts. The schedule codes and the decoded schedule are the tables both
// directions pass through; the receive engine owns them for the whole run, on the UI thread.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "schedule/grid_store.h"

namespace ovistat::schedule {

inline constexpr int kFieldCount = 8;      // codes 1 to 8 of a day group
inline constexpr int kCodeColumns = 156;   // columns 0 to 155
inline constexpr int kDecodedRows = 6;     // temperature ... ventilation temperature
inline constexpr int kDecodedGroups = 31;  // groups 1 to 31

// 8 fields by 156 columns of texts; all empty at start and never cleared.
class ScheduleCodes {
public:
    static bool InRange(int field, int column) {
        return field >= 1 && field <= kFieldCount && column >= 0 && column < kCodeColumns;
    }
    // Requires InRange(field, column).
    std::string& At(int field, int column) { return codes_[Index(field, column)]; }
    const std::string& At(int field, int column) const { return codes_[Index(field, column)]; }

private:
    static std::size_t Index(int field, int column) {
        return static_cast<std::size_t>(field - 1) * kCodeColumns +
               static_cast<std::size_t>(column);
    }
    std::array<std::string, kFieldCount * kCodeColumns> codes_{};
};

// 6 numbers by groups 1 to 31.
class DecodedSchedule {
public:
    // Requires 1 <= row <= 6 and 1 <= group <= 31.
    double& At(int row, int group) { return values_[(row - 1) * kDecodedGroups + (group - 1)]; }
    double At(int row, int group) const {
        return values_[(row - 1) * kDecodedGroups + (group - 1)];
    }

private:
    std::array<double, kDecodedRows * kDecodedGroups> values_{};
};

// How a row is encoded. The defaults are the transmission's rules; the compact variant's code
// listing changes them.
struct EncodeRules {
    bool minus_becomes_zero = true;   // a "-" in a temperature turns into "0"
    bool strict_parts = false;        // a temperature part that is no integer throws
    bool whole_parts_in_row0 = true;  // compute codes 1 and 7 for row 0 as well
    bool turn_in_steps = true;        // code 4 is the turn divided by turn_step
    int turn_step = 45;               // degrees per step: 45 in the main program, 90 compact
};

// Stores the eight codes of grid row `row` into column `row` of `codes`. Never fails with the
// default rules; with strict_parts it throws ConversionError, and the codes stored before the
// failing one keep their new texts. A temperature with a second "," or "." loses that separator
// and all after it ("37,5,1" gives 37 and 50), so that it cannot spill into the ventilation
// temperature's parts. A fraction part times 10 wraps as a 32-bit integer would. Rows outside the
// codes' columns are ignored.
void EncodeRow(const GridStore& grid, int row, ScheduleCodes& codes, const EncodeRules& rules = {});

// The two-character rule applied to every code as it is sent.
std::string NormalizeCode(std::string_view code);

// Decodes column `group` (2 to 31) into the decoded schedule, then writes the six texts into grid
// row group - 1. Throws ConversionError at the first code that is no integer, before any cell of
// the group is written. Sums and products wrap as 32-bit integers would; `turn_scale` is 45 in
// the main program and 90 in the compact one. Groups outside 1 to 31 are ignored.
void DecodeGroup(int group, const ScheduleCodes& codes, DecodedSchedule& decoded, GridStore& grid,
                 char separator, int turn_scale = 45);

// The first of group `group`'s codes that DecodeGroup would refuse (1 to 8), or 0 when all are
// integers.
int FirstCodeNotAnInteger(const ScheduleCodes& codes, int group);

}  // namespace ovistat::schedule
