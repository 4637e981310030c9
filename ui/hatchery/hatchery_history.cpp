#include "ui/hatchery/hatchery_history.h"

#include <cmath>
#include <utility>

namespace ovistat::ui {

namespace {

history::StoreOptions OptionsOf(std::function<void(const history::Status&)> on_status) {
    history::StoreOptions options;
    options.resume_sessions = true;
    // Each commit updates every heard incubator's summaries: with a thousand of them, committing
    // every two seconds instead of four times a second is an eighth of the writer's work. A kill
    // loses at most those two seconds here; each incubator's own program keeps its full history.
    options.commit_interval = std::chrono::seconds(2);
    options.on_status = std::move(on_status);
    return options;
}

// The second a time falls in, also before 1970.
std::int64_t SecondOf(std::int64_t time_ms) {
    return time_ms >= 0 ? time_ms / 1000 : (time_ms - 999) / 1000;
}

}  // namespace

HatcheryHistory::HatcheryHistory(std::string path,
                                 std::function<void(const history::Status&)> on_status)
    : store_(std::make_unique<history::HistoryStore>(std::move(path),
                                                     OptionsOf(std::move(on_status)))) {}

HatcheryHistory::~HatcheryHistory() {
    const std::int64_t end_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
    for (const auto& [name, source] : sources_) {
        store_->BeginSession({kProgram, name, source.start_ms});
        store_->EndSession(end_ms);
    }
}

void HatcheryHistory::Record(const std::vector<publish::IncubatorMessage>& messages,
                             const publish::HatcheryModel& model, std::int64_t now_ms) {
    const std::int64_t second = SecondOf(now_ms);
    for (const publish::IncubatorMessage& message : messages) {
        if (message.topic != publish::Topic::kLive) continue;
        // Only whom the view shows: a name past the limit is refused there and here.
        if (model.IndexOf(message.name) < 0) continue;
        auto source = sources_.find(message.name);
        if (source == sources_.end())
            source = sources_.emplace(message.name, Source{now_ms, INT64_MIN}).first;
        if (source->second.last_second == second) continue;
        source->second.last_second = second;
        if (!has_current_ || current_ != message.name) {
            store_->BeginSession({kProgram, message.name, source->second.start_ms});
            current_ = message.name;
            has_current_ = true;
        }
        store_->Record(RowOf(message.live, now_ms));
    }
}

history::LiveRow HatcheryHistory::RowOf(const publish::LiveSample& sample, std::int64_t time_ms) {
    history::LiveRow row;
    row.time_ms = time_ms;
    row.readings = sample.readings == history::kReadingCount ? history::kReadingCount
                                                             : history::kCompactReadingCount;
    for (int reading = 1; reading <= row.readings; ++reading) {
        const auto i = static_cast<std::size_t>(reading);
        const auto& value = sample.values[i];
        row.raw[i] = kNoValue;
        if (!value || !publish::Plausible(reading, *value)) continue;
        row.raw[i] = static_cast<std::int32_t>(std::lround(reading <= 6 ? *value * 100 : *value));
    }
    return row;
}

std::optional<double> HatcheryHistory::ValueOf(int reading, std::int32_t raw) {
    if (raw == kNoValue) return std::nullopt;
    const double value = reading <= 6 ? raw / 100.0 : raw;
    if (!publish::Plausible(reading, value)) return std::nullopt;
    return value;
}

std::vector<std::int64_t> HatcheryHistory::SessionsOf(history::HistoryReader& reader,
                                                      const std::string& name) {
    std::vector<std::int64_t> ids;
    for (const history::Session& session : reader.Sessions())
        if (session.info.program == kProgram && session.info.port == name)
            ids.push_back(session.id);
    return ids;
}

}  // namespace ovistat::ui
