/*
 * Converts the watch settings to and from keys under "alarms/". Loading starts from a default
 * WatchSettings and replaces a value only when the stored one passes ReadInt or ReadBool, so a
 * damaged entry costs just that entry. Saving writes the same keys in the same units, and both
 * sides must change together. A limit that isn't set is stored as a missing key.
 */
#include "ui/alarm_settings.h"

#include <optional>

#include "watch/watch_texts.h"

namespace ovistat::ui {
namespace {

const QDate kEpoch(1970, 1, 1);

// Far beyond any reading, but small enough that band and set point never overflow together.
constexpr std::int32_t kLimitMagnitude = 10'000'000;
constexpr int kLongestSeconds = 24 * 3600;

// Gives for example "alarms/<id>/low". The length goes along with the pointer because the id
// needn't end in a zero byte, and both places are filled in one call, so a percent sign in the id
// can't be taken for a place marker.
QString Key(watch::Quantity quantity, const char* what) {
    return QStringLiteral("alarms/%1/%2")
        .arg(QString::fromLatin1(watch::QuantityId(quantity).data(),
                                 static_cast<qsizetype>(watch::QuantityId(quantity).size())),
             QLatin1String(what));
}

// Missing, unreadable and out of range all give nullopt, and the caller picks the fallback. The
// number is parsed in 64 bits, so 3000000000 fails the range check instead of wrapping into it.
std::optional<std::int32_t> ReadInt(QSettings& settings, const QString& key, std::int32_t low,
                                    std::int32_t high) {
    const QVariant value = settings.value(key);
    if (!value.isValid()) return std::nullopt;
    bool ok = false;
    const qlonglong number = value.toString().trimmed().toLongLong(&ok);
    if (!ok || number < low || number > high) return std::nullopt;
    return static_cast<std::int32_t>(number);
}

// A missing key reads as an empty text, matches neither word and so gives the fallback.
bool ReadBool(QSettings& settings, const QString& key, bool fallback) {
    const QString text = settings.value(key).toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
    if (text == QLatin1String("false") || text == QLatin1String("0")) return false;
    return fallback;
}

// Removing the key is what stores "no limit"; leaving it would bring the old limit back at the
// next load.
void WriteOptional(QSettings& settings, const QString& key, std::optional<std::int32_t> value) {
    if (value) {
        settings.setValue(key, *value);
    } else {
        settings.remove(key);
    }
}

}  // namespace

// Counts days from 1970-01-01, the zero of sys_days: 1970-01-05 gives 4. FromSysDays is the exact
// reverse.
std::chrono::sys_days ToSysDays(const QDate& date) {
    return std::chrono::sys_days{std::chrono::days{kEpoch.daysTo(date)}};
}

QDate FromSysDays(std::chrono::sys_days days) {
    return kEpoch.addDays(days.time_since_epoch().count());
}

watch::WatchSettings LoadWatchSettings(QSettings& settings) {
    watch::WatchSettings watch;
    for (int q = 0; q < watch::kQuantityCount; ++q) {
        const auto quantity = static_cast<watch::Quantity>(q);
        auto& limit = watch.limits[static_cast<std::size_t>(q)];
        // No fallback here: an empty optional is itself a valid setting, meaning no limit on that
        // side.
        limit.low = ReadInt(settings, Key(quantity, "low"), -kLimitMagnitude, kLimitMagnitude);
        limit.high = ReadInt(settings, Key(quantity, "high"), -kLimitMagnitude, kLimitMagnitude);
        auto& follows = watch.follows_schedule[static_cast<std::size_t>(q)];
        // The reference still holds the default when it is passed as the fallback, and is then
        // overwritten with the result.
        follows = ReadBool(settings, Key(quantity, "follows_schedule"), follows);
    }
    watch.track_schedule = ReadBool(settings, "alarms/track_schedule", false);
    const QDate start =
        QDate::fromString(settings.value("alarms/start_date").toString(), Qt::ISODate);
    // Without a readable date the start is the day of loading, so it moves along until a date is
    // saved.
    watch.start_date = ToSysDays(start.isValid() ? start : QDate::currentDate());
    watch.temperature_band =
        ReadInt(settings, "alarms/temperature_band", 0, 10'000).value_or(watch.temperature_band);
    watch.humidity_band =
        ReadInt(settings, "alarms/humidity_band", 0, 100).value_or(watch.humidity_band);
    // The file holds seconds and the watch milliseconds: 30 becomes 30000. Zero is allowed here,
    // while the silence time below needs at least 1.
    watch.hold_ms = std::int64_t{1000} * ReadInt(settings, "alarms/hold_s", 0, kLongestSeconds)
                                             .value_or(static_cast<int>(watch.hold_ms / 1000));
    watch.no_data_alarm = ReadBool(settings, "alarms/no_data", watch.no_data_alarm);
    watch.no_data_ms =
        std::int64_t{1000} * ReadInt(settings, "alarms/no_data_s", 1, kLongestSeconds)
                                 .value_or(static_cast<int>(watch.no_data_ms / 1000));
    watch.device_lost_alarm = ReadBool(settings, "alarms/device_lost", watch.device_lost_alarm);
    return watch;
}

void SaveWatchSettings(QSettings& settings, const watch::WatchSettings& watch) {
    for (int q = 0; q < watch::kQuantityCount; ++q) {
        const auto quantity = static_cast<watch::Quantity>(q);
        const auto& limit = watch.limits[static_cast<std::size_t>(q)];
        WriteOptional(settings, Key(quantity, "low"), limit.low);
        WriteOptional(settings, Key(quantity, "high"), limit.high);
        settings.setValue(Key(quantity, "follows_schedule"),
                          watch.follows_schedule[static_cast<std::size_t>(q)]);
    }
    settings.setValue("alarms/track_schedule", watch.track_schedule);
    settings.setValue("alarms/start_date", FromSysDays(watch.start_date).toString(Qt::ISODate));
    settings.setValue("alarms/temperature_band", watch.temperature_band);
    settings.setValue("alarms/humidity_band", watch.humidity_band);
    // Whole seconds only: 1500 ms is stored as 1 and comes back as 1000.
    settings.setValue("alarms/hold_s", static_cast<int>(watch.hold_ms / 1000));
    settings.setValue("alarms/no_data", watch.no_data_alarm);
    settings.setValue("alarms/no_data_s", static_cast<int>(watch.no_data_ms / 1000));
    settings.setValue("alarms/device_lost", watch.device_lost_alarm);
    // Writes the file now; otherwise QSettings would do it at some later moment, and a crash
    // before that would lose the change.
    settings.sync();
}

}  // namespace ovistat::ui
