// The grid's text store: its shape, the rows kept beyond the visible ones, the change listener and
// the texts of a new grid.
#include "schedule/grid_store.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "schedule/cp1251.h"
#include "tests/support/grid_headers.h"

namespace ovistat::schedule {
namespace {

TEST(GridStore, KeepsRowsBeyondTheVisibleOnesAndDropsOutsideWrites) {
    GridStore grid(25);
    EXPECT_EQ(grid.RowCount(), 25);
    EXPECT_EQ(grid.ColCount(), 7);

    std::vector<std::pair<int, int>> changes;
    grid.SetChangeListener([&](int col, int row) { changes.emplace_back(col, row); });
    grid.SetCell(3, 29, "180");  // past the compact grid's last row, still kept
    grid.SetCell(6, 31, "x");
    grid.SetCell(7, 1, "lost");
    grid.SetCell(1, 32, "lost");
    grid.SetCell(-1, 0, "lost");

    EXPECT_EQ(grid.Cell(3, 29), "180");
    EXPECT_EQ(grid.Cell(6, 31), "x");
    EXPECT_EQ(grid.Cell(3, 28), "");  // never written
    EXPECT_EQ(grid.Cell(7, 1), "");
    EXPECT_EQ(grid.Cell(1, 32), "");
    EXPECT_EQ(grid.Cell(0, -1), "");
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{3, 29}, {6, 31}}));
}

TEST(GridStore, ListenerSeesTheNewText) {
    GridStore grid(32);
    std::string seen;
    grid.SetChangeListener([&](int col, int row) { seen = grid.Cell(col, row); });
    grid.SetCell(2, 5, "55");
    EXPECT_EQ(seen, "55");
}

TEST(GridStore, NewGridHasHeaderAndDayNumbers) {
    for (const auto& [rows, days] : {std::pair{32, 31}, std::pair{25, 24}}) {
        SCOPED_TRACE(rows);
        GridStore grid(rows);
        InitScheduleGrid(grid, days);
        for (int col = 0; col < 7; ++col)
            EXPECT_EQ(grid.Cell(col, 0), Utf8ToCp1251(test_support::kGridHeaders[col]));
        for (int row = 1; row <= days; ++row) {
            EXPECT_EQ(grid.Cell(0, row), std::to_string(row));
            for (int col = 1; col < 7; ++col)
                EXPECT_EQ(grid.Cell(col, row), "");
        }
        EXPECT_EQ(grid.Cell(0, days + 1), "");
    }
    // The turn's header is stored as code page bytes with its trailing blank.
    GridStore grid(32);
    InitScheduleGrid(grid, 31);
    EXPECT_EQ(grid.Cell(3, 0), "\xCF\xEE\xE2\xEE\xF0\xEE\xF2 ");
}

}  // namespace
}  // namespace ovistat::schedule
