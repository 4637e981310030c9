#include "schedule/grid_store.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "schedule/cp1251.h"
#include "schedule/schedule_texts.h"

namespace ovistat::schedule {
namespace {

bool Stored(int col, int row) {
    return col >= 0 && col < kColCount && row >= 0 && row < kStoredRows;
}

std::size_t Index(int col, int row) {
    return static_cast<std::size_t>(row) * kColCount + static_cast<std::size_t>(col);
}

const std::string kEmpty;

}  // namespace

// A visible row count beyond the stored rows would promise cells that are not kept, so it is
// clamped to them.
GridStore::GridStore(int row_count)
    : row_count_(std::clamp(row_count, 0, kStoredRows)),
      cells_(static_cast<std::size_t>(kColCount) * kStoredRows) {}

const std::string& GridStore::Cell(int col, int row) const {
    return Stored(col, row) ? cells_[Index(col, row)] : kEmpty;
}

// A dropped write changes nothing, so the listener hears only of stored cells.
void GridStore::SetCell(int col, int row, std::string text) {
    if (!Stored(col, row)) return;
    cells_[Index(col, row)] = std::move(text);
    if (listener_) listener_(col, row);
}

void GridStore::SetChangeListener(std::function<void(int col, int row)> listener) {
    listener_ = std::move(listener);
}

void InitScheduleGrid(GridStore& grid, int day_rows) {
    for (int col = 0; col < kColCount; ++col) {
        grid.SetCell(col, 0, Utf8ToCp1251(kHeaderTexts[static_cast<std::size_t>(col)]));
    }
    for (int row = 1; row <= day_rows; ++row)
        grid.SetCell(0, row, std::to_string(row));
}

}  // namespace ovistat::schedule
