// Publishes one incubator under ovistat/<name>/: its status, live readings, alarms and schedule.
// Every call is for the UI thread and only queues (a mutex held for a copy, never the network);
// the link's network thread hands the queue to the broker. While the broker is away the live
// readings queue is bounded, the newest kept; alarms are never dropped; the retained topics
// (status, alarm, schedule) keep their latest payload and are published again on every
// connection, so a broker that restarted without its store has them back. Owned by the window.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "publish/broker_settings.h"
#include "publish/mqtt_link.h"
#include "publish/payloads.h"

namespace ovistat::publish {

class Publisher {
public:
    static constexpr std::size_t kDefaultLiveQueue = 2000;  // over two minutes at the line rate

    // `status_changed` runs on the network thread.
    Publisher(BrokerSettings settings, std::function<void(const LinkStatus&)> status_changed = {},
              std::size_t live_queue = kDefaultLiveQueue);
    ~Publisher();
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    void Start();
    // Publishes "offline" (retained) when connected, then disconnects.
    void Stop();

    // The serial port the program has open, or nullopt while none is: the online status names it.
    void SetSerialPort(std::optional<std::string> port);
    // Whether the operator has the live readings running: the hatchery then expects them and
    // calls the incubator stale when they stop. Off by itself when the port closes.
    void SetStreaming(bool streaming);
    void PublishLive(const LiveReadings& live);
    // `active` is the list of alarms active after the event.
    void PublishAlarm(const AlarmEvent& event, const std::vector<AlarmNotice>& active);
    void PublishSchedule(const ScheduleSnapshot& schedule);

    LinkStatus Status() const;
    std::size_t DroppedLive() const;

private:
    struct Retained {
        std::string payload;  // empty: nothing to publish yet
        bool due = false;     // changed, or a new connection: publish on the next pump
    };
    void Connected(MqttSession& session);
    void Pump(MqttSession& session);

    const std::string name_;
    const BrokerSettings settings_;  // for the refusal's text; the link keeps its own copy
    const std::function<void(const LinkStatus&)> status_changed_;
    const std::size_t live_limit_;

    mutable std::mutex mutex_;
    std::optional<std::string> port_;
    bool streaming_ = false;
    Retained status_;
    Retained alarm_;
    Retained schedule_;
    std::deque<std::string> alarms_;  // alarm events not yet handed over, never dropped
    std::deque<std::string> live_;
    std::size_t dropped_live_ = 0;

    MqttLink link_;  // last: its thread stops before the queues go
};

}  // namespace ovistat::publish
