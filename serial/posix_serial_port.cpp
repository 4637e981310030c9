#include "serial/posix_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "link/serial_texts.h"
#include "serial/arrival_handoff.h"
#include "serial/posix_port_names.h"

namespace ovistat::serial {

using link::SerialError;
namespace texts = link::texts;

namespace {

using Clock = std::chrono::steady_clock;

// How often a write that waits for the driver to send its bytes looks at the queue again.
constexpr int kRecheckMs = 50;
// The write time-outs of the line: per byte and for the whole write.
constexpr std::chrono::milliseconds kWritePerByte{100};
constexpr std::chrono::milliseconds kWriteConstant{1000};

[[noreturn]] void Fail(const char* text) {
    throw SerialError(text);
}

// A pseudo-terminal or a bare tty has no modem lines to raise or drop; that is not a failure.
bool NoModemLines(int error) {
    return error == ENOTTY || error == EINVAL;
}

// The errors of a tty whose device went away (unplugged, or the far end of a pty closed).
bool IsGone(int error) {
    return error == EIO || error == ENXIO || error == ENODEV;
}

const char* OpenFailureText(int error) {
    switch (error) {
        case ENOENT:
        case ENXIO:
        case ENODEV:
        case ENOTDIR:
        case EISDIR:
        case EIO:  // a ttyS with no UART behind it refuses the open this way
            return texts::kNoSuchPort;
        case EBUSY:  // another holds it with TIOCEXCL
            return texts::kPortBusy;
        case EACCES:
        case EPERM:
        case EROFS:
            return texts::kNoAccess;
        default:
            return texts::kOpenFailed;
    }
}

void ApplyLineSettings(int fd) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) Fail(texts::kSetCommStateFailed);
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB);
#if defined(CRTSCTS)
    settings.c_cflag &= ~CRTSCTS;
#endif
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    // Reads return at once with what has arrived; the descriptor is non-blocking as well.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (::cfsetispeed(&settings, B9600) != 0 || ::cfsetospeed(&settings, B9600) != 0 ||
        ::tcsetattr(fd, TCSANOW, &settings) != 0) {
        Fail(texts::kSetCommStateFailed);
    }
    // tcsetattr succeeds when any part was taken; make sure the part that matters was.
    termios applied{};
    if (::tcgetattr(fd, &applied) != 0 || ::cfgetospeed(&applied) != B9600 ||
        (applied.c_cflag & CSIZE) != CS8 || (applied.c_cflag & (PARENB | CSTOPB)) != 0) {
        Fail(texts::kSetCommStateFailed);
    }
}

void SetFlags(int fd, int status_flags) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | status_flags) != 0) {
        Fail(texts::kSetCommTimeoutsFailed);
    }
}

int MillisecondsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, 60'000));
}

}  // namespace

// What the watcher thread and the UI thread share for one open of the port. Tasks posted to the
// UI thread keep it alive, so a task that runs after the close (or after the port is gone) finds
// it cancelled and does nothing.
//
// The handoff never waits: the watcher posts a notification and goes back to waiting for the
// next arrival. Arrivals while one is queued or running join it (at most one is pending); those
// during a handler are posted again by the UI thread once the handler has returned, so a
// notification never runs inside another, not even in a nested event loop of its handler.
struct PosixSerialPort::Watch : ArrivalHandoff<PosixSerialPort::Watch> {
    int device = -1;
    int wake_read = -1;
    int wake_write = -1;
    int events = -1;                  // epoll: the device edge-triggered, and the wake pipe
    PosixSerialPort* port = nullptr;  // touched on the UI thread only, and only while not cancelled

    void Cancel() {
        MarkCancelled();
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(wake_write, &byte, 1);
    }

    // The UI thread. The count is what waits now: bytes a handler left unread come with it, and
    // bytes a read took meanwhile do not.
    void RunHandler(const std::shared_ptr<Watch>& self) {
        {
            std::lock_guard lock(mutex);
            if (cancelled) return;
            arrived = false;  // what came so far is in the count below
        }
        const HandlerRun run(self);
        int count = 0;
        if (::ioctl(device, FIONREAD, &count) != 0 || count <= 0) return;
        // A copy: the handler may replace itself, or close the port.
        const auto handler = port->on_rx_char;
        if (handler) handler(count);
    }

    void PostLost(const std::shared_ptr<Watch>& self, const char* message) {
        post([self, message] {
            if (!self->Cancelled()) self->port->HandleLost(message);
        });
    }

    // The watcher thread. The device is watched edge-triggered: each arrival wakes it once, and
    // bytes a handler leaves unread do not wake it again until more arrive.
    static void Run(std::shared_ptr<Watch> self) {
        Watch& watch = *self;
        try {
            for (;;) {
                epoll_event happened[2];
                const int n = ::epoll_wait(watch.events, happened, 2, -1);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    watch.PostLost(self, texts::kReadFailed);
                    return;
                }
                bool readable = false;
                bool hung_up = false;
                for (int i = 0; i < n; ++i) {
                    if (happened[i].data.fd == watch.wake_read) return;
                    readable = readable || (happened[i].events & EPOLLIN) != 0;
                    hung_up = hung_up || (happened[i].events & (EPOLLHUP | EPOLLERR)) != 0;
                }
                if (watch.Cancelled()) return;
                int count = 0;
                if (::ioctl(watch.device, FIONREAD, &count) != 0) {
                    watch.PostLost(
                        self, IsGone(errno) ? texts::kDeviceLost : texts::kClearCommErrorFailed);
                    return;
                }
                // What came before the hang-up is handed over before the loss.
                if (count > 0 && (readable || hung_up)) watch.Arrived(self);
                if (hung_up) {
                    watch.PostLost(self, texts::kDeviceLost);
                    return;
                }
            }
        } catch (...) {
            // The post function failed: nothing can reach the UI thread any more.
        }
    }
};

PosixSerialPort::PosixSerialPort(PostToUiThread post_to_ui_thread)
    : PosixSerialPort(std::move(post_to_ui_thread), DefaultLockFolder()) {}

PosixSerialPort::PosixSerialPort(PostToUiThread post_to_ui_thread,
                                 std::filesystem::path lock_folder)
    : post_(std::move(post_to_ui_thread)), lock_folder_(std::move(lock_folder)) {
    if (!post_) throw std::invalid_argument("PosixSerialPort needs a way to reach the UI thread");
}

PosixSerialPort::~PosixSerialPort() {
    Release();
}

std::vector<std::string> PosixSerialPort::ListPorts() {
    return ListSerialPortsIn("/sys/class/tty");
}

void PosixSerialPort::SetPortName(const std::string& name) {
    if (IsOpen()) Fail(texts::kPropertyWhileOpen);
    name_ = name;
}

void PosixSerialPort::Open() {
    if (IsOpen()) return;
    if (name_.empty()) Fail(texts::kNoSuchPort);
    const std::string path = DevicePathOf(name_);

    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) Fail(OpenFailureText(errno));
    int wake[2] = {-1, -1};
    int events = -1;
    struct Undo {
        PosixSerialPort& port;
        int fd;
        int* wake;
        int& events;
        bool armed = true;
        ~Undo() {
            if (!armed) return;
            for (int i = 0; i < 2; ++i) {
                if (wake[i] >= 0) ::close(wake[i]);
            }
            if (events >= 0) ::close(events);
            port.lock_file_.Release();
            ::close(fd);
        }
    } undo{*this, fd, wake, events};

    // flock() stops every program that honours it, root included; a second open of our own
    // takes a new open file description, so it stops us too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) Fail(texts::kPortBusy);
    if (lock_file_.Acquire(lock_folder_, path) == LockFile::Outcome::kBusy) {
        Fail(texts::kPortBusy);
    }
    // Keeps out programs that know no lock at all, unless they run as root.
    ::ioctl(fd, TIOCEXCL);

    ApplyLineSettings(fd);
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIS, &lines) != 0 && !NoModemLines(errno)) {
        Fail(texts::kSetCommStateFailed);
    }
    SetFlags(fd, O_NONBLOCK);
    // A port opens with empty queues, whatever reached the device before.
    ::tcflush(fd, TCIOFLUSH);

    if (::pipe(wake) != 0) Fail(texts::kWatchFailed);
    for (const int end : wake) {
        if (::fcntl(end, F_SETFD, FD_CLOEXEC) != 0 ||
            ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK) != 0) {
            Fail(texts::kWatchFailed);
        }
    }
    events = ::epoll_create1(EPOLL_CLOEXEC);
    if (events < 0) Fail(texts::kWatchFailed);
    epoll_event device_events{};
    device_events.events = EPOLLIN | EPOLLET;
    device_events.data.fd = fd;
    epoll_event wake_events{};
    wake_events.events = EPOLLIN;
    wake_events.data.fd = wake[0];
    if (::epoll_ctl(events, EPOLL_CTL_ADD, fd, &device_events) != 0 ||
        ::epoll_ctl(events, EPOLL_CTL_ADD, wake[0], &wake_events) != 0) {
        Fail(texts::kWatchFailed);
    }
    auto watch = std::make_shared<Watch>();
    watch->device = fd;
    watch->wake_read = wake[0];
    watch->wake_write = wake[1];
    watch->events = events;
    watch->post = post_;
    watch->port = this;
    try {
        watcher_ = std::thread(&Watch::Run, watch);
    } catch (const std::system_error&) {
        Fail(texts::kWatchFailed);
    }
    undo.armed = false;
    watch_ = std::move(watch);
    fd_ = fd;
}

void PosixSerialPort::Close() {
    if (!IsOpen()) return;
    // A device that has gone has no lines left to drop.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd_, TIOCMBIC, &lines) != 0 && !NoModemLines(errno) && !IsGone(errno)) {
        Fail(texts::kEscapeCommFunctionFailed);
    }
    Release();
}

void PosixSerialPort::Release() noexcept {
    if (!IsOpen()) return;
    // The watcher may be waiting for a handler that this very thread would have to run.
    watch_->Cancel();
    if (watcher_.joinable()) watcher_.join();
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_, TIOCMBIC, &lines);
    ::tcflush(fd_, TCIOFLUSH);
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
    lock_file_.Release();
    ::close(watch_->wake_read);
    ::close(watch_->wake_write);
    ::close(watch_->events);
    watch_.reset();
}

void PosixSerialPort::HandleLost(const std::string& message) {
    Release();
    const auto handler = on_lost;
    if (handler) handler(message);
}

void PosixSerialPort::Discard(bool receive, bool transmit) {
    if (!IsOpen()) Fail(texts::kPurgeCommFailed);
    if (!receive && !transmit) return;
    const int queues = receive && transmit ? TCIOFLUSH : receive ? TCIFLUSH : TCOFLUSH;
    if (::tcflush(fd_, queues) != 0) Fail(texts::kPurgeCommFailed);
}

void PosixSerialPort::WriteText(std::string_view text) {
    WriteBytes(text.data(), text.size());
}

void PosixSerialPort::WriteBytes(const void* data, std::size_t count) {
    if (!IsOpen()) Fail(texts::kWriteFailed);
    if (count == 0) return;
    const auto deadline =
        Clock::now() + kWriteConstant + kWritePerByte * static_cast<std::int64_t>(count);
    const auto* next = static_cast<const unsigned char*>(data);
    std::size_t left = count;
    while (left > 0) {
        const ssize_t written = ::write(fd_, next, left);
        if (written > 0) {
            next += written;
            left -= static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) Fail(texts::kWriteFailed);
        // The driver takes no more for now. A write that ends short at the time-out has failed:
        // ending it quietly would let the caller go on as if the far end had the bytes.
        const int wait = MillisecondsUntil(deadline);
        if (wait <= 0) Fail(texts::kWriteFailed);
        pollfd room{fd_, POLLOUT, 0};
        if (::poll(&room, 1, wait) < 0 && errno != EINTR) Fail(texts::kWriteFailed);
        if ((room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (room.revents & POLLOUT) == 0) {
            Fail(texts::kWriteFailed);
        }
    }
    // Until the bytes have left the driver, bounded by the same time-out; tcdrain() has none.
    // Bytes still queued at the time-out have not reached the line either.
    for (;;) {
        int queued = 0;
        if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
        const int wait = MillisecondsUntil(deadline);
        if (wait <= 0) Fail(texts::kWriteFailed);
        // About a millisecond a byte at 9600 baud; look again before the queue could be empty.
        ::poll(nullptr, 0, std::min({wait, queued + 1, kRecheckMs}));
    }
}

std::string PosixSerialPort::Read(int max_bytes) {
    if (!IsOpen()) Fail(texts::kReadFailed);
    if (max_bytes <= 0) return {};
    // Sized by what waits, not by what is asked: the engine may ask for far more than arrives.
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) != 0) waiting = 0;
    std::string bytes(static_cast<std::size_t>(std::min(max_bytes, std::max(waiting, 4096))), '\0');
    for (;;) {
        const ssize_t got = ::read(fd_, bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(static_cast<std::size_t>(got));
            return bytes;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return {};
        Fail(texts::kReadFailed);
    }
}

}  // namespace ovistat::serial
