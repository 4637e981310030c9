// The alarm settings as the settings file keeps them (group "alarms"): limits in hundredths or
// per cent, the start date as yyyy-MM-dd, times in seconds. What the file holds is checked on
// reading: a value that is no number or out of its range gives the default. UI thread.
#pragma once

#include <QDate>
#include <QSettings>

#include "watch/alarm_watch.h"

namespace ovistat::ui {

watch::WatchSettings LoadWatchSettings(QSettings& settings);
void SaveWatchSettings(QSettings& settings, const watch::WatchSettings& watch);

std::chrono::sys_days ToSysDays(const QDate& date);
QDate FromSysDays(std::chrono::sys_days days);

}  // namespace ovistat::ui
