#include "publish/hatchery_model.h"

#include <algorithm>

namespace ovistat::publish {

namespace {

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

}  // namespace

int HatcheryModel::PlaceOf(std::string_view name) const {
    return static_cast<int>(ByName(rows_, name) - rows_.begin());
}

int HatcheryModel::IndexOf(std::string_view name) const {
    const auto it = ByName(rows_, name);
    return it != rows_.end() && it->name == name ? static_cast<int>(it - rows_.begin()) : -1;
}

HatcheryModel::Change HatcheryModel::Apply(const IncubatorMessage& message,
                                           WallClock::time_point now) {
    Change change;
    auto it = ByName(rows_, message.name);
    if (it == rows_.end() || it->name != message.name) {
        if (rows_.size() >= kMaxRows) return change;
        it = rows_.insert(it, IncubatorRow{});
        it->name = message.name;
        change.inserted = true;
    }
    change.row = static_cast<int>(it - rows_.begin());
    IncubatorRow& row = *it;
    switch (message.topic) {
        case Topic::kStatus:
            row.status_known = true;
            row.online = message.online;
            row.port = message.port;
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
    return change;
}

}  // namespace ovistat::publish
