// The proof of a write: which days the read-back matched, which differ and in which cells, which
// were sent but not returned; and the codes a write of the table carries.
#include "schedule/write_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

namespace ovistat::schedule {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Both ends are included, so Days(1, 30) holds 30 numbers. last must be at least first - 1, which
// gives an empty list; below that the count is negative and the cast turns it into a huge size.
std::vector<int> Days(int first, int last) {
    std::vector<int> days(static_cast<std::size_t>(last - first + 1));
    std::iota(days.begin(), days.end(), first);
    return days;
}

// Every day written as 37 50 55 02 12 30 37 05, and a read-back returning exactly that.
struct Exchange {
    Exchange() {
        for (auto& day : sent)
            day = {"37", "50", "55", "02", "12", "30", "37", "05"};
        // Index 0 belongs to group 1, which carries no day; day d sits at index d.
        sent[0].fill("01");
        // Groups and fields count from 1 in returned but from 0 in sent, hence the two
        // subtractions: group 4, field 3 is sent[3][2].
        for (int group = 1; group <= 32; ++group) {
            for (int field = 1; field <= kFieldCount; ++field)
                returned.At(field, group) =
                    sent[static_cast<std::size_t>(group - 1)][static_cast<std::size_t>(field - 1)];
        }
    }
    SentCodes sent;
    ScheduleCodes returned;
};

// Day d travels in group d + 1, so groups 2 to 31 cover days 1 to 30. Day 31 would need group 32
// and stays unchecked, although the fixture holds equal codes there.
TEST(CheckWrite, AMatchingReadBackLeavesOnlyTheDayItDoesNotReturn) {
    Exchange main;
    const WriteCheck check = CheckWrite(main.sent, 31, main.returned, 2, 31);
    EXPECT_EQ(check.matched_days, Days(1, 30));
    EXPECT_THAT(check.differing_days, IsEmpty());
    EXPECT_THAT(check.unchecked_days, ElementsAre(31));
    EXPECT_THAT(check.differing_cells, IsEmpty());
}

// Groups 2 to 30 reach as far as day 29, but the day count of 24 ends the check first: days 25 to
// 29 are neither matched nor unchecked.
TEST(CheckWrite, CompactChecksItsShownDaysOnly) {
    Exchange compact;
    const WriteCheck check = CheckWrite(compact.sent, 24, compact.returned, 2, 30);
    EXPECT_EQ(check.matched_days, Days(1, 24));
    EXPECT_THAT(check.unchecked_days, IsEmpty());
}

// One altered code and the cells it should mark, as {column, row} with row = group - 1. Codes 1
// and 2 share column 1, codes 7 and 8 share column 6, and codes 3 to 6 belong to columns 2 to 5.
// Group 18, field 2 therefore gives {1, 17}.
struct ChangeCase {
    const char* name;
    int group, field;
    const char* returned;
    std::vector<CellRef> cells;  // empty: still a match
    const char* sent = nullptr;  // in place of the usual code, when given
};

// A returned "5" has to match the sent "05", so comparing the raw texts would not be enough.
const ChangeCase kChanges[] = {
    {"HumidityOfDayThree", 4, 3, "56", {{2, 3}}},
    {"TemperatureFraction", 18, 2, "40", {{1, 17}}},
    {"VentilationWholePart", 31, 7, "38", {{6, 30}}},
    {"OneByteValueIsTwoCharacters", 5, 8, "5", {}},
    {"LongValueKeepsItsLastTwo", 5, 1, "37", {}},
    // An empty cell went out as "oo"; a controller stores no letters, so this never matches.
    {"EmptyCellComesBackAsZero", 9, 5, "0", {{4, 8}}, "oo"},
};

TEST(CheckWrite, EachChangedCodeMarksItsCell) {
    for (const ChangeCase& c : kChanges) {
        // A fresh exchange per case keeps one altered code from showing up in the next.
        Exchange main;
        if (c.sent != nullptr) main.sent[c.group - 1][c.field - 1] = c.sent;
        main.returned.At(c.field, c.group) = c.returned;
        const WriteCheck check = CheckWrite(main.sent, 31, main.returned, 2, 31);
        EXPECT_EQ(check.differing_cells, c.cells) << c.name;
        if (c.cells.empty()) {
            EXPECT_THAT(check.differing_days, IsEmpty()) << c.name;
        } else {
            EXPECT_THAT(check.differing_days, ElementsAre(c.cells[0].row)) << c.name;
            // 30 days are returned and one differs, which leaves 29.
            EXPECT_EQ(check.matched_days.size(), 29u) << c.name;
        }
    }
}

// Two differing codes of one temperature must not list its cell twice. Group 3 is day 2, group 11
// is day 10.
TEST(CheckWrite, BothCodesOfATemperatureMarkOneCell) {
    Exchange main;
    main.returned.At(1, 3) = "36";
    main.returned.At(2, 3) = "00";
    main.returned.At(3, 11) = "60";
    const WriteCheck check = CheckWrite(main.sent, 31, main.returned, 2, 31);
    EXPECT_EQ(check.differing_cells, (std::vector<CellRef>{{1, 2}, {2, 10}}));
    EXPECT_THAT(check.differing_days, ElementsAre(2, 10));
}

// The group range decides, not the contents: groups 11 to 32 hold matching codes here, yet days 10
// to 31 count as unchecked.
TEST(CheckWrite, DaysOutsideTheReturnedGroupsAreUnchecked) {
    Exchange main;
    const WriteCheck check = CheckWrite(main.sent, 31, main.returned, 2, 10);
    EXPECT_EQ(check.matched_days, Days(1, 9));
    EXPECT_EQ(check.unchecked_days, Days(10, 31));
}

TEST(CodesToSend, AreTheTransmittedCodesWithTheProgramsTurnStep) {
    GridStore grid(32);
    const std::vector<std::string> row = {"1", "37,5", "7", "90", "12", "", "-3,25"};
    for (int col = 0; col < 7; ++col)
        grid.SetCell(col, 1, row[static_cast<std::size_t>(col)]);

    const SentCodes main = CodesToSend(grid, 45);
    // Row 0 of this grid is empty and would encode like main[2] below, so the first group's "01"
    // codes do not come from the grid.
    EXPECT_THAT(main[0], ElementsAre("01", "01", "01", "01", "01", "01", "01", "01"));
    EXPECT_THAT(main[1], ElementsAre("37", "50", "07", "02", "12", "oo", "03", "25"));
    EXPECT_THAT(main[2], ElementsAre("00", "00", "oo", "00", "oo", "oo", "00", "00"));
    // The turn of 90 is divided by the step: 90 / 45 gives "02", 90 / 90 gives "01".
    EXPECT_EQ(CodesToSend(grid, 90)[1][3], "01");
}

TEST(OddCells, AreTheTextsThatAreNeitherEmptyNorANumber) {
    struct Case {
        const char* text;
        bool number;
    };
    // This is stricter than EncodeRow, which takes "37,5,1" as 37 and 50 and turns "abc" into 0
    // without an error.
    const Case cases[] = {
        {"37,5", true}, {"37.5", true},  {"-3,5", true},    {" 55 ", true}, {"+7", true},
        {",5", true},   {"abc", false},  {"37,5,1", false}, {"1e3", false}, {"-", false},
        {" ", false},   {"0x1F", false}, {"37 5", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNumberText(c.text), c.number) << c.text;

    GridStore grid(32);
    InitScheduleGrid(grid, 31);
    grid.SetCell(1, 1, "37,5");
    grid.SetCell(2, 1, "abc");
    grid.SetCell(6, 3, " ");
    grid.SetCell(3, 31, "x");
    // Cells come row by row. The blank in {6, 3} counts as odd because only a cell with no text at
    // all is skipped, and the header texts in row 0 are not reported.
    EXPECT_EQ(OddCells(grid, 31), (std::vector<CellRef>{{2, 1}, {6, 3}, {3, 31}}));
    // With 24 days, row 31 lies outside the table and its "x" is ignored.
    EXPECT_EQ(OddCells(grid, 24), (std::vector<CellRef>{{2, 1}, {6, 3}}));
}

}  // namespace
}  // namespace ovistat::schedule
