/*
 * Translates the alarm settings between a WatchSettings value and flat keys in a QSettings store.
 * Group picks the key prefix, Key adds the quantity and the field, and the small readers turn
 * stored text into checked values. LoadWatchSettings starts from the struct's own defaults and
 * replaces what it can read; SaveWatchSettings writes the same keys and syncs. The two must agree
 * on key names and units, so a change in one needs its twin in the other. The date and identity
 * helpers are shared with the callers.
 */
#include "ui/alarms/alarm_settings.h"

#include <QUrl>
#include <optional>

#include "watch/watch_texts.h"

namespace ovistat::ui {
namespace {

const QDate kEpoch(1970, 1, 1);

// Far beyond any reading, but small enough that band and set point never overflow together.
constexpr std::int32_t kLimitMagnitude = 10'000'000;
// 86,400 seconds, one day; the upper bound when the hold and no-data times are read.
constexpr int kLongestSeconds = 24 * 3600;

const QString kIncubators = QStringLiteral("incubators");

// A port's slashes would nest groups, so the name is kept percent-encoded.
QString Group(const QString& incubator) {
    // Both forms end in a slash, so callers append a key name directly.
    if (incubator.isEmpty()) return QStringLiteral("alarms/");
    // The port "/dev/ttyUSB0" gives "incubators/%2Fdev%2FttyUSB0/alarms/", a single level below
    // "incubators".
    return kIncubators + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(incubator)) +
           QStringLiteral("/alarms/");
}

QString Key(const QString& group, watch::Quantity quantity, const char* what) {
    // The group stays outside the arg() pattern on purpose: an encoded name may hold "%2F", whose
    // "%2" arg() would take for a place marker.
    return group +
           QStringLiteral("%1/%2").arg(
               QString::fromLatin1(watch::QuantityId(quantity).data(),
                                   static_cast<qsizetype>(watch::QuantityId(quantity).size())),
               QLatin1String(what));
}

// Expects a group without its closing slash. allKeys() also lists keys in nested groups, so one
// stored value at any depth is enough.
bool HasGroup(QSettings& settings, const QString& group) {
    settings.beginGroup(group);
    const bool any = !settings.allKeys().isEmpty();
    settings.endGroup();
    return any;
}

// Missing, malformed and out-of-range values all come back as nullopt. The number is parsed as
// 64-bit and compared with the range first, so the narrowing cast cannot overflow.
std::optional<std::int32_t> ReadInt(QSettings& settings, const QString& key, std::int32_t low,
                                    std::int32_t high) {
    const QVariant value = settings.value(key);
    if (!value.isValid()) return std::nullopt;
    bool ok = false;
    const qlonglong number = value.toString().trimmed().toLongLong(&ok);
    if (!ok || number < low || number > high) return std::nullopt;
    return static_cast<std::int32_t>(number);
}

// A missing key reads as empty text, matches neither word and gives the fallback.
bool ReadBool(QSettings& settings, const QString& key, bool fallback) {
    const QString text = settings.value(key).toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
    if (text == QLatin1String("false") || text == QLatin1String("0")) return false;
    return fallback;
}

void WriteOptional(QSettings& settings, const QString& key, std::optional<std::int32_t> value) {
    if (value) {
        settings.setValue(key, *value);
    } else {
        // An absent key is how "no limit" is stored; without the removal a limit the user cleared
        // would come back on the next load.
        settings.remove(key);
    }
}

}  // namespace

// Counts days from 1970-01-01, the zero of sys_days: 1970-01-02 becomes 1. FromSysDays reverses
// it.
std::chrono::sys_days ToSysDays(const QDate& date) {
    return std::chrono::sys_days{std::chrono::days{kEpoch.daysTo(date)}};
}

QDate FromSysDays(std::chrono::sys_days days) {
    return kEpoch.addDays(days.time_since_epoch().count());
}

QString IncubatorIdentity(const QString& published_name, const QString& port) {
    const QString name = published_name.trimmed();
    // Two blank names give an empty identity, which Group maps to the program-wide settings.
    return name.isEmpty() ? port.trimmed() : name;
}

QStringList IncubatorsWithAlarms(QSettings& settings) {
    settings.beginGroup(kIncubators);
    const QStringList encoded = settings.childGroups();
    // Closed before the loop, because HasGroup opens full paths from the root.
    settings.endGroup();
    QStringList names;
    for (const QString& name : encoded) {
        // Tests the name still encoded, as it stands in the key, and decodes it just for the list.
        if (HasGroup(settings, kIncubators + u'/' + name + QStringLiteral("/alarms")))
            names << QUrl::fromPercentEncoding(name.toLatin1());
    }
    names.sort();
    return names;
}

watch::WatchSettings LoadWatchSettings(QSettings& settings, const QString& incubator) {
    QString group = Group(incubator);
    // The choice is made for the whole group, never key by key: once an incubator has one key of
    // its own, its missing keys take the built-in defaults, not the program-wide values.
    // chopped(1) drops the closing slash.
    if (!incubator.isEmpty() && !HasGroup(settings, group.chopped(1))) group = Group({});
    watch::WatchSettings watch;
    for (int q = 0; q < watch::kQuantityCount; ++q) {
        const auto quantity = static_cast<watch::Quantity>(q);
        auto& limit = watch.limits[static_cast<std::size_t>(q)];
        limit.low =
            ReadInt(settings, Key(group, quantity, "low"), -kLimitMagnitude, kLimitMagnitude);
        limit.high =
            ReadInt(settings, Key(group, quantity, "high"), -kLimitMagnitude, kLimitMagnitude);
        auto& deadband = watch.deadband[static_cast<std::size_t>(q)];
        // value_or falls back to the value the struct already holds, so the defaults live in
        // WatchSettings alone.
        deadband = ReadInt(settings, Key(group, quantity, "deadband"), 0, kLimitMagnitude)
                       .value_or(deadband);
        auto& follows = watch.follows_schedule[static_cast<std::size_t>(q)];
        follows = ReadBool(settings, Key(group, quantity, "follows_schedule"), follows);
    }
    watch.track_schedule = ReadBool(settings, group + QLatin1String("track_schedule"), false);
    const QDate start = QDate::fromString(
        settings.value(group + QLatin1String("start_date")).toString(), Qt::ISODate);
    // Without a readable date the schedule starts on the day of loading.
    watch.start_date = ToSysDays(start.isValid() ? start : QDate::currentDate());
    watch.temperature_band = ReadInt(settings, group + QLatin1String("temperature_band"), 0, 10'000)
                                 .value_or(watch.temperature_band);
    watch.humidity_band = ReadInt(settings, group + QLatin1String("humidity_band"), 0, 100)
                              .value_or(watch.humidity_band);
    // Stored in seconds, held in milliseconds: 90 becomes 90,000. Zero is accepted here, while the
    // no-data time below starts at 1.
    watch.hold_ms =
        std::int64_t{1000} * ReadInt(settings, group + QLatin1String("hold_s"), 0, kLongestSeconds)
                                 .value_or(static_cast<int>(watch.hold_ms / 1000));
    watch.no_data_alarm = ReadBool(settings, group + QLatin1String("no_data"), watch.no_data_alarm);
    watch.no_data_ms = std::int64_t{1000} *
                       ReadInt(settings, group + QLatin1String("no_data_s"), 1, kLongestSeconds)
                           .value_or(static_cast<int>(watch.no_data_ms / 1000));
    watch.device_lost_alarm =
        ReadBool(settings, group + QLatin1String("device_lost"), watch.device_lost_alarm);
    return watch;
}

void SaveWatchSettings(QSettings& settings, const watch::WatchSettings& watch,
                       const QString& incubator) {
    // Writes to the incubator's own group even when its values were loaded from the program-wide
    // one, so the first save separates the two.
    const QString group = Group(incubator);
    for (int q = 0; q < watch::kQuantityCount; ++q) {
        const auto quantity = static_cast<watch::Quantity>(q);
        const auto& limit = watch.limits[static_cast<std::size_t>(q)];
        WriteOptional(settings, Key(group, quantity, "low"), limit.low);
        WriteOptional(settings, Key(group, quantity, "high"), limit.high);
        settings.setValue(Key(group, quantity, "deadband"),
                          watch.deadband[static_cast<std::size_t>(q)]);
        settings.setValue(Key(group, quantity, "follows_schedule"),
                          watch.follows_schedule[static_cast<std::size_t>(q)]);
    }
    settings.setValue(group + QLatin1String("track_schedule"), watch.track_schedule);
    settings.setValue(group + QLatin1String("start_date"),
                      FromSysDays(watch.start_date).toString(Qt::ISODate));
    settings.setValue(group + QLatin1String("temperature_band"), watch.temperature_band);
    settings.setValue(group + QLatin1String("humidity_band"), watch.humidity_band);
    // Integer division drops a part of a second: 1500 ms is stored as 1.
    settings.setValue(group + QLatin1String("hold_s"), static_cast<int>(watch.hold_ms / 1000));
    settings.setValue(group + QLatin1String("no_data"), watch.no_data_alarm);
    settings.setValue(group + QLatin1String("no_data_s"),
                      static_cast<int>(watch.no_data_ms / 1000));
    settings.setValue(group + QLatin1String("device_lost"), watch.device_lost_alarm);
    // Writes the file now instead of leaving it to a later pass of the event loop.
    settings.sync();
}

}  // namespace ovistat::ui
