// The hatchery view's table: one row per incubator of the hatchery model (name, online or not,
// the last values, how old they are, the active alarms), as a Qt item model for a QTableView.
// Owns the model; fed with parsed messages on the UI thread by the hatchery window.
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
                           QObject* parent = nullptr);

    void Apply(const std::vector<publish::IncubatorMessage>& messages);
    // Rewrites the age column (the window's one-second timer).
    void RefreshAges();
    const publish::HatcheryModel& Model() const { return model_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The value of reading 1..7 as the table writes it ("37,52", "55"), "—" when absent.
    QString ValueText(const publish::IncubatorRow& row, int reading) const;

private:
    publish::HatcheryModel model_;
    char separator_;
    std::function<QDateTime()> now_;
};

}  // namespace ovistat::ui
