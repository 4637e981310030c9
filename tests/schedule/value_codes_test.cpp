// A grid row into its eight codes and back: the encoding rules, the compact variant's listing
// rules, the two-character rule and the decoding of a received group.
#include "schedule/value_codes.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "schedule/integer_text.h"

namespace ovistat::schedule {
namespace {

constexpr int kRow = 5;

// Encodes one row whose cells are given in columns 1 to 6.
ScheduleCodes Encode(const std::array<std::string_view, 6>& cells, const EncodeRules& rules = {},
                     int row = kRow) {
    GridStore grid(32);
    for (int col = 1; col <= 6; ++col)
        grid.SetCell(col, row, std::string(cells[col - 1]));
    ScheduleCodes codes;
    EncodeRow(grid, row, codes, rules);
    return codes;
}

struct TemperatureCase {
    std::string_view text;
    std::string_view code1, code2;  // as stored
    std::string_view sent1, sent2;  // after the two-character rule
};

constexpr TemperatureCase kTemperatures[] = {
    {"37,5", "37", "50", "37", "50"},
    {"37.5", "37", "50", "37", "50"},  // comma and point are the same separator
    {"37,25", "37", "250", "37", "25"},
    {"37,05", "37", "50", "37", "50"},  // "0" + "0" + "05" reads as 5
    {"37", "37", "0", "37", "00"},
    {"-3,5", "3", "50", "03", "50"},  // the sign becomes a leading zero
    {"abc", "0", "0", "00", "00"},    // not a number: counts as 0
    {"123,4", "123", "40", "12", "40"},
    {"", "0", "0", "00", "00"},
    {",5", "0", "50", "00", "50"},
    {"37,", "37", "0", "37", "00"},
    {"37,5,1", "37", "50", "37", "50"},  // a second separator ends the temperature
    {"37.5,9", "37", "50", "37", "50"},
    {"x25", "37", "0", "37", "00"},                    // "0x25" is hexadecimal 37
    {"37,999999999", "37", "1410065398", "37", "14"},  // 999999999 * 10 wraps as 32 bits do
};

TEST(EncodeRow, Temperatures) {
    for (const TemperatureCase& c : kTemperatures) {
        SCOPED_TRACE(std::string(c.text));
        const ScheduleCodes day = Encode({c.text, "", "", "", "", ""});
        EXPECT_EQ(day.At(1, kRow), c.code1);
        EXPECT_EQ(day.At(2, kRow), c.code2);
        EXPECT_EQ(NormalizeCode(day.At(1, kRow)), c.sent1);
        EXPECT_EQ(NormalizeCode(day.At(2, kRow)), c.sent2);

        // The ventilation temperature follows the same rules in codes 7 and 8.
        const ScheduleCodes vent = Encode({"", "", "", "", "", c.text});
        EXPECT_EQ(vent.At(7, kRow), c.code1);
        EXPECT_EQ(vent.At(8, kRow), c.code2);
    }
}

TEST(EncodeRow, ExtraSeparatorsInOneTemperatureLeaveTheOtherAlone) {
    const ScheduleCodes codes = Encode({"37,5,12", "", "", "", "", "38,25"});
    EXPECT_EQ(codes.At(1, kRow), "37");
    EXPECT_EQ(codes.At(2, kRow), "50");
    EXPECT_EQ(codes.At(7, kRow), "38");
    EXPECT_EQ(codes.At(8, kRow), "250");
}

struct CellCase {
    int column;
    std::string_view text;
    int field;
    std::string_view stored, sent;
};

constexpr CellCase kCells[] = {
    {3, "90", 4, "2", "02"},
    {3, "100", 4, "2", "02"},
    {3, "44", 4, "0", "00"},
    {3, "-90", 4, "-2", "-2"},  // truncated toward zero, the sign kept
    {3, "-44", 4, "0", "00"},
    {3, "abc", 4, "0", "00"},
    {3, "$B4", 4, "4", "04"},  // 180 in hexadecimal
    {3, "", 4, "0", "00"},
    {2, "55", 3, "55", "55"},
    {2, "7", 3, "7", "07"},
    {2, "100", 3, "100", "10"},
    {2, "55,5", 3, "55,5", "55"},  // stored whole, sent as two characters
    {2, "", 3, "", "oo"},
    {4, "12", 5, "12", "12"},
    {5, "30", 6, "30", "30"},
    {5, "-", 6, "-", "0-"},  // cell texts keep their minus
};

TEST(EncodeRow, CellsAndTurn) {
    for (const CellCase& c : kCells) {
        SCOPED_TRACE(std::string(c.text));
        std::array<std::string_view, 6> cells{};
        cells[c.column - 1] = c.text;
        const ScheduleCodes codes = Encode(cells);
        EXPECT_EQ(codes.At(c.field, kRow), c.stored);
        EXPECT_EQ(NormalizeCode(codes.At(c.field, kRow)), c.sent);
    }
}

TEST(EncodeRow, EmptyRowAndHeaderRow) {
    const std::array<std::string_view, 8> expected = {"00", "00", "oo", "00",
                                                      "oo", "oo", "00", "00"};
    const ScheduleCodes empty = Encode({"", "", "", "", "", ""});
    for (int field = 1; field <= 8; ++field) {
        EXPECT_EQ(NormalizeCode(empty.At(field, kRow)), expected[field - 1]) << field;
    }

    GridStore grid(32);
    InitScheduleGrid(grid, 31);
    ScheduleCodes codes;
    EncodeRow(grid, 0, codes);
    EncodeRow(grid, 3, codes);
    EXPECT_EQ(codes.At(1, 0), "0");  // "Температура" is no number
    EXPECT_EQ(codes.At(3, 0), grid.Cell(2, 0));
    EXPECT_EQ(codes.At(4, 0), "0");
    EXPECT_EQ(codes.At(3, 3), "");
    EXPECT_EQ(codes.At(1, 4), "");  // other columns untouched
}

TEST(EncodeRow, ListingRules) {
    const EncodeRules listing{.minus_becomes_zero = false,
                              .strict_parts = true,
                              .whole_parts_in_row0 = false,
                              .turn_in_steps = false};
    const ScheduleCodes codes = Encode({"37,25", "55,5", "90", "12", "30", "37"}, listing);
    const std::array<std::string_view, 8> expected = {"37", "250", "55,5", "90",
                                                      "12", "30",  "37",   "0"};
    for (int field = 1; field <= 8; ++field) {
        EXPECT_EQ(codes.At(field, kRow), expected[field - 1]) << field;
    }

    // A minus goes into the part, which then is no integer: codes 1 to 6 stay as computed,
    // 7 and 8 keep what they held.
    GridStore grid(32);
    grid.SetCell(1, 3, "-3,5");
    ScheduleCodes failed;
    failed.At(1, 3) = "old";
    try {
        EncodeRow(grid, 3, failed, listing);
        FAIL() << "no error";
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "'0-3' is not a valid integer value");
    }
    EXPECT_EQ(failed.At(1, 3), "old");
    grid.SetCell(1, 3, "37");
    grid.SetCell(6, 3, "3a,5");
    EXPECT_THROW(EncodeRow(grid, 3, failed, listing), ConversionError);
    EXPECT_EQ(failed.At(1, 3), "37");
    EXPECT_EQ(failed.At(6, 3), "");
    EXPECT_EQ(failed.At(8, 3), "");

    // Row 0: the whole parts are neither read nor stored, so the header texts cannot fail.
    GridStore header(32);
    InitScheduleGrid(header, 31);
    ScheduleCodes row0;
    row0.At(1, 0) = "1";
    row0.At(7, 0) = "1";
    EncodeRow(header, 0, row0, listing);
    EXPECT_EQ(row0.At(1, 0), "1");
    EXPECT_EQ(row0.At(7, 0), "1");
    EXPECT_EQ(row0.At(2, 0), "0");
    EXPECT_EQ(row0.At(8, 0), "0");
    EXPECT_EQ(row0.At(4, 0), header.Cell(3, 0));
    header.SetCell(1, 0, "1,x");
    EXPECT_THROW(EncodeRow(header, 0, row0, listing), ConversionError);
}

TEST(NormalizeCode, TwoCharacterRule) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"7", "07"},
        {"250", "25"},
        {"100", "10"},
        {"", "oo"},
        {"37", "37"},
        {"-", "0-"},
        {"\xCF\xEE\xE2", "\xCF\xEE"},  // bytes, not characters of some encoding
    };
    for (const auto& [code, sent] : cases)
        EXPECT_EQ(NormalizeCode(code), sent) << code;
}

struct DecodeFixture {
    ScheduleCodes codes;
    DecodedSchedule decoded;
    GridStore grid{32};

    void Set(int group, const std::array<std::string_view, 8>& texts) {
        for (int f = 1; f <= 8; ++f)
            codes.At(f, group) = std::string(texts[f - 1]);
    }
    std::array<std::string, 6> Row(int row) const {
        std::array<std::string, 6> cells;
        for (int col = 1; col <= 6; ++col)
            cells[col - 1] = grid.Cell(col, row);
        return cells;
    }
};

using Row6 = std::array<std::string, 6>;

TEST(DecodeGroup, WritesNumbersAndTexts) {
    DecodeFixture f;
    f.Set(2, {"37", "50", "55", "02", "12", "30", "37", "05"});
    DecodeGroup(2, f.codes, f.decoded, f.grid, ',');
    EXPECT_EQ(f.Row(1), (Row6{"37,5", "55", "90", "12", "30", "37,05"}));
    const std::array<double, 6> numbers = {37.5, 55, 90, 12, 30, 37.05};
    for (int r = 1; r <= 6; ++r)
        EXPECT_DOUBLE_EQ(f.decoded.At(r, 2), numbers[r - 1]);

    DecodeGroup(2, f.codes, f.decoded, f.grid, '.');
    EXPECT_EQ(f.Row(1), (Row6{"37.5", "55", "90", "12", "30", "37.05"}));

    // Codes as the controller sends them: one character, leading zeros, hexadecimal. The compact
    // variant's turn is in steps of 90.
    f.Set(31, {"5", "0", "7", "1", "$C", "0", "-1", "-25"});
    DecodeGroup(31, f.codes, f.decoded, f.grid, ',', 90);
    EXPECT_EQ(f.Row(30), (Row6{"5", "7", "90", "12", "0", "-1,25"}));
}

TEST(DecodeGroup, WrapsAs32BitArithmetic) {
    DecodeFixture f;
    f.Set(3, {"2147483647", "0", "0", "2147483647", "0", "0", "-21474837", "-1"});
    DecodeGroup(3, f.codes, f.decoded, f.grid, '.');
    // 2147483647 * 100 wraps to -100; 2147483647 * 45 to 2147483603; -2147483700 - 1 to 2147483595.
    EXPECT_EQ(f.Row(2), (Row6{"-1", "0", "2147483603", "0", "0", "21474835.95"}));
}

TEST(DecodeGroup, FailureWritesNoCellOfTheGroup) {
    for (int bad = 1; bad <= 8; ++bad) {
        SCOPED_TRACE(bad);
        DecodeFixture f;
        f.Set(4, {"37", "50", "55", "02", "12", "30", "37", "05"});
        f.codes.At(bad, 4) = bad % 2 ? "" : "oo";
        for (int col = 1; col <= 6; ++col)
            f.grid.SetCell(col, 3, "old");
        f.decoded.At(1, 4) = -1;
        EXPECT_THROW(DecodeGroup(4, f.codes, f.decoded, f.grid, ','), ConversionError);
        EXPECT_EQ(f.Row(3), (Row6{"old", "old", "old", "old", "old", "old"}));
        EXPECT_EQ(f.decoded.At(1, 4), -1);
    }
}

TEST(DecodeGroup, EncodedRowsComeBackAsTyped) {
    // The grid round trip the operator relies on: write, read back, same texts.
    const std::array<std::string_view, 6> typed = {"37,5", "55", "90", "12", "30", "37,25"};
    GridStore grid(32);
    for (int col = 1; col <= 6; ++col)
        grid.SetCell(col, 1, std::string(typed[col - 1]));
    ScheduleCodes sent;
    EncodeRow(grid, 1, sent);
    DecodeFixture f;
    for (int field = 1; field <= 8; ++field)
        f.codes.At(field, 2) = NormalizeCode(sent.At(field, 1));
    DecodeGroup(2, f.codes, f.decoded, f.grid, ',');
    // 37,25 is stored as 250 and travels as 25, which decodes as 25 hundredths again.
    EXPECT_EQ(f.Row(1), (Row6{"37,5", "55", "90", "12", "30", "37,25"}));
}

}  // namespace
}  // namespace ovistat::schedule
