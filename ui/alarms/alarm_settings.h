// The alarm settings as the settings file keeps them, one group per incubator
// ("incubators/<incubator>/alarms", the incubator being its published name or its port):
// limits in hundredths or per cent, the start date as yyyy-MM-dd, times in seconds. An incubator
// without a group of its own starts from the program-wide group "alarms" that earlier versions
// kept. What the file holds is checked on reading: a value that is no number or out of its range
// gives the default. UI thread.
#pragma once

#include <QDate>
#include <QSettings>
#include <QStringList>

#include "watch/alarm_watch.h"

namespace ovistat::ui {

// `incubator` empty: the program-wide group.
watch::WatchSettings LoadWatchSettings(QSettings& settings, const QString& incubator = {});
void SaveWatchSettings(QSettings& settings, const watch::WatchSettings& watch,
                       const QString& incubator = {});
// The incubators that have alarm settings of their own, as they were named.
QStringList IncubatorsWithAlarms(QSettings& settings);
// What names an incubator's settings: its published name when it has one, else its port.
QString IncubatorIdentity(const QString& published_name, const QString& port);

std::chrono::sys_days ToSysDays(const QDate& date);
QDate FromSysDays(std::chrono::sys_days days);

}  // namespace ovistat::ui
