#include "serial/win32_serial_port.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "link/serial_texts.h"
#include "serial/arrival_handoff.h"
#include "serial/port_name_order.h"

namespace ovistat::serial {

using link::SerialError;
namespace texts = link::texts;

namespace {

// How often the watcher looks at the queue when no event tells it (wine), and how long it trusts
// an event path that has worked before it looks anyway.
constexpr DWORD kPollMs = 5;
constexpr DWORD kEventSafetyMs = 200;
// The write time-outs of the line: per byte and for the whole write.
constexpr DWORD kWritePerByteMs = 100;
constexpr DWORD kWriteConstantMs = 1000;
constexpr DWORD kQueueSize = 4096;

[[noreturn]] void Fail(const char* text) {
    throw SerialError(text);
}

// The errors of a COM port whose device went away: an unplugged USB adapter, or under wine the
// pseudo-terminal's far end closed.
bool IsGone(DWORD error) {
    switch (error) {
        case ERROR_NOT_READY:
        case ERROR_BAD_COMMAND:
        case ERROR_ACCESS_DENIED:
        case ERROR_INVALID_HANDLE:
        case ERROR_GEN_FAILURE:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEVICE_REMOVED:
        case ERROR_OPERATION_ABORTED:
            return true;
        default:
            return false;
    }
}

// A pseudo-terminal behind wine, or an adapter without them, has no modem lines to drop.
bool NoModemLines(DWORD error) {
    return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_PARAMETER ||
           error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED;
}

const char* OpenFailureText(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_NOT_READY:
            return texts::kNoSuchPort;
        case ERROR_ACCESS_DENIED:  // a COM port another program holds refuses a second open so
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            return texts::kPortBusy;
        default:
            return texts::kOpenFailed;
    }
}

std::wstring Widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(size, 0)), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                          size);
    return wide;
}

std::string Narrow(const wchar_t* wide, std::size_t length) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0,
                                           nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(size, 0)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), utf8.data(), size, nullptr,
                          nullptr);
    return utf8;
}

struct Handle {
    HANDLE h = nullptr;
    Handle() = default;
    explicit Handle(HANDLE handle) : h(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Reset(); }
    void Reset() {
        if (h && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
        h = nullptr;
    }
    bool Valid() const { return h && h != INVALID_HANDLE_VALUE; }
};

// One overlapped operation on the UI thread: started, then waited for up to `timeout_ms`; an
// operation still running then is cancelled. False when it failed or timed out.
bool Finish(HANDLE device, OVERLAPPED& overlapped, BOOL started, DWORD timeout_ms, DWORD& done) {
    if (!started && ::GetLastError() != ERROR_IO_PENDING) return false;
    if (::WaitForSingleObject(overlapped.hEvent, timeout_ms) != WAIT_OBJECT_0) {
        ::CancelIoEx(device, &overlapped);
        ::GetOverlappedResult(device, &overlapped, &done, TRUE);
        return false;
    }
    return ::GetOverlappedResult(device, &overlapped, &done, FALSE) != FALSE;
}

}  // namespace

std::wstring Win32DevicePathOf(const std::string& port_name) {
    if (port_name.find('\\') != std::string::npos) return Widen(port_name);
    return L"\\\\.\\" + Widen(port_name);
}

// What the watcher thread and the UI thread share for one open of the port. Tasks posted to the
// UI thread keep it alive, so a task that runs after the close finds it cancelled and does
// nothing.
struct Win32SerialPort::Watch : ArrivalHandoff<Win32SerialPort::Watch> {
    Handle device;
    Handle stop;                      // set: the watcher leaves
    Win32SerialPort* port = nullptr;  // touched on the UI thread only, and only while not cancelled
    // Bytes known to wait: what the watcher or the handler's notification last saw, less what
    // the UI thread has taken since. The watcher, the notification and the reads keep it under
    // the mutex together with their look at the queue, so bytes one of them has counted never
    // count as new for the other.
    std::int64_t known = 0;
    std::int64_t consumed = 0;
    bool discarded = false;

    void Cancel() {
        MarkCancelled();
        ::SetEvent(stop.h);
    }

    // Looks at the queue (with the mutex held): false when the device has gone. `arrival`: more
    // waits than was known to.
    bool LookLocked(DWORD& count, DWORD& error, bool& arrival) {
        if (!Waiting(count, error)) return false;
        const std::int64_t left = discarded ? 0 : std::max<std::int64_t>(0, known - consumed);
        arrival = count > left;
        known = count;
        consumed = 0;
        discarded = false;
        return true;
    }

    // The bytes waiting, or false when the device has gone (`error` then says why).
    bool Waiting(DWORD& count, DWORD& error) {
        DWORD errors = 0;
        COMSTAT status{};
        if (!::ClearCommError(device.h, &errors, &status)) {
            error = ::GetLastError();
            return false;
        }
        count = status.cbInQue;
        return true;
    }

    // The UI thread. The count is what waits now: bytes a handler left unread come with it, and
    // bytes a read took meanwhile do not.
    void RunHandler(const std::shared_ptr<Watch>& self) {
        DWORD count = 0, error = 0;
        bool looked = false;
        {
            std::lock_guard lock(mutex);
            if (cancelled) return;
            arrived = false;  // what came so far is in the count taken here
            bool ignored = false;
            looked = LookLocked(count, error, ignored);
        }
        const HandlerRun run(self);
        if (!looked || count == 0) return;
        const auto handler = port->on_rx_char;
        if (handler) handler(static_cast<int>(std::min<DWORD>(count, 1u << 30)));
    }

    void PostLost(const std::shared_ptr<Watch>& self, const char* message) {
        post([self, message] {
            if (!self->Cancelled()) self->port->HandleLost(message);
        });
    }

    // The watcher thread. Each wake-up (an event, or the poll's time when events do not come)
    // looks at the queue with ClearCommError: a count above what is known to wait is an arrival.
    // Reads and discards of the UI thread lower what is known to wait, so a byte arriving after
    // them is not missed.
    static void Run(std::shared_ptr<Watch> self) {
        Watch& watch = *self;
        Handle wait_done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!wait_done.Valid()) {
            watch.PostLost(self, texts::kWatchFailed);
            return;
        }
        bool events_work = false;  // a wait has come back with bytes: trust the events
        bool events_fail = false;  // waits come back empty at once: poll instead
        int empty_waits = 0;
        try {
            for (;;) {
                if (!events_fail) {
                    OVERLAPPED overlapped{};
                    overlapped.hEvent = wait_done.h;
                    ::ResetEvent(wait_done.h);
                    DWORD mask = 0;
                    bool came = ::WaitCommEvent(watch.device.h, &mask, &overlapped) != FALSE;
                    bool by_itself = true;  // came back without our ending it
                    if (!came && ::GetLastError() == ERROR_IO_PENDING) {
                        const HANDLE handles[2] = {watch.stop.h, wait_done.h};
                        const DWORD woke = ::WaitForMultipleObjects(
                            2, handles, FALSE, events_work ? kEventSafetyMs : 4 * kPollMs);
                        by_itself = woke == WAIT_OBJECT_0 + 1;
                        // A new mask ends a wait still running, so it can be collected here.
                        if (!by_itself) ::SetCommMask(watch.device.h, EV_RXCHAR | EV_ERR);
                        DWORD ignored = 0;
                        came = ::GetOverlappedResult(watch.device.h, &overlapped, &ignored, TRUE) !=
                               FALSE;
                        if (woke == WAIT_OBJECT_0) return;
                    }
                    if (came && (mask & EV_RXCHAR) != 0) {
                        events_work = true;
                        empty_waits = 0;
                    } else if (by_itself && ++empty_waits >= 3 && !events_work) {
                        events_fail = true;  // wine on a pseudo-terminal: error 995 at once
                    }
                }
                if (events_fail && ::WaitForSingleObject(watch.stop.h, kPollMs) == WAIT_OBJECT_0) {
                    return;
                }
                if (watch.Cancelled()) return;

                DWORD count = 0, error = 0;
                bool arrival = false;
                bool looked;
                {
                    std::lock_guard lock(watch.mutex);
                    looked = watch.LookLocked(count, error, arrival);
                }
                if (!looked) {
                    watch.PostLost(
                        self, IsGone(error) ? texts::kDeviceLost : texts::kClearCommErrorFailed);
                    return;
                }
                if (arrival) watch.Arrived(self);
            }
        } catch (...) {
            // The post function failed: nothing can reach the UI thread any more.
        }
    }
};

Win32SerialPort::Win32SerialPort(link::PostToUiThread post_to_ui_thread)
    : post_(std::move(post_to_ui_thread)) {
    if (!post_) throw std::invalid_argument("Win32SerialPort needs a way to reach the UI thread");
}

Win32SerialPort::~Win32SerialPort() {
    Release();
}

std::vector<std::string> Win32SerialPort::ListPorts() {
    HKEY key = nullptr;
    const LONG opened = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0,
                                        KEY_QUERY_VALUE, &key);
    std::vector<std::string> names;
    if (opened == ERROR_FILE_NOT_FOUND) return names;  // no serial port at all
    if (opened != ERROR_SUCCESS) Fail(texts::kPortListFailed);
    for (DWORD index = 0;; ++index) {
        wchar_t value_name[256];
        DWORD name_size = 256;
        wchar_t data[256];
        DWORD data_size = sizeof data;
        DWORD type = 0;
        const LONG got = ::RegEnumValueW(key, index, value_name, &name_size, nullptr, &type,
                                         reinterpret_cast<BYTE*>(data), &data_size);
        if (got == ERROR_NO_MORE_ITEMS) break;
        if (got != ERROR_SUCCESS) {
            ::RegCloseKey(key);
            Fail(texts::kPortListFailed);
        }
        if (type != REG_SZ) continue;
        std::size_t length = data_size / sizeof(wchar_t);
        while (length > 0 && data[length - 1] == L'\0')
            --length;
        if (length > 0) names.push_back(Narrow(data, length));
    }
    ::RegCloseKey(key);
    SortPortNames(names);
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

void Win32SerialPort::SetPortName(const std::string& name) {
    if (IsOpen()) Fail(texts::kPropertyWhileOpen);
    name_ = name;
}

void Win32SerialPort::Open() {
    if (IsOpen()) return;
    if (name_.empty()) Fail(texts::kNoSuchPort);
    auto watch = std::make_shared<Watch>();
    // No sharing: a COM port is one program's at a time, as Windows has always kept it.
    watch->device.h = ::CreateFileW(Win32DevicePathOf(name_).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (!watch->device.Valid()) Fail(OpenFailureText(::GetLastError()));
    const HANDLE device = watch->device.h;
    if (::GetFileType(device) != FILE_TYPE_CHAR) Fail(texts::kNoSuchPort);
    if (!::SetupComm(device, kQueueSize, kQueueSize)) Fail(texts::kSetupCommFailed);

    DCB line{};
    line.DCBlength = sizeof line;
    if (!::GetCommState(device, &line)) Fail(texts::kSetCommStateFailed);
    line.BaudRate = CBR_9600;
    line.ByteSize = 8;
    line.Parity = NOPARITY;
    line.StopBits = ONESTOPBIT;
    line.fBinary = TRUE;
    line.fParity = FALSE;
    line.fOutxCtsFlow = FALSE;
    line.fOutxDsrFlow = FALSE;
    line.fDtrControl = DTR_CONTROL_ENABLE;
    line.fRtsControl = RTS_CONTROL_ENABLE;
    line.fDsrSensitivity = FALSE;
    line.fOutX = FALSE;
    line.fInX = FALSE;
    line.fErrorChar = FALSE;
    line.fNull = FALSE;
    line.fAbortOnError = FALSE;
    if (!::SetCommState(device, &line)) Fail(texts::kSetCommStateFailed);

    // Reads return at once with what has arrived; writes end at the line's time-out.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.WriteTotalTimeoutMultiplier = kWritePerByteMs;
    timeouts.WriteTotalTimeoutConstant = kWriteConstantMs;
    if (!::SetCommTimeouts(device, &timeouts)) Fail(texts::kSetCommTimeoutsFailed);
    if (!::SetCommMask(device, EV_RXCHAR | EV_ERR)) Fail(texts::kWatchFailed);
    // A port opens with empty queues, whatever reached the device before.
    ::PurgeComm(device, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);

    watch->stop.h = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!watch->stop.Valid()) Fail(texts::kWatchFailed);
    watch->post = post_;
    watch->port = this;
    try {
        watcher_ = std::thread(&Watch::Run, watch);
    } catch (const std::system_error&) {
        Fail(texts::kWatchFailed);
    }
    watch_ = std::move(watch);
}

void Win32SerialPort::Close() {
    if (!IsOpen()) return;
    // A device that has gone has no lines left to drop.
    for (const DWORD line : {CLRDTR, CLRRTS}) {
        if (!::EscapeCommFunction(watch_->device.h, line)) {
            const DWORD error = ::GetLastError();
            if (!IsGone(error) && !NoModemLines(error)) Fail(texts::kEscapeCommFunctionFailed);
        }
    }
    Release();
}

void Win32SerialPort::Release() noexcept {
    if (!watch_) return;
    watch_->Cancel();
    if (watcher_.joinable()) watcher_.join();
    ::PurgeComm(watch_->device.h, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
    watch_->device.Reset();
    watch_.reset();  // tasks still queued hold the rest until they have run
}

void Win32SerialPort::HandleLost(const std::string& message) {
    Release();
    const auto handler = on_lost;
    if (handler) handler(message);
}

void Win32SerialPort::Discard(bool receive, bool transmit) {
    if (!IsOpen()) Fail(texts::kPurgeCommFailed);
    if (!receive && !transmit) return;
    const DWORD queues = (receive ? PURGE_RXCLEAR : 0) | (transmit ? PURGE_TXCLEAR : 0);
    std::lock_guard lock(watch_->mutex);  // the watcher's look sees the queue and the note together
    if (!::PurgeComm(watch_->device.h, queues)) Fail(texts::kPurgeCommFailed);
    if (receive) watch_->discarded = true;
}

void Win32SerialPort::WriteText(std::string_view text) {
    WriteBytes(text.data(), text.size());
}

void Win32SerialPort::WriteBytes(const void* data, std::size_t count) {
    if (!IsOpen()) Fail(texts::kWriteFailed);
    if (count == 0) return;
    Handle done_event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!done_event.Valid()) Fail(texts::kWriteFailed);
    const auto* next = static_cast<const char*>(data);
    std::size_t left = count;
    // The line's own time-out ends the write; the wait allows a little more before it gives up.
    const DWORD limit = kWriteConstantMs +
                        kWritePerByteMs * static_cast<DWORD>(std::min<std::size_t>(count, 1 << 20));
    while (left > 0) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = done_event.h;
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1 << 20));
        const BOOL started = ::WriteFile(watch_->device.h, next, chunk, nullptr, &overlapped);
        // A write that ends short at the time-out has failed: ending it quietly would let the
        // caller go on as if the far end had the bytes.
        if (!Finish(watch_->device.h, overlapped, started, limit + 500, written) || written == 0) {
            Fail(texts::kWriteFailed);
        }
        next += written;
        left -= written;
    }
}

std::string Win32SerialPort::Read(int max_bytes) {
    if (!IsOpen()) Fail(texts::kReadFailed);
    if (max_bytes <= 0) return {};
    // The watcher's look sees the queue and what was taken from it together.
    std::lock_guard lock(watch_->mutex);
    DWORD waiting = 0, error = 0;
    if (!watch_->Waiting(waiting, error)) Fail(texts::kReadFailed);
    if (waiting == 0) return {};
    std::string bytes(std::min<std::size_t>(static_cast<std::size_t>(max_bytes), waiting), '\0');
    Handle done_event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!done_event.Valid()) Fail(texts::kReadFailed);
    OVERLAPPED overlapped{};
    overlapped.hEvent = done_event.h;
    DWORD got = 0;
    const BOOL started = ::ReadFile(watch_->device.h, bytes.data(),
                                    static_cast<DWORD>(bytes.size()), nullptr, &overlapped);
    if (!Finish(watch_->device.h, overlapped, started, kWriteConstantMs, got)) {
        Fail(texts::kReadFailed);
    }
    bytes.resize(got);
    watch_->consumed += got;
    return bytes;
}

}  // namespace ovistat::serial
