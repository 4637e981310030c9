// The hatchery under load, as ovistat-hatchery runs it: N incubators (100 by default) each
// publishing live readings at R messages a second (16 by default: the line rate, 9600 baud,
// about 60 bytes a message) through one local Mosquitto broker into the real hatchery window
// (subscriber, table model and the table widget, shown offscreen, and its own history file).
// The publishers run in a child process, so the CPU share printed is the hatchery process's own
// (every thread of it). Prints that share, the broker's, the delay from the publisher's time
// stamp to the table updated (median, 99th percentile, worst), the messages lost, how often the
// table was updated and repainted, and the rows its history kept.
//
//   bench_hatchery_feed [seconds=20] [incubators=100] [messages a second each=16]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "history/history_reader.h"
#include "publish/publisher.h"
#include "publish/subscriber.h"
#include "tests/publish/mosquitto_broker.h"
#include "tests/support/temp_folder.h"
#include "ui/hatchery/hatchery_history.h"
#include "ui/hatchery/hatchery_table.h"
#include "ui/hatchery/hatchery_window.h"

namespace {

using namespace ovistat;
using ovistat::publish::testing::LocalClient;
using Clock = std::chrono::steady_clock;
constexpr double kLineRate = 16;  // messages a second per incubator

// Counts the paints of the table's viewport, and the shortest time between two: over the whole
// run, and once every row is there (the rows' first appearance lays the table out and paints it
// twice in a row, once).
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const auto now = Clock::now();
            if (paints > 0) shortest = std::min(shortest, now - last);
            if (paints > 0 && steady && steady_paints++ > 0)
                shortest_steady = std::min(shortest_steady, now - last);
            last = now;
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
    long paints = 0;
    bool steady = false;  // set once the update after every row's arrival is done
    long steady_paints = 0;
    Clock::time_point last{};
    Clock::duration shortest = Clock::duration::max();
    Clock::duration shortest_steady = Clock::duration::max();
};

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// User plus system time of another process (or, with `thread`, of one of our threads), from
// /proc.
double CpuSecondsOf(pid_t pid, bool thread = false) {
    std::ifstream stat(thread ? "/proc/self/task/" + std::to_string(pid) + "/stat"
                              : "/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int k = 3; k <= 15 && fields >> field; ++k) {
        if (k == 14) utime = std::stod(field);
        if (k == 15) stime = std::stod(field);
    }
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// CPU seconds of each thread of this process, by thread id.
std::vector<std::pair<int, double>> ThreadCpu() {
    std::vector<std::pair<int, double>> threads;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        const int tid = std::stoi(entry.path().filename().string());
        threads.emplace_back(tid, CpuSecondsOf(tid, true));
    }
    return threads;
}

// The child: `count` publishers at `rate` messages a second each, round robin, for `seconds`;
// prints how many it handed over at the end.
int RunPublishers(int port, int count, double seconds, double rate) {
    std::vector<std::unique_ptr<publish::Publisher>> publishers;
    for (int k = 0; k < count; ++k) {
        publishers.push_back(std::make_unique<publish::Publisher>(
            LocalClient(port, "inc-" + std::to_string(k + 1))));
        publishers.back()->SetSerialPort("/dev/ttyUSB0");
        publishers.back()->Start();
    }
    for (const auto& publisher : publishers)
        while (publisher->Status().state != publish::LinkState::kConnected)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::puts("ready");
    std::fflush(stdout);
    const auto step = std::chrono::duration<double>(1.0 / (rate * count));
    long sent = 0;
    const auto start = Clock::now();
    publish::LiveReadings live{{{0, 3750, 3752, 3748, 3751, 3750, 3751, 55, 0, 0, 0, 0}, 11}, {}};
    for (long n = 0;; ++n) {
        const auto due = start + std::chrono::duration_cast<Clock::duration>(step * n);
        if (due - start > std::chrono::duration<double>(seconds)) break;
        std::this_thread::sleep_until(due);
        live.raw[1] = 3700 + static_cast<int>(n % 100);
        live.raw[8] = static_cast<int>(n % 60);
        live.time = publish::WallClock::now();
        publishers[static_cast<std::size_t>(n % count)]->PublishLive(live);
        ++sent;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    std::size_t dropped = 0;
    for (const auto& publisher : publishers)
        dropped += publisher->DroppedLive();
    std::printf("sent %ld %zu\n", sent, dropped);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--publishers")
        return RunPublishers(std::stoi(argv[2]), std::stoi(argv[3]), std::stod(argv[4]),
                             std::stod(argv[5]));
    const double seconds = argc > 1 ? std::stod(argv[1]) : 20;
    const int count = argc > 2 ? std::stoi(argv[2]) : 100;
    const double rate = argc > 3 ? std::stod(argv[3]) : kLineRate;
    if (publish::testing::MosquittoBroker::Program().empty()) {
        std::puts("bench_hatchery_feed: the mosquitto broker is not installed");
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    test_support::TempFolder folder("ovistat-bench-hatchery");
    publish::testing::MosquittoBroker broker(folder.path() / "broker", {});

    // The window starts two threads, in this order: its history's writer, then the subscriber's
    // network thread; the threads that are new after it are named so.
    std::vector<int> before_window;
    for (const auto& [tid, seconds_then] : ThreadCpu())
        before_window.push_back(tid);
    // With its own history, as the program runs it: every incubator recorded, a row a second.
    ui::HatcheryWindow window(LocalClient(broker.port(), ""), {}, ',', nullptr, {},
                              (folder.path() / "hatchery.sqlite").string());
    window.resize(1400, 900);
    window.show();
    PaintCounter painted;
    window.View().viewport()->installEventFilter(&painted);
    std::vector<double> delays_ms;
    delays_ms.reserve(static_cast<std::size_t>(seconds * rate * count * 1.1));
    long received = 0;
    bool all_rows_seen = false;
    window.SetUpdateObserver([&](const std::vector<publish::IncubatorMessage>& messages) {
        const auto now = publish::WallClock::now();
        if (!painted.steady && window.Table().rowCount() == count) {
            if (all_rows_seen) painted.steady = true;
            all_rows_seen = true;
        }
        for (const auto& message : messages) {
            if (message.topic != publish::Topic::kLive || !message.live.time) continue;
            ++received;
            delays_ms.push_back(
                std::chrono::duration<double, std::milli>(now - *message.live.time).count());
        }
    });
    const auto connected_by = Clock::now() + std::chrono::seconds(10);
    while (!window.BrokerLine().contains(QStringLiteral("з'єднано з")) &&
           Clock::now() < connected_by)
        application.processEvents(QEventLoop::AllEvents, 10);

    int out[2];
    if (::pipe(out) != 0) return 1;
    const std::string self = "/proc/self/exe";
    const std::string port = std::to_string(broker.port());
    const std::string n = std::to_string(count);
    const std::string s = std::to_string(seconds);
    const std::string r = std::to_string(rate);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::execl(self.c_str(), argv[0], "--publishers", port.c_str(), n.c_str(), s.c_str(),
                r.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    char ready[8] = {};
    if (::read(out[0], ready, 6) <= 0) return 1;  // "ready\n"

    // Measured from here: the child's publishers are connected and start now.
    const auto wall_start = Clock::now();
    const double cpu_start = CpuSeconds();
    const double broker_start = CpuSecondsOf(broker.pid());
    const auto threads_start = ThreadCpu();
    const long paints_start = painted.paints;
    painted.shortest = Clock::duration::max();  // the window's first paints are not the feed's
    const int updates_start = window.Updates();
    const long posted_start = window.Posted();
    const int changes_start = window.Table().ChangesAnnounced();
    int status = 0;
    bool child_done = false;
    auto quiet_since = Clock::now();
    long seen = 0;
    // The window's own event loop, as the program runs it; a timer looks for the end.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (received != seen) {
            seen = received;
            quiet_since = Clock::now();
        }
        if (!child_done && ::waitpid(child, &status, WNOHANG) == child) child_done = true;
        if (child_done && Clock::now() - quiet_since > std::chrono::milliseconds(1000))
            application.quit();
    });
    watch.start(250);
    application.exec();
    const double wall = std::chrono::duration<double>(Clock::now() - wall_start).count();
    const double cpu = CpuSeconds() - cpu_start;
    long history_rows = 0;
    const std::uint64_t history_dropped = window.History()->Store().dropped();
    if (window.History()->Store().Flush(std::chrono::seconds(10))) {
        history::HistoryReader reader(window.History()->path());
        reader.ForEachRow(INT64_MIN, INT64_MAX, [&](const history::StoredRow&) {
            ++history_rows;
            return true;
        });
    }
    const double broker_cpu = CpuSecondsOf(broker.pid()) - broker_start;
    std::vector<std::pair<int, double>> thread_shares;
    for (const auto& [tid, seconds_now] : ThreadCpu()) {
        double before = 0;
        for (const auto& [old_tid, seconds_then] : threads_start)
            if (old_tid == tid) before = seconds_then;
        if (seconds_now - before > 0.001 * wall)
            thread_shares.emplace_back(tid, 100.0 * (seconds_now - before) / wall);
    }
    const long paints = painted.paints - paints_start;
    const int updates = window.Updates() - updates_start;
    const long posted = window.Posted() - posted_start;
    const int changes = window.Table().ChangesAnnounced() - changes_start;
    char report[64] = {};
    const ssize_t got = ::read(out[0], report, sizeof report - 1);
    long sent = 0;
    std::size_t dropped_at_publisher = 0;
    if (got > 0) std::sscanf(report, "sent %ld %zu", &sent, &dropped_at_publisher);

    std::sort(delays_ms.begin(), delays_ms.end());
    const auto at = [&](double q) {
        return delays_ms.empty()
                   ? 0.0
                   : delays_ms[std::min(delays_ms.size() - 1,
                                        static_cast<std::size_t>(q * delays_ms.size()))];
    };
    std::printf(
        "hatchery feed: %d incubators at %.0f messages/s each for %.0f s through one broker into "
        "the hatchery window (table shown offscreen)\n",
        count, rate, seconds);
    std::printf(
        "  live messages            sent %ld, received %ld, lost %ld (%.2f %%), rows %d\n", sent,
        received, sent - received,
        sent > 0 ? 100.0 * static_cast<double>(sent - received) / static_cast<double>(sent) : 0.0,
        window.Table().rowCount());
    std::printf(
        "  hatchery CPU share       %.1f %% of one core (whole process: network thread, "
        "table, widget; target 10 %%)\n",
        100.0 * cpu / wall);
    std::vector<int> started;
    for (const auto& [tid, seconds_then] : threads_start)
        if (std::find(before_window.begin(), before_window.end(), tid) == before_window.end())
            started.push_back(tid);
    std::sort(started.begin(), started.end());
    const auto thread_name = [&](int tid) -> const char* {
        if (tid == ::getpid()) return "UI";
        if (started.size() >= 2 && tid == started[0]) return "history writer";
        if (started.size() >= 2 && tid == started[1]) return "network";
        return "other";
    };
    std::printf("  by thread               ");
    for (const auto& [tid, share] : thread_shares)
        std::printf(" %s %.1f %%", thread_name(tid), share);
    std::printf("\n  broker CPU share         %.1f %% of one core\n", 100.0 * broker_cpu / wall);
    std::printf(
        "  delay to the table       median %.1f ms, 99th percentile %.1f ms, worst %.1f ms\n",
        at(0.5), at(0.99), delays_ms.empty() ? 0.0 : delays_ms.back());
    std::printf(
        "  table updates            %.1f a second (%d in all), dataChanged %d, repaints "
        "%.1f a second, shortest gap between two %.0f ms (%.0f ms once every row is there)\n",
        updates / wall, updates, changes, static_cast<double>(paints) / wall,
        paints > 1 ? std::chrono::duration<double, std::milli>(painted.shortest).count() : 0.0,
        painted.steady_paints > 1
            ? std::chrono::duration<double, std::milli>(painted.shortest_steady).count()
            : 0.0);
    std::printf(
        "  drains posted            %.1f a second (%ld in all: one each time the inbox fills "
        "from empty)\n",
        static_cast<double>(posted) / wall, posted);
    std::printf(
        "  history                  %ld rows kept (a row a second per incubator), %llu "
        "dropped\n",
        history_rows, static_cast<unsigned long long>(history_dropped));
    std::printf("  dropped: in the publishers' queues %zu, in the hatchery's inbox %zu\n",
                dropped_at_publisher, window.Feed().Dropped());
    return 0;
}
