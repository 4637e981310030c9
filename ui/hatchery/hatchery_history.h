// The hatchery's own history of every incubator it hears, so that a row opens its last hour, day
// or week whenever the hatchery was running, not only since it started. One history store for
// the whole hatchery; a session per incubator and run of the hatchery (program
// "ovistat-hatchery", port the incubator's name, start when this run first heard it), which the
// store continues each time that incubator's rows come again. At most one row a second per
// incubator: an hour's or a week's curve needs no more, and a hundred incubators at the line
// rate stay a hundred rows a second. Standard library only; fed on the window's UI thread, the
// store's writer thread does the disk.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/history_reader.h"
#include "history/history_store.h"
#include "publish/hatchery_model.h"
#include "publish/payloads.h"

namespace ovistat::ui {

class HatcheryHistory {
public:
    static constexpr const char* kProgram = "ovistat-hatchery";
    // A reading absent from a message, or outside its plausible range, is kept as this (itself
    // implausible, so every reader leaves it off the plot).
    static constexpr std::int32_t kNoValue = INT32_MIN;

    // Opens (or creates) the file at `path` on the store's writer thread. `on_status` runs on
    // that thread whenever the store's condition changes.
    explicit HatcheryHistory(std::string path,
                             std::function<void(const history::Status&)> on_status = {});
    // Ends every session this run began, then writes what is queued.
    ~HatcheryHistory();
    HatcheryHistory(const HatcheryHistory&) = delete;
    HatcheryHistory& operator=(const HatcheryHistory&) = delete;

    // Records the live readings among `messages` of the incubators `model` has a row for, at
    // `now_ms` (UTC milliseconds, the hatchery's clock), the first of each second per incubator.
    void Record(const std::vector<publish::IncubatorMessage>& messages,
                const publish::HatcheryModel& model, std::int64_t now_ms);

    const std::string& path() const { return store_->path(); }
    history::HistoryStore& Store() { return *store_; }

    // A message's readings as the store keeps them: hundredths of a degree, humidity in per cent,
    // the running-time numbers; kNoValue where there is no plausible value.
    static history::LiveRow RowOf(const publish::LiveSample& sample, std::int64_t time_ms);
    // A stored reading back as a real value; nothing when it is no plausible one.
    static std::optional<double> ValueOf(int reading, std::int32_t raw);
    // Every session of the incubator `name` the file holds, whichever run recorded it.
    static std::vector<std::int64_t> SessionsOf(history::HistoryReader& reader,
                                                const std::string& name);

private:
    struct Source {
        std::int64_t start_ms = 0;
        std::int64_t last_second = INT64_MIN;  // the second of the last row recorded
    };

    std::map<std::string, Source, std::less<>> sources_;
    std::string current_;  // whose session the store has in force
    bool has_current_ = false;
    std::unique_ptr<history::HistoryStore> store_;
};

}  // namespace ovistat::ui
