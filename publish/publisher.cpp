#include "publish/publisher.h"

#include <utility>

#include "publish/publish_texts.h"

namespace ovistat::publish {

namespace {

// Live readings are handed over in batches of this size at most, and only once the library has
// written the last batch to the socket: a slow broker fills our bounded queue, not its unbounded
// one.
constexpr std::size_t kLiveBatch = 64;

BrokerSettings WithoutPassword(BrokerSettings settings) {
    settings.password.clear();
    return settings;
}

}  // namespace

Publisher::Publisher(BrokerSettings settings, std::function<void(const LinkStatus&)> status_changed,
                     std::size_t live_queue)
    : name_(settings.name),
      settings_(WithoutPassword(settings)),
      status_changed_(status_changed),
      live_limit_(std::max<std::size_t>(1, live_queue)),
      link_(settings,
            MqttLink::Will{TopicFor(settings.name, Topic::kStatus),
                           StatusPayload(false, std::nullopt)},
            MqttLink::Hooks{[this](MqttSession& s) { Connected(s); },
                            [this](MqttSession& s) { Pump(s); },
                            [this](MqttSession& s) {
                                s.Publish(TopicFor(name_, Topic::kStatus),
                                          StatusPayload(false, std::nullopt), 1, true);
                            },
                            {},
                            std::move(status_changed)}) {
    status_.payload = StatusPayload(true, std::nullopt);
}

Publisher::~Publisher() {
    link_.Stop();
}

void Publisher::Start() {
    // libmosquitto would refuse every topic of such a name one by one while the link reads
    // "connected"; the operator is told instead, and nothing goes out.
    if (!ValidIncubatorName(name_)) {
        if (status_changed_) status_changed_(Status());
        return;
    }
    link_.Start();
}

LinkStatus Publisher::Status() const {
    if (!ValidIncubatorName(name_))
        return {LinkState::kBadName, LinkStatusText(LinkState::kBadName, settings_)};
    return link_.Status();
}

void Publisher::Stop() {
    link_.Stop();
}

void Publisher::SetSerialPort(std::optional<std::string> port) {
    {
        std::lock_guard lock(mutex_);
        if (port_ == port) return;
        port_ = std::move(port);
        if (!port_) streaming_ = false;
        status_.payload = StatusPayload(true, port_, streaming_);
        status_.due = true;
    }
    link_.Wake();
}

void Publisher::SetStreaming(bool streaming) {
    {
        std::lock_guard lock(mutex_);
        streaming = streaming && port_.has_value();
        if (streaming_ == streaming) return;
        streaming_ = streaming;
        status_.payload = StatusPayload(true, port_, streaming_);
        status_.due = true;
    }
    link_.Wake();
}

void Publisher::PublishLive(const LiveReadings& live) {
    std::string payload = LivePayload(live);
    {
        std::lock_guard lock(mutex_);
        if (live_.size() >= live_limit_) {
            live_.pop_front();
            ++dropped_live_;
        }
        live_.push_back(std::move(payload));
    }
    link_.Wake();
}

void Publisher::PublishAlarm(const AlarmEvent& event, const std::vector<AlarmNotice>& active) {
    std::string payload = AlarmPayload(event, active);
    {
        std::lock_guard lock(mutex_);
        alarms_.push_back(payload);
        // The retained copy is the newest event: its list is what is active now. The event
        // itself goes out retained too, so nothing is sent twice.
        alarm_.payload = std::move(payload);
        alarm_.due = false;
    }
    link_.Wake();
}

void Publisher::PublishSchedule(const ScheduleSnapshot& schedule) {
    std::string payload = SchedulePayload(schedule);
    {
        std::lock_guard lock(mutex_);
        schedule_.payload = std::move(payload);
        schedule_.due = true;
    }
    link_.Wake();
}

std::size_t Publisher::DroppedLive() const {
    std::lock_guard lock(mutex_);
    return dropped_live_;
}

void Publisher::Connected(MqttSession& session) {
    {
        std::lock_guard lock(mutex_);
        status_.due = true;
        schedule_.due = !schedule_.payload.empty();
        // Events still queued carry the newest list themselves; else the list goes again.
        alarm_.due = alarms_.empty() && !alarm_.payload.empty();
    }
    Pump(session);
}

void Publisher::Pump(MqttSession& session) {
    std::vector<std::pair<Topic, std::string>> retained;
    std::deque<std::string> alarms;
    std::deque<std::string> live;
    {
        std::lock_guard lock(mutex_);
        for (auto [topic, slot] :
             {std::pair{Topic::kStatus, &status_}, std::pair{Topic::kAlarm, &alarm_},
              std::pair{Topic::kSchedule, &schedule_}}) {
            if (slot->due) retained.emplace_back(topic, slot->payload);
            slot->due = false;
        }
        alarms.swap(alarms_);
        if (!session.Busy()) {
            while (!live_.empty() && live.size() < kLiveBatch) {
                live.push_back(std::move(live_.front()));
                live_.pop_front();
            }
        }
    }
    // Status first, so a subscriber sees the incubator online before its readings.
    for (const auto& [topic, payload] : retained)
        session.Publish(TopicFor(name_, topic), payload, 1, true);
    const std::string alarm_topic = TopicFor(name_, Topic::kAlarm);
    while (!alarms.empty()) {
        if (!session.Publish(alarm_topic, alarms.front(), 1, true)) break;
        alarms.pop_front();
    }
    const std::string live_topic = TopicFor(name_, Topic::kLive);
    for (const std::string& payload : live)
        if (!session.Publish(live_topic, payload, 0, false)) break;
    if (!alarms.empty()) {
        // The connection went while handing over: back to the front, in order.
        std::lock_guard lock(mutex_);
        alarms_.insert(alarms_.begin(), std::make_move_iterator(alarms.begin()),
                       std::make_move_iterator(alarms.end()));
    }
}

}  // namespace ovistat::publish
