// The history store's figures: what recording costs the caller's thread per message, how far
// the writer outruns the line, bytes per message on disk for three weeks at the full line rate
// (3 x 10^7 messages) and at one message a second (1.8 x 10^6), and the time of a view query of
// the whole range, a day and an hour at 1000 pixels. Prints figures; asserts nothing.
//
//   bench_history_store [--quick] [folder]    (--quick: 3 x 10^6 messages instead of 3 x 10^7)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/history_feed.h"
#include "history/history_reader.h"
#include "history/history_store.h"

namespace {

using namespace ovistat::history;
using Clock = std::chrono::steady_clock;

// 9600 baud 8N1 is 960 bytes a second; a live-readings message is about 60 bytes (the letter,
// twelve fields with their line ends), so the line carries about 16 messages a second.
constexpr double kLineMessagesPerSecond = 16;
constexpr double kMiB = 1024.0 * 1024.0;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

std::string Path(const std::filesystem::path& folder, const char* name) {
    const std::filesystem::path path = folder / name;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(path.string() + suffix);
    }
    return path.string();
}

std::uintmax_t FileBytes(const std::string& path) {
    std::uintmax_t bytes = 0;
    for (const char* suffix : {"", "-wal"}) {
        std::error_code ignored;
        const auto size = std::filesystem::file_size(path + suffix, ignored);
        if (!ignored) bytes += size;
    }
    return bytes;
}

void Enqueue(const std::filesystem::path& folder) {
    const std::string path = Path(folder, "bench-enqueue.sqlite");
    HistoryStore store(path);
    store.BeginSession({"bench", "p", ovistat::bench::kHistoryStart});
    ovistat::bench::HistoryFeed feed(62);
    std::vector<double> ns;
    constexpr int kBursts = 200, kBurst = 1000;
    ns.reserve(kBursts * kBurst);
    for (int b = 0; b < kBursts; ++b) {
        for (int i = 0; i < kBurst; ++i) {
            const LiveRow row = feed.Next();
            const auto t0 = Clock::now();
            store.Record(row);
            ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
        }
        // Bursts far above the line rate, with room for the writer between them.
        while (store.queued() > 4 * kBurst)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    store.Flush(std::chrono::seconds(30));
    std::sort(ns.begin(), ns.end());
    double sum = 0;
    for (double v : ns)
        sum += v;
    std::printf("enqueue on the caller's thread (%zu messages, writer committing meanwhile):\n",
                ns.size());
    std::printf(
        "  mean %.0f ns, median %.0f ns, 99th %.0f ns, 99.99th %.0f ns, max %.1f us;"
        " target 5 us: mean %.0fx under\n",
        sum / static_cast<double>(ns.size()), ns[ns.size() / 2], ns[ns.size() * 99 / 100],
        ns[ns.size() * 9999 / 10000], ns.back() / 1000,
        5000 / (sum / static_cast<double>(ns.size())));
    std::printf("  dropped: %llu\n", static_cast<unsigned long long>(store.dropped()));
}

void Throughput(const std::filesystem::path& folder, double seconds) {
    const std::string path = Path(folder, "bench-throughput.sqlite");
    HistoryStore store(path);
    store.BeginSession({"bench", "p", ovistat::bench::kHistoryStart});
    ovistat::bench::HistoryFeed feed(62);
    const auto t0 = Clock::now();
    std::int64_t handed = 0;
    while (Seconds(Clock::now() - t0) < seconds) {
        if (store.queued() >= 16384) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        if (store.Record(feed.Next())) ++handed;
    }
    store.Flush(std::chrono::seconds(60));
    const double elapsed = Seconds(Clock::now() - t0);
    const double rate = static_cast<double>(handed) / elapsed;
    std::printf(
        "writer throughput (commits every 250 ms, WAL, synchronous=FULL): %.0f messages/s;"
        " 100x the line rate is %.0f/s: %.0fx of it\n",
        rate, 100 * kLineMessagesPerSecond, rate / (100 * kLineMessagesPerSecond));
}

void Queries(const std::string& path, std::int64_t messages, std::int64_t step_ms) {
    HistoryReader reader(path);
    const auto extent = reader.Extent();
    if (!extent) return;
    const std::int64_t end = extent->second + 1;
    const std::int64_t mid = extent->first + (end - extent->first) / 2;
    struct Range {
        const char* name;
        std::int64_t from, to;
    };
    const Range ranges[] = {
        {"whole range", extent->first, end},
        {"a day", mid, mid + 24 * 3600 * 1000LL},
        {"an hour", mid, mid + 3600 * 1000LL},
        {"ten minutes", mid, mid + 600 * 1000LL},
    };
    std::printf("  view queries at 1000 px (%lld messages, one every %lld ms):\n",
                static_cast<long long>(messages), static_cast<long long>(step_ms));
    for (const Range& range : ranges) {
        View view;
        double best = 1e9;
        for (int repeat = 0; repeat < 5; ++repeat) {
            const auto t0 = Clock::now();
            view = reader.Query({range.from, range.to, 1000, {}});
            best = std::min(best, Seconds(Clock::now() - t0) * 1000);
        }
        const char* level = view.level == Level::kRaw          ? "raw rows"
                            : view.level == Level::kTenSeconds ? "ten-second summaries"
                            : view.level == Level::kMinute     ? "minute summaries"
                                                               : "hour summaries";
        std::printf("    %-12s %7.2f ms  from %6lld %s, %zu columns\n", range.name, best,
                    static_cast<long long>(view.rows_read), level, view.columns.size());
    }
}

void Disk(const std::filesystem::path& folder, const char* name, std::int64_t messages,
          std::int64_t step_ms, double target_bytes, double target_mib) {
    const std::string path = Path(folder, name);
    const double seconds = ovistat::bench::GenerateHistory(path, messages, step_ms);
    const double bytes = static_cast<double>(FileBytes(path));
    std::printf(
        "on disk, %lld messages one every %lld ms (generated in %.1f s): %.1f MiB,"
        " %.1f bytes a message",
        static_cast<long long>(messages), static_cast<long long>(step_ms), seconds, bytes / kMiB,
        bytes / static_cast<double>(messages));
    if (target_bytes > 0) {
        std::printf("; target %.0f bytes: %.2fx of it\n", target_bytes,
                    bytes / static_cast<double>(messages) / target_bytes);
    } else {
        std::printf("; target %.0f MiB: %.2fx of it\n", target_mib, bytes / kMiB / target_mib);
    }
    Queries(path, messages, step_ms);
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
}

}  // namespace

int main(int argc, char** argv) {
    const auto [quick, folder] = ovistat::bench::HistoryBenchArguments(argc, argv);
    std::printf(
        "history store (line rate taken as %.0f messages/s: 9600 baud, ~60 bytes a"
        " message)\n",
        kLineMessagesPerSecond);
    Enqueue(folder);
    Throughput(folder, quick ? 1.0 : 3.0);
    // Three weeks at the full line rate: 21 days at 16 a second is 2.9 x 10^7.
    const std::int64_t full = quick ? 3'000'000 : 30'000'000;
    Disk(folder, "bench-full-rate.sqlite", full, 62, 48, 0);
    // Three weeks at one a second.
    Disk(folder, "bench-one-a-second.sqlite", 1'814'400, 1000, 0, 100);
    return 0;
}
