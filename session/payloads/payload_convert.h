// What an incubator publishes, made from what its session has: a completed live message, the
// schedule grid as it stands, an alarm of the window's alarm rules. Plain functions without Qt,
// any thread (the window calls them on its UI thread).
#pragma once

#include <cstdint>

#include "link/engine_events.h"
#include "publish/payloads.h"
#include "schedule/grid_store.h"
#include "watch/alarm_watch.h"

namespace ovistat::session {

publish::LiveReadings LiveReadingsOf(const link::LiveMessage& message,
                                     publish::WallClock::time_point time);

// Day rows 1 to RowCount()-1 of the grid; a cell that is no number (empty included) has no value.
publish::ScheduleSnapshot ScheduleOf(const schedule::GridStore& grid,
                                     publish::ScheduleSource source,
                                     publish::WallClock::time_point time);

// The alarm's steady-clock instants become wall-clock ones as of the pair (`wall_now`,
// `steady_now_ms`) taken together.
publish::AlarmNotice NoticeOf(const watch::Alarm& alarm, char separator,
                              publish::WallClock::time_point wall_now, std::int64_t steady_now_ms);

}  // namespace ovistat::session
