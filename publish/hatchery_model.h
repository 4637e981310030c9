// What the hatchery view shows: one row per incubator heard from on the broker, sorted by name,
// with its online state, last values and when they came, its active alarms, its schedule and its
// last hour of values (at most one point a second). Fed with parsed messages by its owner's
// thread (the hatchery window's UI thread); not thread-safe. Bounded: at most kMaxRows rows, so
// names made up on the network cannot grow it without end.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "publish/payloads.h"

namespace ovistat::publish {

struct HourPoint {
    WallClock::time_point at;
    std::array<std::optional<double>, 8> values{};  // readings 1..7
};

struct IncubatorRow {
    std::string name;
    bool status_known = false;
    bool online = false;
    std::string port;
    std::optional<LiveSample> last;
    WallClock::time_point last_at{};  // when `last` arrived here
    std::vector<AlarmNotice> active;
    std::optional<ScheduleSnapshot> schedule;
    std::deque<HourPoint> hour;
};

class HatcheryModel {
public:
    static constexpr std::size_t kMaxRows = 1000;
    static constexpr std::chrono::hours kHistory{1};

    struct Change {
        int row = -1;  // the row the message went to; -1: ignored (rows full)
        bool inserted = false;
    };

    Change Apply(const IncubatorMessage& message, WallClock::time_point now);
    const std::vector<IncubatorRow>& Rows() const { return rows_; }
    int IndexOf(std::string_view name) const;  // -1 when absent
    // Where `name`'s row is, or where it would go in name order.
    int PlaceOf(std::string_view name) const;

private:
    std::vector<IncubatorRow> rows_;
};

}  // namespace ovistat::publish
