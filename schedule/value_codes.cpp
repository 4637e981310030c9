#include "schedule/value_codes.h"

#include <cstdint>

#include "schedule/integer_text.h"
#include "schedule/number_form.h"

namespace ovistat::schedule {
namespace {

// These sums and products have always been 32-bit integer arithmetic that wraps on overflow (a
// nine-digit fraction part times 10, say). They are computed in 64 bits and brought back to 32 the
// same way, which keeps those texts and avoids the undefined behaviour of signed overflow.
std::int32_t Wrap32(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// Code parts 1 to 4; index 0 is unused so that the part selector indexes directly.
using CodeParts = std::array<std::string, 5>;

// Walks a temperature text into its whole part (`first_part`) and fraction part (the next one).
// A second "," or "." and everything after it are dropped. Letting the selector run on instead
// would push the rest of the day temperature into the ventilation temperature's parts and send a
// setting the operator never typed; a typo in one cell must not change another one.
void WalkTemperature(std::string_view text, int first_part, CodeParts& parts,
                     const EncodeRules& rules) {
    int selector = first_part;
    for (char c : text) {
        if (c == '-' && rules.minus_becomes_zero) c = '0';
        if (c == ',' || c == '.') {
            if (selector != first_part) break;
            ++selector;
            c = '0';
        }
        parts[static_cast<std::size_t>(selector)] += c;
    }
}

}  // namespace

// Codes are stored one by one as they are computed, so when a strict part throws, the codes of the
// row before it hold their new texts and the rest their old ones.
void EncodeRow(const GridStore& grid, int row, ScheduleCodes& codes, const EncodeRules& rules) {
    if (!ScheduleCodes::InRange(1, row)) return;

    CodeParts parts{"", "0", "0", "0", "0"};
    WalkTemperature(grid.Cell(1, row), 1, parts, rules);
    WalkTemperature(grid.Cell(6, row), 3, parts, rules);

    const auto read = [&rules](const std::string& part) {
        return rules.strict_parts ? StrToIntStrict(part) : StrToIntLenient(part);
    };
    const bool whole_parts = rules.whole_parts_in_row0 || row != 0;
    const auto fraction_code = [&read](const std::string& part) {
        return std::to_string(Wrap32(std::int64_t{read(part)} * 10));
    };

    if (whole_parts) codes.At(1, row) = std::to_string(read(parts[1]));
    codes.At(2, row) = fraction_code(parts[2]);
    codes.At(3, row) = grid.Cell(2, row);
    codes.At(4, row) = rules.turn_in_steps
                           ? std::to_string(StrToIntLenient(grid.Cell(3, row)) / rules.turn_step)
                           : grid.Cell(3, row);
    codes.At(5, row) = grid.Cell(4, row);
    codes.At(6, row) = grid.Cell(5, row);
    if (whole_parts) codes.At(7, row) = std::to_string(read(parts[3]));
    codes.At(8, row) = fraction_code(parts[4]);
}

std::string NormalizeCode(std::string_view code) {
    std::string text(code);
    if (text.size() == 1) text.insert(text.begin(), '0');
    if (text.size() > 2) text.resize(2);
    if (text.empty()) text = "oo";
    return text;
}

// Groups outside 1 to 31 have no column in the decoded schedule and are ignored.
void DecodeGroup(int group, const ScheduleCodes& codes, DecodedSchedule& decoded, GridStore& grid,
                 char separator, int turn_scale) {
    if (group < 1 || group > kDecodedGroups) return;

    std::array<std::int64_t, kFieldCount + 1> code{};
    for (int field = 1; field <= kFieldCount; ++field) {
        code[static_cast<std::size_t>(field)] = StrToIntStrict(codes.At(field, group));
    }
    const std::array<double, kDecodedRows> values = {
        Wrap32(code[1] * 100 + code[2]) / 100.0,
        static_cast<double>(code[3]),
        static_cast<double>(Wrap32(code[4] * turn_scale)),
        static_cast<double>(code[5]),
        static_cast<double>(code[6]),
        Wrap32(code[7] * 100 + code[8]) / 100.0,
    };
    for (int i = 0; i < kDecodedRows; ++i)
        decoded.At(i + 1, group) = values[static_cast<std::size_t>(i)];
    for (int i = 0; i < kDecodedRows; ++i) {
        grid.SetCell(i + 1, group - 1,
                     FormatGeneral(values[static_cast<std::size_t>(i)], separator));
    }
}

int FirstCodeNotAnInteger(const ScheduleCodes& codes, int group) {
    if (!ScheduleCodes::InRange(1, group)) return 0;
    for (int field = 1; field <= kFieldCount; ++field) {
        if (!ParseInteger(codes.At(field, group))) return field;
    }
    return 0;
}

}  // namespace ovistat::schedule
