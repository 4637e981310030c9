// The program's settings file: one INI file per program in the user's configuration folder
// ($XDG_CONFIG_HOME/ovistat/<program>.ini), readable by the user alone because it may hold a
// password. Groups: "alarms" (the alarm page), "publish" (the publishing page). UI thread.
#pragma once

#include <QSettings>
#include <QString>
#include <memory>

namespace ovistat::ui {

// Opens the settings of `program`; reading creates nothing.
std::unique_ptr<QSettings> OpenAppSettings(const QString& program);

// Before the first write: makes the file (mode 0600, in a folder of mode 0700) so that it never
// exists with wider rights, and narrows the rights of one that does.
void ProtectSettingsFile(const QSettings& settings);

}  // namespace ovistat::ui
