/*
 * Turns broker traffic into an inbox that another thread drains. The link's hooks call back into
 * this object: Received parses and stores what arrives, and Pump sends what ClearRetained queued.
 * Both queues and the counters are shared under mutex_, which is held only to move data or count,
 * not while parsing, publishing or calling arrived_.
 */
#include "publish/subscriber.h"

#include <algorithm>
#include <utility>

namespace ovistat::publish {

// The inbox limit is raised to at least 1, because Received erases an element whenever the inbox
// is at its limit and a limit of 0 would have it erase from an empty deque.
Subscriber::Subscriber(BrokerSettings settings, std::function<void()> arrived,
                       std::function<void(const LinkStatus&)> status_changed,
                       std::size_t inbox_limit)
    : arrived_(std::move(arrived)),
      inbox_limit_(std::max<std::size_t>(1, inbox_limit)),
      link_(std::move(settings), std::nullopt,
            MqttLink::Hooks{[this](MqttSession& s) {
                                s.Subscribe(kSubscription, 1);
                                Pump(s);
                            },
                            [this](MqttSession& s) { Pump(s); },
                            {},
                            [this](std::string_view topic, std::string_view payload) {
                                Received(topic, payload);
                            },
                            std::move(status_changed)}) {
    link_.SetReadPause(kReadPause);
}

Subscriber::~Subscriber() {
    // Stops the link while the inbox, the mutex and the callback that its hooks reach through
    // `this` still exist.
    link_.Stop();
}

void Subscriber::Start() {
    link_.Start();
}

void Subscriber::Stop() {
    link_.Stop();
}

std::vector<IncubatorMessage> Subscriber::Take() {
    std::lock_guard lock(mutex_);
    std::vector<IncubatorMessage> taken(std::make_move_iterator(inbox_.begin()),
                                        std::make_move_iterator(inbox_.end()));
    // The moved-from messages still count as elements; emptying the deque is also what lets the
    // next message call arrived_ again.
    inbox_.clear();
    return taken;
}

std::size_t Subscriber::Rejected() const {
    std::lock_guard lock(mutex_);
    return rejected_;
}

std::size_t Subscriber::Dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

std::size_t Subscriber::RefusedNames() const {
    std::lock_guard lock(mutex_);
    return refused_names_;
}

NameFault Subscriber::LastNameFault() const {
    std::lock_guard lock(mutex_);
    return last_fault_;
}

void Subscriber::ClearRetained(const std::string& name) {
    if (!ValidIncubatorName(name)) return;
    {
        std::lock_guard lock(mutex_);
        clearing_.push_back(name);
    }
    link_.Wake();
}

void Subscriber::Pump(MqttSession& session) {
    std::vector<std::string> names;
    {
        std::lock_guard lock(mutex_);
        // Swapping takes the whole list at once, so publishing runs without the mutex.
        names.swap(clearing_);
    }
    // In MQTT an empty payload with the retain flag deletes the topic's retained message; two
    // names make six such publishes.
    for (const std::string& name : names)
        for (const Topic topic : {Topic::kStatus, Topic::kAlarm, Topic::kSchedule})
            session.Publish(TopicFor(name, topic), {}, 1, true);
}

void Subscriber::Received(std::string_view topic, std::string_view payload) {
    // An empty retained message is a topic being cleared (ours, or a manager's elsewhere).
    if (payload.empty()) return;
    std::optional<IncubatorMessage> message = ParseIncubatorMessage(topic, payload);
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        if (!message) {
            ++rejected_;
            const NameFault fault = NameFaultOfTopic(topic);
            if (fault != NameFault::kNone) {
                ++refused_names_;
                last_fault_ = fault;
            }
            return;
        }
        if (inbox_.size() >= inbox_limit_) {
            // Make room by the oldest live reading; a full inbox of status, alarm and schedule
            // messages (which only a flood would make) loses its oldest message.
            const auto live = std::find_if(inbox_.begin(), inbox_.end(),
                                           [](const auto& m) { return m.topic == Topic::kLive; });
            inbox_.erase(live != inbox_.end() ? live : inbox_.begin());
            ++dropped_;
        }
        // Read after the eviction: with a limit of 1 the erase empties the inbox, so arrived_ runs
        // for that message too.
        first = inbox_.empty();
        inbox_.push_back(std::move(*message));
    }
    // Called with the mutex released, so the callback may call Take itself without deadlock.
    if (first && arrived_) arrived_();
}

}  // namespace ovistat::publish
