#include "ui/kit/close_on_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <array>
#include <cerrno>

namespace ovistat::ui {
namespace {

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

void CloseEverything() {
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}

}  // namespace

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
    if (last == 0 || received_ != 0) return;
    received_ = last;
    close_();
}

}  // namespace ovistat::ui
