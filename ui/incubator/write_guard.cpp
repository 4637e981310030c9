/*
 * Decides whether a schedule write may go ahead and tracks how the table differs from its last
 * settled copy. TableState keeps a flat snapshot of the cell texts and compares it with a fresh
 * one taken from the grid. ConfirmWrite asks up to two questions in turn, about a table of unknown
 * origin and about odd cells, and a No to either stops the write. The functions at the end word
 * day counts and day lists for the operator.
 */
#include "ui/incubator/write_guard.h"

#include <QMessageBox>
#include <QStringList>

#include "schedule/write_check.h"
#include "ui/kit/cp1251_text.h"
#include "ui/kit/ui_texts.h"

namespace ovistat::ui {
namespace {

// Enough to show what kind of texts they are without a box taller than the screen.
constexpr int kListedCells = 12;

// Cells go in row by row, so (col, row) lands at row * ColCount() + col, the index ChangedCells()
// uses. With 7 columns, column 2 of row 3 is at 23.
std::vector<std::string> VisibleCells(const schedule::GridStore& grid) {
    std::vector<std::string> cells;
    cells.reserve(static_cast<std::size_t>(grid.RowCount() * grid.ColCount()));
    for (int row = 0; row < grid.RowCount(); ++row) {
        for (int col = 0; col < grid.ColCount(); ++col)
            cells.push_back(grid.Cell(col, row));
    }
    return cells;
}

}  // namespace

bool MessageBoxQuestions::Ask(const QString& text) {
    QMessageBox box(QMessageBox::Question, FromUtf8(texts::kApplicationTitle), text,
                    QMessageBox::Yes | QMessageBox::No, parent_);
    box.setObjectName("WriteQuestion");
    box.setDefaultButton(QMessageBox::No);
    // Esc or closing the box counts as No, so only a pressed Yes makes Ask() return true.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// Leaves known_ alone: the table can be compared from now on, yet ConfirmWrite still asks about
// it.
void TableState::StartedWith(const schedule::GridStore& grid) {
    settled_ = VisibleCells(grid);
}

void TableState::Settled(const schedule::GridStore& grid) {
    settled_ = VisibleCells(grid);
    known_ = true;
}

bool TableState::Modified(const schedule::GridStore& grid) const {
    if (settled_.empty()) return false;
    return VisibleCells(grid) != settled_;
}

std::vector<TableState::ChangedCell> TableState::ChangedCells(
    const schedule::GridStore& grid) const {
    std::vector<ChangedCell> changed;
    const std::vector<std::string> now = VisibleCells(grid);
    // With another number of cells the indexes no longer name the same cells, so no change is
    // listed.
    if (settled_.size() != now.size()) return changed;
    // Row 0 and column 0 are left out here, while Modified() compares them too.
    for (int row = 1; row < grid.RowCount(); ++row) {
        for (int col = 1; col < grid.ColCount(); ++col) {
            const auto at = static_cast<std::size_t>(row * grid.ColCount() + col);
            if (now[at] != settled_[at]) changed.push_back({col, row, now[at]});
        }
    }
    return changed;
}

bool ConfirmWrite(const schedule::GridStore& grid, int day_rows, const TableState& state,
                  Questions& questions) {
    if (!state.Known() && !questions.Ask(FromUtf8(texts::kAskStartupTable))) return false;
    const std::vector<schedule::CellRef> odd = schedule::OddCells(grid, day_rows);
    if (odd.empty()) return true;
    QStringList lines;
    for (std::size_t i = 0; i < odd.size() && i < kListedCells; ++i) {
        const schedule::CellRef& cell = odd[i];
        // One arg() for all three: a cell's own "%2" must stay text.
        lines << FromUtf8(texts::kOddCell)
                     .arg(QString::number(cell.row), FromCp1251(grid.Cell(cell.col, 0)).trimmed(),
                          FromCp1251(grid.Cell(cell.col, cell.row)));
    }
    // With 15 odd cells, 12 are listed and this line counts the other 3.
    if (odd.size() > kListedCells)
        lines << FromUtf8(texts::kOddCellsMore).arg(odd.size() - kListedCells);
    return questions.Ask(FromUtf8(texts::kAskOddCells).arg(lines.join(u'\n')));
}

QString DaysText(int count) {
    const int last_two = count % 100;
    const int last = count % 10;
    std::string_view word = texts::kDayMany;
    // 11 to 14 keep kDayMany whatever their last digit: 12 and 112 stay with it, while 21 takes
    // kDayOne and 22 kDayFew.
    if (last_two < 11 || last_two > 14) {
        if (last == 1) word = texts::kDayOne;
        if (last >= 2 && last <= 4) word = texts::kDayFew;
    }
    return QString::number(count) + u' ' + FromUtf8(word);
}

QString DayList(const std::vector<int>& days) {
    // Runs of three or more as "first–last", so thirty changed days still fit the status bar.
    QStringList parts;
    for (std::size_t i = 0; i < days.size();) {
        std::size_t last = i;
        // Runs are found only in ascending days: 3, 4, 5, 9, 10 gives "3–5, 9, 10", since 9 and 10
        // are too short a run.
        while (last + 1 < days.size() && days[last + 1] == days[last] + 1)
            ++last;
        if (last - i >= 2) {
            parts << QString::number(days[i]) + u'–' + QString::number(days[last]);
            i = last + 1;
        } else {
            parts << QString::number(days[i]);
            ++i;
        }
    }
    return parts.join(QStringLiteral(", "));
}

}  // namespace ovistat::ui
