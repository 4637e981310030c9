// The alarm page of the settings dialog (ui/kit/settings_dialog.h): limits, schedule tracking,
// timing. UI thread; made by the alarms each time the dialog opens, owned by the dialog.
#pragma once

#include <QDialog>
#include <QSettings>
#include <QString>
#include <array>
#include <functional>

#include "ui/kit/settings_dialog.h"
#include "watch/alarm_watch.h"

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;

namespace ovistat::ui {

// The alarm page of one incubator: low and high limits and the deadband per quantity, schedule
// tracking with its start date and bands, the hold time, no data and the device lost; a copy of
// what it shows to another incubator.
class AlarmSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    // `day_caption` tells the day and set points that a start date gives today. `incubator`
    // names whose settings these are (empty: the program's); `notice` is a line shown under
    // them (no audio device), empty for none.
    AlarmSettingsPage(QWidget* parent, char separator,
                      std::function<QString(const QDate& start)> day_caption,
                      const QString& incubator = {}, const QString& notice = {});

    // Writes what the page shows as `other`'s settings at once (the file is synced) and says so
    // on the page; false (and nothing written) when a field holds no number or `other` is this
    // incubator or empty.
    bool CopyTo(const QString& other);
    QLabel* CopyResult() const { return copy_result_; }

    void LoadFrom(QSettings& settings) override;
    void SaveTo(QSettings& settings) const override;
    QString Problem() const override;

    void Show(const watch::WatchSettings& settings);
    // The settings the controls hold; fields that hold no number count as empty.
    watch::WatchSettings Collected() const;

private:
    void UpdateDayCaption();
    void ChooseCopyTarget();

    char separator_;
    QString incubator_;
    QSettings* settings_ = nullptr;  // the dialog's, while it is open
    QLabel* copy_result_ = nullptr;
    std::array<QLineEdit*, watch::kQuantityCount> deadband_{};
    std::function<QString(const QDate&)> day_caption_;
    std::array<QLineEdit*, watch::kQuantityCount> low_{};
    std::array<QLineEdit*, watch::kQuantityCount> high_{};
    std::array<QCheckBox*, watch::kQuantityCount> follows_{};
    QGroupBox* track_ = nullptr;
    QDateEdit* start_date_ = nullptr;
    QLineEdit* temperature_band_ = nullptr;
    QSpinBox* humidity_band_ = nullptr;
    QLabel* day_ = nullptr;
    QSpinBox* hold_ = nullptr;
    QCheckBox* no_data_ = nullptr;
    QSpinBox* no_data_time_ = nullptr;
    QCheckBox* device_lost_ = nullptr;
};

}  // namespace ovistat::ui
