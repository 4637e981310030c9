// The hatchery's side of the broker: subscribes to every incubator (ovistat/+/#), parses each
// message on the network thread and keeps the results in an inbox that the owner's thread takes
// from. Payloads are untrusted: a malformed or oversized one is counted and dropped. The inbox is
// bounded too (live readings first to go) so a view that stalls cannot make it grow without end.
// The owner is woken only when the inbox goes from empty to not empty: one wake-up per drain,
// however many messages came meanwhile.
// Owned by the hatchery window (or a test); Take and the counters are for any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "publish/broker_settings.h"
#include "publish/mqtt_link.h"
#include "publish/payloads.h"

namespace ovistat::publish {

class Subscriber {
public:
    static constexpr std::size_t kDefaultInbox = 100000;
    // How long the network thread lets messages gather once some arrive: whoever takes them does
    // so at most five times a second, and a hundred incubators at the line rate then wake the
    // thread some fifty times a second instead of sixteen hundred.
    static constexpr std::chrono::milliseconds kReadPause{20};

    // `arrived` runs on the network thread when the inbox goes from empty to not empty: the
    // owner's cue to Take (a window posts itself an event). `status_changed` as for the link.
    Subscriber(BrokerSettings settings, std::function<void()> arrived = {},
               std::function<void(const LinkStatus&)> status_changed = {},
               std::size_t inbox_limit = kDefaultInbox);
    ~Subscriber();
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

    void Start();
    void Stop();

    // Everything parsed since the last call, in arrival order.
    std::vector<IncubatorMessage> Take();
    LinkStatus Status() const { return link_.Status(); }
    std::size_t Rejected() const;  // messages that were not ours or not readable
    std::size_t Dropped() const;   // readable ones the full inbox had no room for
    // Messages under ovistat/<name>/ whose name breaks the name rule, and the last rule broken.
    std::size_t RefusedNames() const;
    NameFault LastNameFault() const;
    // Clears `name`'s retained topics (status, alarm, schedule) at the broker, once connected.
    // A broker whose rules let the hatchery only read drops the clearing silently.
    void ClearRetained(const std::string& name);

private:
    void Received(std::string_view topic, std::string_view payload);
    void Pump(MqttSession& session);

    const std::function<void()> arrived_;
    const std::size_t inbox_limit_;
    mutable std::mutex mutex_;
    std::deque<IncubatorMessage> inbox_;
    std::size_t rejected_ = 0;
    std::size_t dropped_ = 0;
    std::size_t refused_names_ = 0;
    NameFault last_fault_ = NameFault::kNone;
    std::vector<std::string> clearing_;
    MqttLink link_;
};

}  // namespace ovistat::publish
