// Memory of three weeks of live readings: at the full line rate with every value changing every
// message, without and with STOP and START twice a day (target under 1 GiB each), and at one
// message a second with slowly changing values (target under 256 MiB). Each case runs in a child
// process of its own, so its peak resident size is its own. Prints figures; asserts nothing.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/live_feed.h"
#include "chart/series_store.h"

namespace {

using ovistat::bench::LiveFeed;
using ovistat::bench::MessageShape;

constexpr double kSecondsIn21Days = 21.0 * 24 * 3600;
constexpr double kLineBytesPerSecond = 960;  // 9600 baud, 8N1
constexpr double kMiB = 1024.0 * 1024.0;

long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    }
    return -1;
}

struct Case {
    const char* name;
    double messages;
    int change_every;
    int restarts;  // STOP and START spread over the run
    double target_mib;
};

int RunCase(const Case& c) {
    const long rss_before = StatusKiB("VmRSS:");
    ovistat::chart::ChartStore store;
    LiveFeed feed(42, c.change_every);
    const auto messages = static_cast<std::uint64_t>(c.messages);
    const std::uint64_t restart_every = c.restarts > 0 ? messages / (c.restarts + 1) : 0;
    const auto start = std::chrono::steady_clock::now();
    double longest_restart_ms = 0;  // the first message after START, which freezes an epoch
    for (std::uint64_t m = 0; m < messages; ++m) {
        if (restart_every != 0 && m != 0 && m % restart_every == 0) {
            feed.Restart();
            const auto t0 = std::chrono::steady_clock::now();
            feed.AddMessage(store);
            longest_restart_ms = std::max(
                longest_restart_ms,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count());
            continue;
        }
        feed.AddMessage(store);
    }
    for (int s = 1; s <= ovistat::chart::ChartStore::kSeriesCount; ++s)
        store.Series(s).FinishCompaction();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double points = static_cast<double>(store.PointCount());
    const double runs = static_cast<double>(store.RunCount());
    const double own = static_cast<double>(store.MemoryBytes());
    const double peak = static_cast<double>(StatusKiB("VmHWM:")) * 1024.0;
    const double grown = static_cast<double>(StatusKiB("VmRSS:") - rss_before) * 1024.0;
    std::printf("%s\n", c.name);
    std::printf("  messages %.3g, wire bytes %.3g, points %.4g, runs %.4g (%.2f points a run)\n",
                c.messages, c.messages * MessageShape::kWireBytes, points, runs, points / runs);
    std::printf("  fed in %.1f s: %.1f M points/s\n", seconds, points / seconds / 1e6);
    if (c.restarts > 0) {
        std::printf(
            "  %d restarts, levels per series now %zu; the longest first message after a "
            "restart took %.2f ms (compaction runs on a worker thread)\n",
            c.restarts, store.Series(1).LevelCount(), longest_restart_ms);
    }
    std::printf("  store's own count %.1f MiB: %.3f bytes a point, %.2f bytes a run\n", own / kMiB,
                own / points, own / runs);
    std::printf(
        "  resident: grew %.1f MiB, peak (VmHWM) %.1f MiB; target under %.0f MiB: %s "
        "(peak / target %.2f)\n",
        grown / kMiB, peak / kMiB, c.target_mib, peak / kMiB < c.target_mib ? "met" : "MISSED",
        peak / kMiB / c.target_mib);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;  // e.g. 0.1 for a quick look
    const double full_rate_messages =
        kSecondsIn21Days * kLineBytesPerSecond / MessageShape::kWireBytes * scale;
    const Case cases[] = {
        {"21 days at the full line rate, every value changing every message", full_rate_messages, 1,
         0, 1024 * scale},
        {"the same with STOP and START twice a day", full_rate_messages, 1, 41, 1024 * scale},
        {"21 days at one message a second, values changing about once a minute",
         kSecondsIn21Days * scale, 60, 0, 256 * scale},
    };
    std::printf("store memory benchmark%s\n", scale != 1.0 ? " (scaled run)" : "");
    for (const Case& c : cases) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) _exit(RunCase(c));
        int status = 0;
        waitpid(child, &status, 0);
    }
    return 0;
}
