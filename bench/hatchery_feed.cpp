// The hatchery under load: N incubators (100 by default) each publishing live readings at the
// line rate (16 messages a second: 9600 baud, about 60 bytes a message) through one local
// Mosquitto broker into one hatchery view model (the subscriber and the view's table model, as
// ovistat-hatchery runs them). The publishers run in a child process, so the view's CPU share is
// this process's own. Prints the view's CPU share, the broker's, and the end-to-end delay from
// the publisher's time stamp to the row updated (median, 99th percentile, worst).
//
//   bench_hatchery_feed [seconds=20] [incubators=100]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "publish/publisher.h"
#include "publish/subscriber.h"
#include "tests/publish/mosquitto_broker.h"
#include "tests/support/temp_folder.h"
#include "ui/hatchery/hatchery_table.h"

namespace {

using namespace ovistat;
using Clock = std::chrono::steady_clock;
constexpr int kLineRate = 16;  // messages a second per incubator

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// User plus system time of another process, from /proc.
double CpuSecondsOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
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

publish::BrokerSettings Local(int port, const std::string& name) {
    publish::BrokerSettings settings;
    settings.port = port;
    settings.name = name;
    settings.retry_min = std::chrono::milliseconds(100);
    settings.retry_max = std::chrono::milliseconds(500);
    return settings;
}

// The child: `count` publishers at the line rate each, round robin, for `seconds`.
int RunPublishers(int port, int count, double seconds) {
    std::vector<std::unique_ptr<publish::Publisher>> publishers;
    for (int k = 0; k < count; ++k) {
        publishers.push_back(
            std::make_unique<publish::Publisher>(Local(port, "inc-" + std::to_string(k + 1))));
        publishers.back()->SetSerialPort("/dev/ttyUSB0");
        publishers.back()->Start();
    }
    for (const auto& publisher : publishers)
        while (publisher->Status().state != publish::LinkState::kConnected)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::puts("ready");
    std::fflush(stdout);
    const auto step = std::chrono::duration<double>(1.0 / (kLineRate * count));
    const auto start = Clock::now();
    publish::LiveReadings live{{0, 3750, 3752, 3748, 3751, 3750, 3751, 55, 0, 0, 0, 0}, 11, {}};
    for (long n = 0;; ++n) {
        const auto due = start + std::chrono::duration_cast<Clock::duration>(step * n);
        if (due - start > std::chrono::duration<double>(seconds)) break;
        std::this_thread::sleep_until(due);
        live.raw[1] = 3700 + static_cast<int>(n % 100);
        live.raw[8] = static_cast<int>(n % 60);
        live.time = publish::WallClock::now();
        publishers[static_cast<std::size_t>(n % count)]->PublishLive(live);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--publishers")
        return RunPublishers(std::stoi(argv[2]), std::stoi(argv[3]), std::stod(argv[4]));
    const double seconds = argc > 1 ? std::stod(argv[1]) : 20;
    const int count = argc > 2 ? std::stoi(argv[2]) : 100;
    if (publish::testing::MosquittoBroker::Program().empty()) {
        std::puts("bench_hatchery_feed: the mosquitto broker is not installed");
        return 0;
    }
    QCoreApplication application(argc, argv);
    test_support::TempFolder folder("ovistat-bench-hatchery");
    publish::testing::MosquittoBroker broker(folder.path() / "broker", {});

    std::mutex mutex;
    std::condition_variable cue;
    bool arrived = false;
    publish::Subscriber subscriber(Local(broker.port(), ""), [&] {
        std::lock_guard lock(mutex);
        arrived = true;
        cue.notify_one();
    });
    subscriber.Start();
    while (subscriber.Status().state != publish::LinkState::kConnected)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ui::HatcheryTable table(',');

    int out[2];
    if (::pipe(out) != 0) return 1;
    const std::string self = "/proc/self/exe";
    const std::string port = std::to_string(broker.port());
    const std::string n = std::to_string(count);
    const std::string s = std::to_string(seconds);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::execl(self.c_str(), argv[0], "--publishers", port.c_str(), n.c_str(), s.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    char ready[8] = {};
    if (::read(out[0], ready, sizeof ready - 1) <= 0) return 1;

    std::vector<double> delays_ms;
    delays_ms.reserve(static_cast<std::size_t>(seconds * kLineRate * count * 1.1));
    const auto wall_start = Clock::now();
    const double cpu_start = CpuSeconds();
    const double broker_start = CpuSecondsOf(broker.pid());
    int status = 0;
    bool child_done = false;
    auto quiet_since = Clock::now();
    while (true) {
        {
            std::unique_lock lock(mutex);
            cue.wait_for(lock, std::chrono::milliseconds(100), [&] { return arrived; });
            arrived = false;
        }
        const auto messages = subscriber.Take();
        table.Apply(messages);
        const auto now = publish::WallClock::now();
        for (const auto& message : messages) {
            if (message.topic != publish::Topic::kLive || !message.live.time) continue;
            delays_ms.push_back(
                std::chrono::duration<double, std::milli>(now - *message.live.time).count());
        }
        if (!messages.empty()) quiet_since = Clock::now();
        if (!child_done && ::waitpid(child, &status, WNOHANG) == child) child_done = true;
        if (child_done && Clock::now() - quiet_since > std::chrono::milliseconds(500)) break;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - wall_start).count();
    const double cpu = CpuSeconds() - cpu_start;
    const double broker_cpu = CpuSecondsOf(broker.pid()) - broker_start;

    std::sort(delays_ms.begin(), delays_ms.end());
    const auto at = [&](double q) {
        return delays_ms.empty()
                   ? 0.0
                   : delays_ms[std::min(delays_ms.size() - 1,
                                        static_cast<std::size_t>(q * delays_ms.size()))];
    };
    const double sent = seconds * kLineRate * count;
    std::printf(
        "hatchery feed: %d incubators at %d messages/s each for %.0f s through one broker\n", count,
        kLineRate, seconds);
    std::printf("  live messages received   %zu of about %.0f (%.1f %%), rows %d\n",
                delays_ms.size(), sent, 100.0 * delays_ms.size() / sent, table.rowCount());
    std::printf("  view CPU share           %.1f %% of one core (subscriber thread + model)\n",
                100.0 * cpu / wall);
    std::printf("  broker CPU share         %.1f %% of one core\n", 100.0 * broker_cpu / wall);
    std::printf(
        "  end-to-end delay         median %.2f ms, 99th percentile %.2f ms, worst %.2f ms\n",
        at(0.5), at(0.99), delays_ms.empty() ? 0.0 : delays_ms.back());
    std::printf("  (time stamps carry milliseconds: each delay reads up to 1 ms long)\n");
    std::printf("  dropped in the subscriber's inbox: %zu, unreadable: %zu\n", subscriber.Dropped(),
                subscriber.Rejected());
    return 0;
}
