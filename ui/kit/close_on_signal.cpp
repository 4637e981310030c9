#include "ui/kit/close_on_signal.h"

#include <QApplication>
#include <csignal>

#if defined(_WIN32)
#include <windows.h>

#include <QMetaObject>
#include <atomic>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#endif

namespace ovistat::ui {
namespace {

void CloseEverything() {
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}

#if defined(_WIN32)
// Windows has no such signals. A program started from a console hears Ctrl+C, Ctrl+Break and the
// console's closing through a handler the system runs on a thread of its own; the handler asks
// the UI thread to close. For the console's closing, a logoff or a shutdown the system ends the
// process once the handler returns, so it waits (as long as the system allows) for the close.
std::atomic<CloseOnSignals*> g_self{nullptr};
std::atomic<bool> g_heard{false};
HANDLE g_closed = nullptr;

int SignalOf(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    // A second one ends the program at once, the default way.
    if (g_heard.exchange(true)) return FALSE;
    CloseOnSignals* self = g_self.load();
    if (self == nullptr) return FALSE;
    const int signal_number = SignalOf(event);
    QMetaObject::invokeMethod(
        self, [self, signal_number] { self->Heard(signal_number); }, Qt::QueuedConnection);
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) ::WaitForSingleObject(g_closed, 4000);
    return TRUE;
}
#else

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// The pipe's ends, written by the handler: only async-signal-safe calls touch them there.
int g_read_end = -1;
int g_write_end = -1;
std::array<struct sigaction, kSignals.size()> g_previous{};

void OnSignal(int signal_number) {
    const int saved = errno;
    const char byte = static_cast<char>(signal_number);
    // A full pipe already holds a byte the loop has yet to read: nothing is lost.
    [[maybe_unused]] const ssize_t written = ::write(g_write_end, &byte, 1);
    errno = saved;
}
#endif

}  // namespace

#if defined(_WIN32)
CloseOnSignals::CloseOnSignals(std::function<void()> close, QObject* parent)
    : QObject(parent), close_(close ? std::move(close) : CloseEverything) {
    g_closed = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_heard = false;
    g_self = this;
    if (!::SetConsoleCtrlHandler(OnConsoleEvent, TRUE)) g_self = nullptr;
}

CloseOnSignals::~CloseOnSignals() {
    if (g_self.load() == this) ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    g_self = nullptr;
    if (g_closed != nullptr) {
        ::SetEvent(g_closed);  // a handler waiting for the close may return now
        ::CloseHandle(g_closed);
        g_closed = nullptr;
    }
}

void CloseOnSignals::Heard(int signal_number) {
    if (received_ != 0) return;
    received_ = signal_number;
    close_();
}
#else
CloseOnSignals::CloseOnSignals(std::function<void()> close, QObject* parent)
    : QObject(parent), close_(close ? std::move(close) : CloseEverything) {
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return;  // the default ending stays
    g_read_end = ends[0];
    g_write_end = ends[1];
    notifier_ = new QSocketNotifier(g_read_end, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &CloseOnSignals::Drain);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Other calls go on as if nothing happened; a second same signal is the default one.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
}

CloseOnSignals::~CloseOnSignals() {
    if (notifier_ == nullptr) return;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    ::close(g_read_end);
    ::close(g_write_end);
    g_read_end = g_write_end = -1;
}

void CloseOnSignals::Drain() {
    char bytes[16];
    ssize_t got;
    int last = 0;
    while ((got = ::read(g_read_end, bytes, sizeof bytes)) > 0)
        last = static_cast<unsigned char>(bytes[got - 1]);
    if (last != 0) Heard(last);
}

void CloseOnSignals::Heard(int signal_number) {
    if (received_ != 0) return;
    received_ = signal_number;
    close_();
}
#endif

}  // namespace ovistat::ui
