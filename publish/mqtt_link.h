// One MQTT client connection to the broker, run on a network thread of its own: connects,
// reconnects with back-off, reads and writes the socket, and tells in plain words (Ukrainian)
// how the connection stands. Whoever owns it (the publisher or the subscriber) hands it hooks that
// run on that thread; its public calls are for any other thread and never wait for the network.
// Why our own loop and not libmosquitto's mosquitto_loop_start: that loop gives up for good after
// a TLS failure, and a program that runs for weeks must keep retrying whatever went wrong.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "publish/broker_settings.h"

struct mosquitto;

namespace ovistat::publish {

// What the hooks may do on the network thread while the broker has us.
class MqttSession {
public:
    explicit MqttSession(mosquitto* client, int* outstanding)
        : client_(client), outstanding_(outstanding) {}
    // Hands one message to the client library; false when it refused it (connection gone).
    bool Publish(std::string_view topic, std::string_view payload, int qos, bool retain);
    bool Subscribe(std::string_view pattern, int qos);
    // True while the library still holds bytes it has not written to the socket: a writer that
    // cares about a slow broker hands over no more until this clears.
    bool Busy() const;

private:
    mosquitto* client_;
    int* outstanding_;
};

class MqttLink {
public:
    struct Hooks {
        std::function<void(MqttSession&)> connected;  // the broker accepted us
        std::function<void(MqttSession&)> pump;       // each pass while connected, and on Wake
        std::function<void(MqttSession&)> stopping;   // Stop() while still connected
        std::function<void(std::string_view topic, std::string_view payload)> message;
        std::function<void(const LinkStatus&)> status_changed;
    };
    struct Will {
        std::string topic;
        std::string payload;
    };

    MqttLink(BrokerSettings settings, std::optional<Will> will, Hooks hooks);
    ~MqttLink();
    MqttLink(const MqttLink&) = delete;
    MqttLink& operator=(const MqttLink&) = delete;

    // Starts the network thread; returns at once.
    void Start();
    // Ends the thread: a connected link first lets `stopping` publish and flushes for at most
    // half a second, then disconnects cleanly (no last will).
    void Stop();
    // Runs `pump` soon on the network thread. Cheap, never blocks.
    void Wake();
    // Before Start: once bytes arrive, the thread waits this long before it reads, then reads
    // every message waiting. A reader that only needs its messages now and then (the hatchery
    // takes them five times a second) so wakes once for tens of them instead of once each.
    void SetReadPause(std::chrono::milliseconds pause) { read_pause_ = pause; }
    LinkStatus Status() const;

private:
    friend struct MqttCallbacks;
    void Run();
    void RunConnection(mosquitto* client, bool& was_connected);
    void SetStatus(LinkState state, std::chrono::milliseconds retry = {}, int code = 0);
    bool WaitStop(std::chrono::milliseconds delay);
    // What a failed TLS handshake means, by what OpenSSL said of it.
    LinkState TlsFailure() const;

    const BrokerSettings settings_;
    const std::optional<Will> will_;
    const Hooks hooks_;
    std::chrono::milliseconds read_pause_{0};

    std::thread thread_;
    int wake_read_ = -1;
    int wake_write_ = -1;
    std::atomic<bool> stop_{false};
    std::mutex stop_mutex_;
    std::condition_variable stop_cv_;

    mutable std::mutex status_mutex_;
    LinkStatus status_;

    // Network thread only.
    bool connected_ = false;
    int refused_code_ = 0;
    int outstanding_ = 0;  // QoS 1 messages not yet acknowledged
    LinkState failure_ = LinkState::kBrokerDown;
    std::string tls_error_;  // the client library's last word on TLS in this attempt
};

// kConnecting when `path` is a file of PEM certificates; else why it cannot be the broker's
// certificate authority (a folder, unreadable, no certificate in it).
LinkState CheckAuthorityFile(const std::string& path);

}  // namespace ovistat::publish
