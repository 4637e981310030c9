// The schedule grid's text store: the cells as 8-bit code page 1251 strings, addressed
// (column, row) as the window addresses them. Rows beyond RowCount() are kept too, because the
// compact variant's engine writes and reads rows past its visible grid; a cell never written
// reads as empty. Lives on the UI thread, owned by the main window for the whole run.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ovistat::schedule {

inline constexpr int kColCount = 7;
// Rows the store keeps whatever the visible row count: the engines address rows 0 to 31.
inline constexpr int kStoredRows = 32;

class GridStore {
public:
    // `row_count` is the visible row count, at most kStoredRows.
    explicit GridStore(int row_count);

    int RowCount() const { return row_count_; }
    int ColCount() const { return kColCount; }

    // Empty for a cell never written and for any address outside the store.
    const std::string& Cell(int col, int row) const;
    // Writes outside the store are dropped.
    void SetCell(int col, int row, std::string text);

    // Called after every SetCell with its address (a dropped write calls nothing); the window's
    // model refreshes from it.
    void SetChangeListener(std::function<void(int col, int row)> listener);

private:
    int row_count_;
    std::vector<std::string> cells_;
    std::function<void(int, int)> listener_;
};

// Row 0 gets the header texts, column 0 of rows 1 to day_rows the day numbers "1" to day_rows.
void InitScheduleGrid(GridStore& grid, int day_rows);

}  // namespace ovistat::schedule
