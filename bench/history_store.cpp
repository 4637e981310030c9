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
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "bench/history_feed.h"
#include "history/history_db.h"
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

// The writer at the line rate and then idle: how often it wakes (it should once per commit
// interval while rows come, and not at all while none do), and the longest time between two
// commits' takes while rows came (what a kill can lose).
void WakeUps(const std::filesystem::path& folder, double seconds) {
    const std::string path = Path(folder, "bench-wakeups.sqlite");
    std::mutex mutex;
    std::vector<Clock::time_point> takes;
    StoreOptions options;
    options.on_commit = [&](const CommitRecord& commit) {
        std::lock_guard lock(mutex);
        takes.push_back(commit.taken);
    };
    HistoryStore store(path, options);
    store.BeginSession({"bench", "p", ovistat::bench::kHistoryStart});
    ovistat::bench::HistoryFeed feed(62);
    const auto period = std::chrono::microseconds(static_cast<long>(1e6 / kLineMessagesPerSecond));
    const std::uint64_t before = store.wakeups();
    const auto t0 = Clock::now();
    for (auto next = t0; Seconds(next - t0) < seconds; next += period) {
        std::this_thread::sleep_until(next);
        store.Record(feed.Next());
    }
    const double streamed = Seconds(Clock::now() - t0);
    const std::uint64_t streaming = store.wakeups() - before;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the last interval ends
    const std::uint64_t settled = store.wakeups();
    const auto idle_start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double idle = Seconds(Clock::now() - idle_start);
    const std::uint64_t idle_wakeups = store.wakeups() - settled;
    double widest = 0;
    {
        std::lock_guard lock(mutex);
        for (std::size_t i = 1; i < takes.size(); ++i)
            widest = std::max(widest, Seconds(takes[i] - takes[i - 1]));
    }
    std::printf(
        "writer wake-ups at the line rate (commit interval 250 ms): %.1f/s streaming (4/s is one"
        " per interval), %.1f/s idle; longest time between commits while streaming %.0f ms\n",
        static_cast<double>(streaming) / streamed, static_cast<double>(idle_wakeups) / idle,
        widest * 1000);
}

// What opening a file costs with its integrity check (bounded: the readings' ends only on a
// large file), against SQLite's own quick check of the whole file.
void OpenCheck(const std::string& path) {
    double best_open = 1e9, best_check = 1e9;
    for (int repeat = 0; repeat < 3; ++repeat) {
        const auto t0 = Clock::now();
        HistoryDb db(path, {});
        best_open = std::min(best_open, Seconds(Clock::now() - t0) * 1000);
        const auto t1 = Clock::now();
        const auto problem = CheckIntegrity(db.handle());
        best_check = std::min(best_check, Seconds(Clock::now() - t1) * 1000);
        if (problem) std::printf("  integrity check: %s\n", problem->c_str());
    }
    const auto t2 = Clock::now();
    {
        HistoryDb db(path, {});
        sqlite3_exec(db.handle(), "PRAGMA quick_check", nullptr, nullptr, nullptr);
    }
    const double whole = Seconds(Clock::now() - t2) * 1000;
    std::printf(
        "  open with its integrity check %.1f ms (the check alone %.1f ms); SQLite's quick check"
        " of the whole file %.0f ms: %.0fx the bounded check\n",
        best_open, best_check, whole, whole / std::max(best_check, 0.001));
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
    OpenCheck(path);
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
    WakeUps(folder, quick ? 3.0 : 10.0);
    // Three weeks at the full line rate: 21 days at 16 a second is 2.9 x 10^7.
    const std::int64_t full = quick ? 3'000'000 : 30'000'000;
    Disk(folder, "bench-full-rate.sqlite", full, 62, 48, 0);
    // Three weeks at one a second.
    Disk(folder, "bench-one-a-second.sqlite", 1'814'400, 1000, 0, 100);
    return 0;
}
