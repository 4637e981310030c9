#include "serial/network_serial_port.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "link/serial_texts.h"
#include "serial/network_port_name.h"
#include "serial/telnet_codec.h"

namespace ovistat::serial {

using link::SerialError;
namespace texts = link::texts;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kConnectTimeout{3000};
constexpr std::chrono::milliseconds kSettingsTimeout{3000};
// A server that does not confirm the purge asked at the open is not waited for longer.
constexpr std::chrono::milliseconds kPurgeTimeout{500};
constexpr std::chrono::milliseconds kOpenQuiet{50};
// The write time-outs of a serial line, kept so a stalled server fails a write as a stalled
// line does.
constexpr std::chrono::milliseconds kWritePerByte{100};
constexpr std::chrono::milliseconds kWriteConstant{1000};
// What the server may hold for us unread before the watcher stops receiving (the kernel's
// buffers then hold the rest): far above a schedule reply.
constexpr std::size_t kQueueLimit = 1 << 20;

[[noreturn]] void Fail(const char* text) {
    throw SerialError(text);
}

int MillisecondsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, 60'000));
}

struct Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
    int Take() { return std::exchange(fd, -1); }
};

// A connection lost for good, as opposed to one that only has nothing for now.
bool IsLost(int error) {
    return error != EAGAIN && error != EWOULDBLOCK && error != EINTR;
}

void TuneSocket(int fd) {
    const int on = 1;
    // Commands are a byte or a few and the controller answers at once: no coalescing delay.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // A server that vanishes without closing (power cut, pulled cable) is noticed within
    // seconds, as a pulled adapter is.
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
#if defined(TCP_KEEPIDLE)
    const int idle = 5, interval = 2, count = 3;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
#endif
#if defined(TCP_USER_TIMEOUT)
    const unsigned timeout_ms = 10'000;  // unacknowledged data: the far end is gone
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout_ms, sizeof timeout_ms);
#endif
}

// Connects to the first address that answers within the time-out; the socket is non-blocking.
int Connect(const NetworkAddress& address) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found) != 0 || !found) {
        Fail(texts::kHostNotFound);
    }
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> all(found, ::freeaddrinfo);
    const auto deadline = Clock::now() + kConnectTimeout;
    const char* failure = texts::kNoAnswer;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        Socket s{
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol)};
        if (s.fd < 0) continue;
        int error = 0;
        if (::connect(s.fd, a->ai_addr, a->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                error = errno;
            } else {
                pollfd writable{s.fd, POLLOUT, 0};
                int ready;
                do {
                    ready = ::poll(&writable, 1, MillisecondsUntil(deadline));
                } while (ready < 0 && errno == EINTR);
                if (ready <= 0) {
                    error = ETIMEDOUT;
                } else {
                    socklen_t size = sizeof error;
                    if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
                }
            }
        }
        if (error == 0) {
            TuneSocket(s.fd);
            return s.Take();
        }
        if (error == ECONNREFUSED) failure = texts::kConnectionRefused;
        if (Clock::now() >= deadline) break;
    }
    Fail(failure);
}

}  // namespace

// What the watcher thread and the UI thread share for one connection. Tasks posted to the UI
// thread keep it alive, so a task that runs after the close finds it cancelled and does nothing.
struct NetworkSerialPort::Watch {
    int socket = -1;
    int wake_read = -1;
    int wake_write = -1;
    bool telnet = false;
    link::PostToUiThread post;
    NetworkSerialPort* port =
        nullptr;  // touched on the UI thread only, and only while not cancelled

    std::mutex mutex;  // guards everything below, and the socket's sending side
    bool cancelled = false;
    std::string queue;  // received line data not yet read
    bool notice_posted = false;
    TelnetCodec codec;

    ~Watch() {
        for (const int fd : {socket, wake_read, wake_write})
            if (fd >= 0) ::close(fd);
    }

    bool Cancelled() {
        std::lock_guard lock(mutex);
        return cancelled;
    }

    void Cancel() {
        {
            std::lock_guard lock(mutex);
            cancelled = true;
        }
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(wake_write, &byte, 1);
    }

    // Sends every byte before the deadline. Called with the mutex held.
    bool SendLocked(std::string_view bytes, Clock::time_point deadline) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(sent));
                continue;
            }
            if (sent < 0 && IsLost(errno)) return false;
            const int wait = MillisecondsUntil(deadline);
            if (wait <= 0) return false;
            pollfd room{socket, POLLOUT, 0};
            if (::poll(&room, 1, std::min(wait, 50)) < 0 && errno != EINTR) return false;
            if ((room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
        }
        return true;
    }

    // Takes what the server sent; the line's data joins the queue. Called with the mutex held.
    void TakeLocked(std::string_view bytes) {
        if (!telnet) {
            queue.append(bytes);
            return;
        }
        std::string replies;
        queue += codec.Feed(bytes, replies);
        if (!replies.empty()) SendLocked(replies, Clock::now() + kWriteConstant);
    }

    // The notification of an arrival runs on the UI thread with what is waiting then; arrivals
    // while it is pending join it, so the watcher never waits for the UI thread.
    void PostArrival(const std::shared_ptr<Watch>& self) {
        post([self] {
            int count = 0;
            {
                std::lock_guard lock(self->mutex);
                if (self->cancelled) return;
                self->notice_posted = false;
                count = static_cast<int>(std::min<std::size_t>(self->queue.size(), 1 << 30));
            }
            if (count == 0) return;  // discarded or read in the meantime
            // A copy: the handler may replace itself, or close the port.
            const auto handler = self->port->on_rx_char;
            if (handler) handler(count);
        });
    }

    void PostLost(const std::shared_ptr<Watch>& self) {
        post([self] {
            if (!self->Cancelled()) self->port->HandleLost(texts::kDeviceLost);
        });
    }

    static void Run(std::shared_ptr<Watch> self) {
        Watch& watch = *self;
        char buffer[4096];
        try {
            for (;;) {
                bool full;
                {
                    std::lock_guard lock(watch.mutex);
                    full = watch.queue.size() >= kQueueLimit;
                }
                pollfd fds[2] = {{watch.wake_read, POLLIN, 0},
                                 {watch.socket, static_cast<short>(full ? 0 : POLLIN), 0}};
                if (::poll(fds, 2, full ? 50 : -1) < 0) {
                    if (errno == EINTR) continue;
                    watch.PostLost(self);
                    return;
                }
                if (fds[0].revents != 0 || watch.Cancelled()) return;
                if (fds[1].revents == 0) continue;
                const ssize_t got = ::recv(watch.socket, buffer, sizeof buffer, 0);
                if (got == 0 || (got < 0 && IsLost(errno))) {
                    watch.PostLost(self);
                    return;
                }
                if (got < 0) continue;
                bool arrival;
                {
                    std::lock_guard lock(watch.mutex);
                    const std::size_t before = watch.queue.size();
                    watch.TakeLocked(std::string_view(buffer, static_cast<std::size_t>(got)));
                    arrival = watch.queue.size() > before && !watch.notice_posted;
                    if (arrival) watch.notice_posted = true;
                }
                if (arrival) watch.PostArrival(self);
            }
        } catch (...) {
            // The post function failed: nothing can reach the UI thread any more.
        }
    }
};

NetworkSerialPort::NetworkSerialPort(link::PostToUiThread post_to_ui_thread)
    : post_(std::move(post_to_ui_thread)) {
    if (!post_) throw std::invalid_argument("NetworkSerialPort needs a way to reach the UI thread");
}

NetworkSerialPort::~NetworkSerialPort() {
    Release();
}

void NetworkSerialPort::SetPortName(const std::string& name) {
    if (IsOpen()) Fail(texts::kPropertyWhileOpen);
    name_ = name;
}

void NetworkSerialPort::Open() {
    if (IsOpen()) return;
    if (!IsNetworkPortName(name_)) Fail(texts::kNoSuchPort);
    const std::optional<NetworkAddress> address = ParseNetworkPortName(name_);
    if (!address) Fail(texts::kBadNetworkName);

    auto watch = std::make_shared<Watch>();
    watch->socket = Connect(*address);
    watch->telnet = address->protocol == NetworkProtocol::kRfc2217;
    watch->post = post_;
    watch->port = this;
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) Fail(texts::kWatchFailed);
    watch->wake_read = wake[0];
    watch->wake_write = wake[1];

    if (watch->telnet) {
        // The line is ours once the server has set it as asked; what came before is not data.
        // The server's device may hold bytes from before (the server opens it only now, and
        // keeps what waited there): it is asked to drop them, as a local port's open does.
        auto deadline = Clock::now() + kSettingsTimeout;
        std::lock_guard lock(watch->mutex);
        if (!watch->SendLocked(TelnetCodec::Greeting(), deadline)) Fail(texts::kSetCommStateFailed);
        char buffer[1024];
        const auto receive = [&](Clock::time_point until) {
            pollfd readable{watch->socket, POLLIN, 0};
            if (::poll(&readable, 1, MillisecondsUntil(until)) <= 0) return;
            const ssize_t got = ::recv(watch->socket, buffer, sizeof buffer, 0);
            if (got == 0 || (got < 0 && IsLost(errno))) Fail(texts::kConnectionRefused);
            if (got > 0) watch->TakeLocked(std::string_view(buffer, static_cast<std::size_t>(got)));
        };
        while (!watch->codec.SettingsConfirmed()) {
            if (watch->codec.Refused() || Clock::now() >= deadline) {
                Fail(texts::kServerRefusedSettings);
            }
            receive(deadline);
        }
        const int purges = watch->codec.PurgesConfirmed();
        if (!watch->SendLocked(TelnetCodec::Purge(true, true), deadline)) {
            Fail(texts::kPurgeCommFailed);
        }
        deadline = Clock::now() + kPurgeTimeout;
        while (watch->codec.PurgesConfirmed() == purges && Clock::now() < deadline)
            receive(deadline);
        // A server may pass on what it read from the device before the purge only once the
        // negotiation is over: that, too, is from before the open.
        for (auto quiet = Clock::now() + kOpenQuiet; Clock::now() < std::min(quiet, deadline);) {
            const std::size_t before = watch->queue.size();
            receive(std::min(quiet, deadline));
            if (watch->queue.size() != before) quiet = Clock::now() + kOpenQuiet;
        }
        watch->queue.clear();
    }
    try {
        watcher_ = std::thread(&Watch::Run, watch);
    } catch (const std::system_error&) {
        Fail(texts::kWatchFailed);
    }
    watch_ = std::move(watch);
}

void NetworkSerialPort::Close() {
    Release();
}

void NetworkSerialPort::Release() noexcept {
    if (!watch_) return;
    watch_->Cancel();
    if (watcher_.joinable()) watcher_.join();
    ::shutdown(watch_->socket, SHUT_RDWR);
    watch_.reset();  // tasks still queued hold it until they have run
}

void NetworkSerialPort::HandleLost(const std::string& message) {
    Release();
    const auto handler = on_lost;
    if (handler) handler(message);
}

void NetworkSerialPort::Discard(bool receive, bool transmit) {
    if (!IsOpen()) Fail(texts::kPurgeCommFailed);
    // Our queue alone: a purge asked of the server would race the device's next answer, which may
    // be on its way already (servers differ in which of their buffers a purge names), while what
    // the server still holds from before reaches us as bytes in a UART's buffer do.
    (void)transmit;  // what we wrote has left: a write returns once the server has it
    std::lock_guard lock(watch_->mutex);
    if (receive) watch_->queue.clear();
}

void NetworkSerialPort::WriteText(std::string_view text) {
    WriteBytes(text.data(), text.size());
}

void NetworkSerialPort::WriteBytes(const void* data, std::size_t count) {
    if (!IsOpen()) Fail(texts::kWriteFailed);
    if (count == 0) return;
    const std::string_view bytes(static_cast<const char*>(data), count);
    const auto deadline =
        Clock::now() + kWriteConstant + kWritePerByte * static_cast<std::int64_t>(count);
    std::lock_guard lock(watch_->mutex);
    const bool sent = watch_->telnet ? watch_->SendLocked(TelnetCodec::Escape(bytes), deadline)
                                     : watch_->SendLocked(bytes, deadline);
    if (!sent) Fail(texts::kWriteFailed);
}

std::string NetworkSerialPort::Read(int max_bytes) {
    if (!IsOpen()) Fail(texts::kReadFailed);
    if (max_bytes <= 0) return {};
    std::lock_guard lock(watch_->mutex);
    const std::size_t take = std::min(watch_->queue.size(), static_cast<std::size_t>(max_bytes));
    std::string bytes = watch_->queue.substr(0, take);
    watch_->queue.erase(0, take);
    return bytes;
}

}  // namespace ovistat::serial
