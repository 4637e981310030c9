/*
 * Drives a libmosquitto client from a private poll loop. Run owns the client for the life of the
 * thread and calls RunConnection once per attempt, waiting longer between failures. The library's
 * callbacks fire inside its calls on that same thread, so the connection fields need no lock. An
 * attempt leaves its outcome in failure_ and refused_code_, which Run turns into a status. Other
 * threads reach the loop through stop_, the condition variable and the wake channel, and read the
 * status under its mutex.
 */
#include "publish/mqtt_link.h"

#include <mosquitto.h>
#if defined(_WIN32)
#include <winsock2.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "publish/publish_texts.h"

namespace ovistat::publish {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// CONNACK refusals of MQTT 3.1.1.
constexpr int kBadUserOrPassword = 4;
constexpr int kNotAuthorised = 5;

void InitLibraryOnce() {
    // A function-local static is initialised once even when several links start their threads
    // together.
    static const int initialised = mosquitto_lib_init();
    (void)initialised;
}

}  // namespace

// The folder test comes first because on some platforms a directory opens as a stream without an
// error. kConnecting serves as the "nothing wrong" answer, and the certificate itself is not
// parsed here.
LinkState CheckAuthorityFile(const std::string& path) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) return LinkState::kCaFileIsFolder;
    std::ifstream in(path, std::ios::binary);
    if (!in.good()) return LinkState::kCaFileUnreadable;
    // An authority file is a few kilobytes of PEM; the first megabyte tells.
    std::string head(1 << 20, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file shorter than the buffer ends the read with a failure flag, but gcount still gives the
    // bytes read. An empty file leaves an empty head and so counts as no certificate.
    head.resize(static_cast<std::size_t>(in.gcount()));
    if (head.find("-----BEGIN CERTIFICATE-----") == std::string::npos &&
        head.find("-----BEGIN TRUSTED CERTIFICATE-----") == std::string::npos) {
        return LinkState::kCaFileNotCertificate;
    }
    return LinkState::kConnecting;
}

// Relies on the text OnLog kept during this attempt; when nothing was logged the answer is
// kNotTls.
LinkState MqttLink::TlsFailure() const {
    return tls_error_.find("certificate verify failed") != std::string::npos
               ? LinkState::kTlsRefused
               : LinkState::kNotTls;
}

struct MqttCallbacks {
    static void OnConnect(mosquitto* client, void* self, int code) {
        auto& link = *static_cast<MqttLink*>(self);
        if (code != 0) {
            // Only noted here: RunConnection looks at the code after the library call returns,
            // picks the failure state and ends the attempt.
            link.refused_code_ = code;
            return;
        }
        // The flag and the status come before the hook, so the owner hears kConnected before it
        // starts to publish or subscribe.
        link.connected_ = true;
        link.SetStatus(LinkState::kConnected);
        MqttSession session(client, &link.outstanding_);
        if (link.hooks_.connected) link.hooks_.connected(session);
    }
    static void OnPublish(mosquitto*, void* self, int) {
        auto& link = *static_cast<MqttLink*>(self);
        if (link.outstanding_ > 0) --link.outstanding_;
    }
    // The client library names a TLS failure only in its log: what OpenSSL said tells a broker
    // whose certificate is not trusted from a port that speaks no TLS at all.
    static void OnLog(mosquitto*, void* self, int level, const char* text) {
        auto& link = *static_cast<MqttLink*>(self);
        if (level == MOSQ_LOG_ERR && text != nullptr &&
            std::string_view(text).find("SSL") != std::string_view::npos) {
            // Each matching line replaces the one before; RunConnection clears the text at the
            // start of an attempt.
            link.tls_error_ = text;
        }
    }
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
        auto& link = *static_cast<MqttLink*>(self);
        if (!link.hooks_.message || message->topic == nullptr) return;
        // The view points into the library's message, so the hook must copy what it keeps. A
        // message without a payload arrives as an empty view.
        const std::string_view payload(
            static_cast<const char*>(message->payload),
            message->payload ? static_cast<std::size_t>(message->payloadlen) : 0);
        link.hooks_.message(message->topic, payload);
    }
};

bool MqttSession::Publish(std::string_view topic, std::string_view payload, int qos, bool retain) {
    // The library wants a null-terminated topic, which a string_view does not promise; the payload
    // goes with its length instead.
    const std::string name(topic);
    const int rc = mosquitto_publish(client_, nullptr, name.c_str(),
                                     static_cast<int>(payload.size()), payload.data(), qos, retain);
    // Counts only accepted messages that the broker must acknowledge; the flush at stop waits for
    // this count to reach zero.
    if (rc == MOSQ_ERR_SUCCESS && qos > 0) ++*outstanding_;
    return rc == MOSQ_ERR_SUCCESS;
}

bool MqttSession::Subscribe(std::string_view pattern, int qos) {
    const std::string text(pattern);
    return mosquitto_subscribe(client_, nullptr, text.c_str(), qos) == MOSQ_ERR_SUCCESS;
}

bool MqttSession::Busy() const {
    return mosquitto_want_write(client_);
}

namespace {

// The network thread sleeps in a poll of the broker's socket and of a wake-up channel that the
// other threads write a byte to: a pipe on POSIX; on Windows, whose poll takes sockets only, a
// UDP socket on the loopback sending to itself.
#if defined(_WIN32)
using PollFd = WSAPOLLFD;
int PollSockets(PollFd* fds, unsigned count, int timeout_ms) {
    return ::WSAPoll(fds, count, timeout_ms);
}
bool Interrupted() {
    return false;
}
// Port 0 lets the system choose one, getsockname reads it back, and connecting the socket to that
// address lets send work without a destination. It must be non-blocking, or DrainWake would hang
// once the channel is empty.
void MakeWakeChannel(int& read_end, int& write_end) {
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    u_long non_blocking = 1;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        ::connect(s, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::ioctlsocket(s, FIONBIO, &non_blocking) != 0) {
        ::closesocket(s);
        return;
    }
    // One socket serves as both ends, which is why CloseWakeChannel closes only the first.
    read_end = write_end = static_cast<int>(s);
}
void CloseWakeChannel(int read_end, int) {
    if (read_end < 0) return;
    ::closesocket(static_cast<SOCKET>(read_end));
    ::WSACleanup();
}
void WriteWake(int write_end) {
    const char byte = 1;
    ::send(static_cast<SOCKET>(write_end), &byte, 1, 0);
}
void DrainWake(int read_end) {
    char drain[64];
    while (::recv(static_cast<SOCKET>(read_end), drain, sizeof drain, 0) > 0) {
    }
}
#else
using PollFd = pollfd;
int PollSockets(PollFd* fds, unsigned count, int timeout_ms) {
    return ::poll(fds, count, timeout_ms);
}
bool Interrupted() {
    // Valid only straight after the failed poll, before another call changes errno.
    return errno == EINTR;
}
// On failure both ends keep the caller's -1: Wake then does nothing, poll ignores the negative
// descriptor, and the loop still turns on its timeout.
void MakeWakeChannel(int& read_end, int& write_end) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        read_end = fds[0];
        write_end = fds[1];
    }
}
void CloseWakeChannel(int read_end, int write_end) {
    if (read_end >= 0) ::close(read_end);
    if (write_end >= 0) ::close(write_end);
}
void WriteWake(int write_end) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(write_end, &byte, 1);
}
// Reads until the non-blocking pipe is empty, so many wake-ups become one pass. A byte left behind
// would make the next poll return at once.
void DrainWake(int read_end) {
    char drain[64];
    while (::read(read_end, drain, sizeof drain) > 0) {
    }
}
#endif

}  // namespace

MqttLink::MqttLink(BrokerSettings settings, std::optional<Will> will, Hooks hooks)
    : settings_(std::move(settings)), will_(std::move(will)), hooks_(std::move(hooks)) {
    // Made here and not in Start, so Wake can be called before the thread runs and after it ends.
    MakeWakeChannel(wake_read_, wake_write_);
}

MqttLink::~MqttLink() {
    // The thread must be joined before the descriptors it polls are closed.
    Stop();
    CloseWakeChannel(wake_read_, wake_write_);
}

void MqttLink::Start() {
    if (thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void MqttLink::Stop() {
    if (!thread_.joinable()) return;
    {
        // Although stop_ is atomic, it is set under the mutex: otherwise a waiter could test it,
        // miss the notification and then fall asleep.
        std::lock_guard lock(stop_mutex_);
        stop_ = true;
    }
    stop_cv_.notify_all();
    // The condition variable ends a wait between attempts, the wake channel ends a poll; the
    // thread may be in either.
    Wake();
    // A hook must not call Stop on the network thread, which would be joining itself.
    thread_.join();
    // Set after the join so that no late status from the thread can replace it. This
    // status_changed call therefore runs on the thread that called Stop.
    SetStatus(LinkState::kOff);
}

void MqttLink::Wake() {
    if (wake_write_ < 0) return;
    // A full channel already holds a wake-up: nothing is lost when this write fails.
    WriteWake(wake_write_);
}

LinkStatus MqttLink::Status() const {
    std::lock_guard lock(status_mutex_);
    return status_;
}

void MqttLink::SetStatus(LinkState state, milliseconds retry, int code) {
    LinkStatus status{state, LinkStatusText(state, settings_, retry, code)};
    {
        std::lock_guard lock(status_mutex_);
        // An identical state and text is not announced again; the same state with a new text is.
        if (status_.state == status.state && status_.text == status.text) return;
        status_ = status;
    }
    // Called with the mutex released, so the hook may call Status() without a deadlock.
    if (hooks_.status_changed) hooks_.status_changed(status);
}

// True when a stop was asked for, false when the whole delay passed; the predicate absorbs
// spurious wake-ups.
bool MqttLink::WaitStop(milliseconds delay) {
    std::unique_lock lock(stop_mutex_);
    return stop_cv_.wait_for(lock, delay, [this] { return stop_.load(); });
}

void MqttLink::Run() {
    InitLibraryOnce();
    // A null id makes the library supply one and requires a clean session. The broker then keeps
    // no subscriptions between connections, so the connected hook must subscribe anew each time.
    mosquitto* client = mosquitto_new(nullptr, true, this);
    if (client == nullptr) return;
    mosquitto_connect_callback_set(client, &MqttCallbacks::OnConnect);
    mosquitto_publish_callback_set(client, &MqttCallbacks::OnPublish);
    mosquitto_message_callback_set(client, &MqttCallbacks::OnMessage);
    mosquitto_log_callback_set(client, &MqttCallbacks::OnLog);
    if (!settings_.user.empty()) {
        mosquitto_username_pw_set(
            client, settings_.user.c_str(),
            settings_.password.empty() ? nullptr : settings_.password.c_str());
    }
    // The will travels in the connect request, so it must be set before the first attempt. It is
    // sent with QoS 1 and retained.
    if (will_) {
        mosquitto_will_set(client, will_->topic.c_str(), static_cast<int>(will_->payload.size()),
                           will_->payload.data(), 1, true);
    }

    // Settings that cannot be right do not become right by trying again: said once, and the
    // link waits for its stop (new settings make a new link).
    if (settings_.host.empty() || !settings_.port_fault.empty()) {
        SetStatus(LinkState::kBadSetting);
        std::unique_lock lock(stop_mutex_);
        stop_cv_.wait(lock, [this] { return stop_.load(); });
        lock.unlock();
        mosquitto_destroy(client);
        return;
    }
    milliseconds delay = settings_.retry_min;
    while (!stop_) {
        bool was_connected = false;
        RunConnection(client, was_connected);
        if (stop_) break;
        // A connection that had been accepted starts the back-off afresh. Otherwise the delay
        // doubles up to the limit: with a minimum of 1 s and a maximum of 5 s the waits are 1, 2,
        // 4, 5, 5.
        if (was_connected) delay = settings_.retry_min;
        SetStatus(failure_, delay, refused_code_);
        if (WaitStop(delay)) break;
        delay = std::min(delay * 2, settings_.retry_max);
    }
    mosquitto_destroy(client);
}

void MqttLink::RunConnection(mosquitto* client, bool& was_connected) {
    connected_ = false;
    refused_code_ = 0;
    outstanding_ = 0;
    // The default reason, left standing by exits that set none, such as a poll error or a connect
    // timeout.
    failure_ = LinkState::kBrokerDown;
    SetStatus(LinkState::kConnecting);

    tls_error_.clear();
    if (settings_.tls) {
        // Checked on every attempt, so a file put right later is picked up without a restart.
        // Success leaves kConnecting in failure_, hence the reset to the default below.
        failure_ = CheckAuthorityFile(settings_.ca_file);
        if (failure_ != LinkState::kConnecting) return;
        failure_ = LinkState::kBrokerDown;
        if (mosquitto_tls_set(client, settings_.ca_file.c_str(), nullptr, nullptr, nullptr,
                              nullptr) != MOSQ_ERR_SUCCESS) {
            failure_ = LinkState::kCaFileUnreadable;
            return;
        }
    }
    // The library refuses very short keepalives; a setting of 2 becomes 5 seconds.
    const int keepalive = static_cast<int>(std::max<long>(5, settings_.keepalive.count()));
    int rc = mosquitto_connect_async(client, settings_.host.c_str(), settings_.port, keepalive);
    if (rc == MOSQ_ERR_EAI) {
        failure_ = LinkState::kHostNotFound;
        return;
    }
    if (rc == MOSQ_ERR_TLS) {
        failure_ = TlsFailure();
        return;
    }
    if (rc != MOSQ_ERR_SUCCESS) return;

    const auto attempt_started = Clock::now();
    MqttSession session(client, &outstanding_);
    // Empty in normal running. Once set, it is the flush deadline and also the mark that the
    // stopping hook has already run.
    std::optional<Clock::time_point> flush_until;
    while (true) {
        if (stop_ && !flush_until) {
            if (!connected_) break;
            if (hooks_.stopping) hooks_.stopping(session);
            flush_until = Clock::now() + milliseconds(500);
        }
        // Leaves when all is acknowledged and written, or when the half second is over. The
        // loop_write after the disconnect pushes the farewell out, so that the broker does not
        // publish the will.
        if (flush_until && ((outstanding_ == 0 && !mosquitto_want_write(client)) ||
                            Clock::now() >= *flush_until)) {
            mosquitto_disconnect(client);
            mosquitto_loop_write(client, 1);
            break;
        }
        const int socket = mosquitto_socket(client);
        if (socket < 0) break;
        PollFd fds[2] = {};
        fds[0].fd = socket;
        // Asks for POLLOUT only when there is something to write; an idle socket is nearly always
        // writable and would make every poll return at once.
        fds[0].events = static_cast<short>(POLLIN | (mosquitto_want_write(client) ? POLLOUT : 0));
        fds[1].fd = wake_read_;
        fds[1].events = POLLIN;
        // The short timeout keeps the flush deadline accurate. The longer one bounds how late an
        // idle link gets to its keepalive work, connect timeout and pump.
        const int ready = PollSockets(fds, 2, flush_until ? 20 : 250);
        if (ready < 0 && !Interrupted()) break;
        if (fds[1].revents & POLLIN) DrainWake(wake_read_);
        rc = MOSQ_ERR_SUCCESS;
        // Hang-ups and errors also go through a read, so that the library reports them as a return
        // code.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            // Wake does not cut this sleep short, so a stop can be delayed by one pause. It is
            // skipped while flushing, when acknowledgements are awaited.
            if (read_pause_.count() > 0 && !flush_until) std::this_thread::sleep_for(read_pause_);
            rc = mosquitto_loop_read(client, 1);
            // Whatever else waits on the socket now, before the next poll.
            for (int more = 0; read_pause_.count() > 0 && rc == MOSQ_ERR_SUCCESS && more < 10000;
                 ++more) {
                // A zero timeout only asks whether more is waiting. The cap on rounds lets a
                // steady stream still give way to writing, pump and stop.
                PollFd again{};
                again.fd = socket;
                again.events = POLLIN;
                if (PollSockets(&again, 1, 0) <= 0 || (again.revents & POLLIN) == 0) break;
                rc = mosquitto_loop_read(client, 1);
            }
        }
        if (rc == MOSQ_ERR_SUCCESS && mosquitto_want_write(client))
            rc = mosquitto_loop_write(client, 1);
        // Sends keepalive pings and notices a silent broker, so it must run on idle passes too.
        // The first failing call's code is kept for the checks below.
        if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_misc(client);
        // Tested before rc, because a broker closes the connection after refusing it and that
        // error would hide the reason. Code 5 means kWrongPassword when a user is set and
        // kNotAuthorised when none is; code 3 gives kRefused.
        if (refused_code_ != 0) {
            failure_ = refused_code_ == kBadUserOrPassword ||
                               (refused_code_ == kNotAuthorised && !settings_.user.empty())
                           ? LinkState::kWrongPassword
                       : refused_code_ == kNotAuthorised ? LinkState::kNotAuthorised
                                                         : LinkState::kRefused;
            break;
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            // Closed by the far end (or answered with what is no MQTT) before any answer: the
            // connection was made, so something listens there, and it is no MQTT broker without
            // TLS. A refused or unreachable port fails with its errno instead.
            const bool unanswered = !connected_ && !settings_.tls &&
                                    (rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_PROTOCOL);
            failure_ = rc == MOSQ_ERR_TLS && !connected_ ? TlsFailure()
                       : connected_                      ? LinkState::kConnectionLost
                       : unanswered                      ? LinkState::kNoMqttAnswer
                                                         : LinkState::kBrokerDown;
            break;
        }
        // The socket may be open with no answer to the connect request yet; this bounds that wait
        // as well.
        if (!connected_ && Clock::now() - attempt_started > settings_.connect_timeout) break;
        if (connected_ && !flush_until && hooks_.pump) hooks_.pump(session);
    }
    // Saved before the flag is cleared, since Run needs it to choose the next delay. The early
    // returns above leave the caller's false.
    was_connected = connected_;
    connected_ = false;
    // Drops the socket and whatever the library still held for it before the next attempt.
    mosquitto_disconnect(client);
}

}  // namespace ovistat::publish
