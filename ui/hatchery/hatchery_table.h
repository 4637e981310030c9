// The hatchery view's table: one row per incubator of the hatchery model (name, its state and
// since when, the last values, how old they are, the active alarms), as a Qt item model for a
// QTableView. Every text from the network is shown as plain text (cells, and tooltips escaped);
// a value outside its plausible range reads as out of range, and values that are no longer
// live (the incubator offline, stale, without a controller or unknown) are greyed with their
// age. Owns the model; fed with parsed messages and the clock on the UI thread by the hatchery
// window, one dataChanged per batch of messages.
#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <functional>
#include <vector>

#include "publish/hatchery_model.h"

namespace ovistat::ui {

class HatcheryTable : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        kName,
        kState,
        kT1,
        kT2,
        kAverageT1T2,
        kT3,
        kT4,
        kAverageT3T4,
        kHumidity,
        kAge,
        kAlarms,
        kColumnCount
    };

    // `now` is the wall clock (tests hand in their own).
    explicit HatcheryTable(char separator, std::function<QDateTime()> now = {},
                           QObject* parent = nullptr, publish::HatcheryLimits limits = {});

    // Applies a batch of messages (new rows inserted where they belong), then re-judges the
    // states at the clock's time and drops expired rows. What changed (the rows the messages
    // touched, every row's state and age) is announced with one dataChanged. True when an alarm
    // list or a state changed, or a row expired.
    bool Update(const std::vector<publish::IncubatorMessage>& messages);
    void SetBrokerConnected(bool connected);
    // Removes row `row` (a dead incubator the manager no longer wants to see).
    void RemoveRow(int row);
    void SetLimits(const publish::HatcheryLimits& limits) { model_.SetLimits(limits); }
    const publish::HatcheryModel& Model() const { return model_; }
    publish::WallClock::time_point Now() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The value of reading 1..7 as the table writes it ("37,52", "55"), "—" when absent, the
    // out-of-range text when implausible.
    QString ValueText(const publish::IncubatorRow& row, int reading) const;
    // The state as the table writes it.
    static QString StateText(publish::IncubatorState state);
    // How many dataChanged signals the table has sent (the benchmark and tests count them).
    int ChangesAnnounced() const { return changes_announced_; }

private:
    void Announce(int first_row, int last_row, int first_column, int last_column);

    publish::HatcheryModel model_;
    char separator_;
    std::function<QDateTime()> now_;
    int changes_announced_ = 0;
};

}  // namespace ovistat::ui
