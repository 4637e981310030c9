/*
 * Keeps one row per incubator, sorted by name, and works out each row's state from its messages,
 * the broker connection and the time. StateOf computes a state without storing it; Apply, on a
 * message, and Evaluate, on the passing of time, store it through Enter. Alarms reads the stored
 * states, so silence or a lost broker shows there only once Evaluate has run. Row numbers are
 * positions in the sorted table and shift when rows are inserted or removed.
 */
#include "publish/hatchery_model.h"

#include <algorithm>

namespace ovistat::publish {

namespace {

// Gives the row of that name or, if there is none, the place where it belongs. Callers must
// compare the name themselves, and insert only there, or the binary search breaks.
template <typename Rows>
auto ByName(Rows& rows, std::string_view name) {
    return std::lower_bound(rows.begin(), rows.end(), name,
                            [](const IncubatorRow& row, std::string_view key) {
                                return std::string_view(row.name) < key;
                            });
}

void AddToHour(IncubatorRow& row, const LiveSample& live, WallClock::time_point now) {
    using std::chrono::seconds;
    HourPoint point{now, {}};
    std::copy_n(live.values.begin(), point.values.size(), point.values.begin());
    // One point a second is plenty for an hour's curve and keeps a hundred incubators small.
    if (!row.hour.empty() &&
        std::chrono::floor<seconds>(row.hour.back().at) == std::chrono::floor<seconds>(now)) {
        row.hour.back() = point;
    } else {
        row.hour.push_back(point);
    }
    while (!row.hour.empty() && row.hour.front().at < now - HatcheryModel::kHistory)
        row.hour.pop_front();
}

void Enter(IncubatorRow& row, IncubatorState state, WallClock::time_point since) {
    // Moving from one trouble to another, such as stale to offline, keeps the first start, so the
    // hold time in Alarms is not begun again.
    if (IsTrouble(state) && !IsTrouble(row.state)) row.trouble_since = since;
    row.state = state;
    row.state_since = since;
}

}  // namespace

// kUnknown is not trouble: losing our own broker connection raises no alarm for the incubators
// behind it.
bool IsTrouble(IncubatorState state) {
    return state == IncubatorState::kOffline || state == IncubatorState::kStale ||
           state == IncubatorState::kNoController;
}

int HatcheryModel::PlaceOf(std::string_view name) const {
    return static_cast<int>(ByName(rows_, name) - rows_.begin());
}

int HatcheryModel::IndexOf(std::string_view name) const {
    const auto it = ByName(rows_, name);
    return it != rows_.end() && it->name == name ? static_cast<int>(it - rows_.begin()) : -1;
}

bool HatcheryModel::Admits(std::string_view name) const {
    // A full table still admits names it already holds, so their updates go on.
    return rows_.size() < std::min(limits_.max_rows, kMaxRows) || IndexOf(name) >= 0;
}

IncubatorState HatcheryModel::StateOf(const IncubatorRow& row, WallClock::time_point now) const {
    if (!broker_connected_) return IncubatorState::kUnknown;
    // Before the first status message a reading alone counts as online, and such a row cannot go
    // stale, as the streaming check is not reached.
    if (!row.status_known) return row.last ? IncubatorState::kOnline : IncubatorState::kUnknown;
    if (!row.online) return IncubatorState::kOffline;
    if (row.port.empty()) return IncubatorState::kNoController;
    if (row.streaming) {
        // Counted from the newest of: its last reading, its word that it streams, our own
        // connection (what came while we were away is not its silence).
        const auto since = std::max({row.last_at, row.streaming_since, broker_since_});
        if (now - since > limits_.stale_after) return IncubatorState::kStale;
    }
    return IncubatorState::kOnline;
}

// Returns the existing row untouched, or -1 when the table is full. A new row counts as heard now,
// so its expiry runs from here.
int HatcheryModel::Insert(std::string_view name, WallClock::time_point now) {
    auto it = ByName(rows_, name);
    if (it != rows_.end() && it->name == name) return static_cast<int>(it - rows_.begin());
    if (!Admits(name)) return -1;
    it = rows_.insert(it, IncubatorRow{});
    it->name = std::string(name);
    it->state_since = now;
    it->heard_at = now;
    return static_cast<int>(it - rows_.begin());
}

HatcheryModel::Change HatcheryModel::Apply(const IncubatorMessage& message,
                                           WallClock::time_point now) {
    Change change;
    auto it = ByName(rows_, message.name);
    if (it == rows_.end() || it->name != message.name) {
        if (!Admits(message.name)) {
            // Refused names are counted once each while the set has room. When it is full, a name
            // outside it counts again with every message, which bounds the memory but makes the
            // count one of messages too.
            if (refused_.size() < kRefusedMemory) {
                if (refused_.insert(message.name).second) ++refused_count_;
            } else if (!refused_.contains(message.name)) {
                ++refused_count_;
            }
            return change;
        }
        it = rows_.insert(it, IncubatorRow{});
        it->name = message.name;
        it->state_since = now;
        change.inserted = true;
    }
    change.row = static_cast<int>(it - rows_.begin());
    IncubatorRow& row = *it;
    row.heard_at = now;
    switch (message.topic) {
        case Topic::kStatus:
            // Must run before the fields below are overwritten: it compares with the old status. A
            // repeated "streaming" status keeps the old start, so it cannot put off staleness; a
            // start or a return from offline sets a new one.
            if (message.streaming && !(row.streaming && row.online)) row.streaming_since = now;
            row.status_known = true;
            row.online = message.online;
            row.port = message.port;
            row.streaming = message.streaming;
            break;
        case Topic::kLive:
            row.last = message.live;
            row.last_at = now;
            AddToHour(row, message.live, now);
            break;
        case Topic::kAlarm:
            row.active = message.active;
            break;
        case Topic::kSchedule:
            row.schedule = message.schedule;
            break;
    }
    // Comes after the fields are updated, so a reading brings a stale row back online at once.
    const IncubatorState state = StateOf(row, now);
    if (state != row.state) Enter(row, state, now);
    return change;
}

HatcheryModel::Review HatcheryModel::Evaluate(WallClock::time_point now) {
    Review review;
    // Expired rows go first, so the positions in `changed` fit the table as it is left; the
    // expired are reported by name because their positions are gone.
    std::erase_if(rows_, [&](const IncubatorRow& row) {
        if (now - row.heard_at <= limits_.expire_after) return false;
        review.expired.push_back(row.name);
        return true;
    });
    for (std::size_t k = 0; k < rows_.size(); ++k) {
        IncubatorRow& row = rows_[k];
        const IncubatorState state = StateOf(row, now);
        if (state == row.state) continue;
        // A stale row went stale when its readings were due, not when we noticed.
        Enter(
            row, state,
            state == IncubatorState::kStale
                ? std::max({row.last_at, row.streaming_since, broker_since_}) + limits_.stale_after
                : now);
        review.changed.push_back(static_cast<int>(k));
    }
    return review;
}

void HatcheryModel::SetBrokerConnected(bool connected, WallClock::time_point now) {
    // A repeated report must not move broker_since_, which would restart every row's staleness
    // count. The rows keep their stored states until the next Apply or Evaluate.
    if (connected == broker_connected_) return;
    broker_connected_ = connected;
    broker_since_ = now;
}

std::vector<HatcheryAlarm> HatcheryModel::Alarms(WallClock::time_point now) const {
    std::vector<HatcheryAlarm> alarms;
    for (const IncubatorRow& row : rows_) {
        // Trouble shorter than the hold time is left out; one that has lasted exactly that long is
        // listed.
        if (IsTrouble(row.state) && now - row.trouble_since >= limits_.hold)
            alarms.push_back({row.name, row.state, row.trouble_since});
    }
    return alarms;
}

bool HatcheryModel::Remove(std::string_view name) {
    const int at = IndexOf(name);
    if (at < 0) return false;
    rows_.erase(rows_.begin() + at);
    return true;
}

}  // namespace ovistat::publish
