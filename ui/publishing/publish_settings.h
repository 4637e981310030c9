// The broker settings as the program keeps them (group "publish" of its settings file, which is
// readable by the operator alone since it holds the password) and the form that edits them: on
// or off, host, port, TLS with its authority file, user name, password, the incubator's name.
// The password goes into the file and to the client library only: the form never shows it,
// an empty password field keeps the stored one. UI thread.
#pragma once

#include <QSettings>
#include <optional>

#include "publish/broker_settings.h"
#include "publish/command_line.h"
#include "ui/kit/settings_dialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace ovistat::ui {

// The saved settings; nullopt while publishing is off. A missing name is the computer's.
std::optional<publish::BrokerSettings> LoadBrokerSettings(QSettings& settings);
// What the subscriber of the hatchery view uses: the same group, whether on or off.
publish::BrokerSettings LoadBrokerConnection(QSettings& settings);
// The incubator's name as the operator saved it; empty when none was (the computer's name then
// stands in when publishing, but it names no incubator of its own).
QString SavedIncubatorName(QSettings& settings);

// The "Публікація" page of the settings dialog.
class BrokerSettingsForm : public SettingsPage {
    Q_OBJECT
public:
    // `run`: what the command line gave for this run, shown above the saved settings.
    explicit BrokerSettingsForm(QWidget* parent = nullptr,
                                const publish::BrokerArguments& run = {});
    void LoadFrom(QSettings& settings) override;
    // Writes the controls; the password only when one was typed.
    void SaveTo(QSettings& settings) const override;
    QString Problem() const override;

private:
    QCheckBox* enabled_;
    QLineEdit* host_;
    QSpinBox* port_;
    QCheckBox* tls_;
    QLineEdit* ca_file_;
    QLineEdit* user_;
    QLineEdit* password_;
    QLineEdit* name_;
    QLabel* run_ = nullptr;
};

}  // namespace ovistat::ui
