// What the hatchery view shows: one row per incubator heard from on the broker, sorted by name,
// with the state the manager can trust (online with its port open, online with no controller,
// offline, stale, unknown while the hatchery has no broker) and since when, its last values and
// when they came, its active alarms, its schedule and its last hour of values (at most one point
// a second); and the hatchery's own alarms for incubators offline, stale or without a controller
// for longer than the hold time. Fed with parsed messages and the clock by its owner's thread
// (the hatchery window's UI thread); not thread-safe. Bounded: at most `max_rows` rows (names
// beyond it are counted, not kept), and rows not heard from for `expire_after` go.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "publish/payloads.h"

namespace ovistat::publish {

struct HourPoint {
    WallClock::time_point at;
    std::array<std::optional<double>, 8> values{};  // readings 1..7
};

enum class IncubatorState {
    kUnknown,       // the hatchery has no broker, or nothing but alarms came yet
    kOnline,        // its program is on the broker with its serial port open
    kNoController,  // its program is on the broker with no serial port open
    kOffline,       // its last will, or its clean exit
    kStale,         // says it streams, but no live message came for `stale_after`
};

struct IncubatorRow {
    std::string name;
    bool status_known = false;
    bool online = false;
    bool streaming = false;
    std::string port;
    std::optional<LiveSample> last;
    WallClock::time_point last_at{};   // when `last` arrived here
    WallClock::time_point heard_at{};  // when anything of it arrived here
    WallClock::time_point streaming_since{};
    std::vector<AlarmNotice> active;
    std::optional<ScheduleSnapshot> schedule;
    std::deque<HourPoint> hour;
    IncubatorState state = IncubatorState::kUnknown;
    WallClock::time_point state_since{};
    // Since when it has been offline, stale or without a controller without a break (a program
    // killed goes stale, then offline: one stretch of trouble, one hold time).
    WallClock::time_point trouble_since{};
};

bool IsTrouble(IncubatorState state);

// One of the hatchery's own alarms, raised once the state has held for the hold time.
struct HatcheryAlarm {
    std::string name;
    IncubatorState state;         // kOffline, kStale or kNoController
    WallClock::time_point since;  // the start of the trouble
};

struct HatcheryLimits {
    std::chrono::seconds stale_after{30};
    std::chrono::seconds hold{60};
    std::chrono::hours expire_after{24 * 7};
    std::size_t max_rows = 1000;
};

class HatcheryModel {
public:
    static constexpr std::size_t kMaxRows = 1000;
    static constexpr std::chrono::hours kHistory{1};
    // Distinct names refused at the limit that are remembered, so the count is of incubators and
    // not of messages; past this the count goes on by messages.
    static constexpr std::size_t kRefusedMemory = 10000;

    explicit HatcheryModel(HatcheryLimits limits = {}) : limits_(limits) {}

    struct Change {
        int row = -1;  // the row the message went to; -1: ignored (rows full)
        bool inserted = false;
    };

    Change Apply(const IncubatorMessage& message, WallClock::time_point now);
    // Re-judges every row's state at `now` and drops the rows that expired; the indexes of the
    // rows whose state changed (after the drop) and the names of the dropped ones.
    struct Review {
        std::vector<int> changed;
        std::vector<std::string> expired;
    };
    Review Evaluate(WallClock::time_point now);
    // While false every row is unknown and raises nothing: the hatchery cannot tell.
    void SetBrokerConnected(bool connected, WallClock::time_point now);
    bool BrokerConnected() const { return broker_connected_; }
    // Offline, stale and no-controller rows whose state has held for the hold time at `now`.
    std::vector<HatcheryAlarm> Alarms(WallClock::time_point now) const;
    // Removes the row; false when there is none.
    bool Remove(std::string_view name);
    // Makes an empty row for `name` where it belongs (its index), or finds it; -1 when the rows
    // are full. The owner of a view announces the row before the messages that fill it.
    int Insert(std::string_view name, WallClock::time_point now);
    // Would a message of `name` get a row (it has one, or there is room)?
    bool Admits(std::string_view name) const;

    const std::vector<IncubatorRow>& Rows() const { return rows_; }
    int IndexOf(std::string_view name) const;  // -1 when absent
    // Where `name`'s row is, or where it would go in name order.
    int PlaceOf(std::string_view name) const;
    // Incubators refused because the rows were full.
    std::size_t Refused() const { return refused_count_; }
    const HatcheryLimits& Limits() const { return limits_; }
    void SetLimits(const HatcheryLimits& limits) { limits_ = limits; }

private:
    IncubatorState StateOf(const IncubatorRow& row, WallClock::time_point now) const;

    HatcheryLimits limits_;
    std::vector<IncubatorRow> rows_;
    bool broker_connected_ = true;
    WallClock::time_point broker_since_{};
    std::set<std::string, std::less<>> refused_;
    std::size_t refused_count_ = 0;
};

}  // namespace ovistat::publish
