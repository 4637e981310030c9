// What stands between "Записати" and the controller: the table's state against what was last
// read, written, loaded or saved (whether it is modified, whether it came from anywhere), and
// the questions asked before a write that would wipe the controller or send cells the codes
// would silently turn into 0. Owned by the window, UI thread.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "schedule/grid_store.h"

class QWidget;

namespace ovistat::ui {

// A Yes/No question whose default is No; tests answer it themselves.
class Questions {
public:
    virtual ~Questions() = default;
    // True for Yes.
    virtual bool Ask(const QString& text) = 0;
};

class MessageBoxQuestions : public Questions {
public:
    explicit MessageBoxQuestions(QWidget* parent) : parent_(parent) {}
    bool Ask(const QString& text) override;

private:
    QWidget* parent_;
};

// The table as last read, written, loaded or saved, and whether it has been any of these or
// edited since start (a start-up table is empty: writing it wipes the controller).
class TableState {
public:
    // The table as the program starts with it; not yet known.
    void StartedWith(const schedule::GridStore& grid);
    // The table is now what the controller or a file holds.
    void Settled(const schedule::GridStore& grid);
    void Edited() { known_ = true; }
    bool Known() const { return known_; }
    // Any visible cell differs from what was settled (at start: from the start-up table).
    bool Modified(const schedule::GridStore& grid) const;
    // The day cells (columns 1 to 6 of rows 1 on) that differ from what was settled, with the
    // text each holds now.
    struct ChangedCell {
        int col;
        int row;
        std::string text;
    };
    std::vector<ChangedCell> ChangedCells(const schedule::GridStore& grid) const;

private:
    std::vector<std::string> settled_;
    bool known_ = false;
};

// Asks what the write needs asked; true when it may go ahead. `day_rows` are the grid's days.
bool ConfirmWrite(const schedule::GridStore& grid, int day_rows, const TableState& state,
                  Questions& questions);

// "1 день", "3 дні", "30 днів".
QString DaysText(int count);
// "3, 17, 20"; a run of three or more days as "1–30".
QString DayList(const std::vector<int>& days);

}  // namespace ovistat::ui
