/*
 * Copies session data into self-contained publishing values, turning scaled integers into plain
 * numbers on the way. The three conversions are independent and keep no state; times come from the
 * caller, since no clock is read here.
 */
#include "session/payloads/payload_convert.h"

#include <chrono>

#include "watch/watch_texts.h"

namespace ovistat::session {

publish::LiveReadings LiveReadingsOf(const link::LiveMessage& message,
                                     publish::WallClock::time_point time) {
    publish::LiveReadings live;
    live.readings =
        message.readings == readings::kCount ? readings::kCount : readings::kCompactCount;
    // Stale readings are copied below with their old raw values, so this mask must travel with
    // them.
    live.stale = message.stale;
    for (int reading = 1; reading <= readings::kCount; ++reading)
        if (message.Has(reading))
            live.raw[static_cast<std::size_t>(reading)] = message.raw[reading];
    live.time = time;
    return live;
}

publish::ScheduleSnapshot ScheduleOf(const schedule::GridStore& grid,
                                     publish::ScheduleSource source,
                                     publish::WallClock::time_point time) {
    publish::ScheduleSnapshot snapshot;
    snapshot.source = source;
    snapshot.time = time;
    for (int row = 1; row < grid.RowCount(); ++row) {
        publish::ScheduleDay day;
        day.day = row;
        for (int field = 0; field < 6; ++field) {
            // Fields count from 0 but grid columns from 1: field 0 reads column 1, and a parsed
            // 3770 becomes 37.7.
            if (const auto hundredths = watch::ParseHundredths(grid.Cell(field + 1, row)))
                day.fields[static_cast<std::size_t>(field)] = *hundredths / 100.0;
        }
        snapshot.days.push_back(day);
    }
    return snapshot;
}

publish::AlarmNotice NoticeOf(const watch::Alarm& alarm, char separator,
                              publish::WallClock::time_point wall_now, std::int64_t steady_now_ms) {
    publish::AlarmNotice notice;
    notice.kind = std::string(watch::KindId(alarm.key.kind));
    const bool limit = watch::IsLimitKind(alarm.key.kind);
    // For other kinds these fields keep the notice's defaults.
    if (limit) {
        notice.quantity = std::string(watch::QuantityId(alarm.key.quantity));
        // Temperatures are held in hundredths, so 3770 gives 37.7; other quantities pass unscaled.
        const double scale = watch::IsTemperature(alarm.key.quantity) ? 100.0 : 1.0;
        notice.value = alarm.value / scale;
        notice.bound = alarm.bound / scale;
        if (alarm.set_point) notice.set_point = *alarm.set_point / scale;
        notice.day = alarm.day;
    }
    notice.text = watch::AlarmDescription(alarm, separator);
    // The alarm's steady-clock age is taken off the wall time: raised at 60000, now 90000, gives
    // wall_now less 30 seconds.
    notice.since = wall_now - std::chrono::milliseconds(steady_now_ms - alarm.since_ms);
    notice.acknowledged = alarm.acknowledged;
    return notice;
}

}  // namespace ovistat::session
