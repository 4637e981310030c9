// Three weeks of history for the history benchmarks: readings as an incubator gives them, and
// a file of them written through the store's own batch write, so it has exactly the store's
// format. Single-threaded; used by one benchmark at a time.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "history/history_db.h"

namespace ovistat::bench {

inline constexpr std::int64_t kHistoryStart = 1'766'000'000'000;

// "[--quick] [folder]": scaled down or not, and where the files go (the temporary folder).
struct HistoryBenchOptions {
    bool quick = false;
    std::filesystem::path folder;
};
inline HistoryBenchOptions HistoryBenchArguments(int argc, char** argv) {
    HistoryBenchOptions options{false, std::filesystem::temp_directory_path()};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            options.quick = true;
        } else {
            options.folder = argv[i];
        }
    }
    return options;
}

// Temperatures drifting by hundredths around 37.5 °C, humidity around 55 %, the running time
// counting up; one message every `step_ms`, a few milliseconds of jitter.
class HistoryFeed {
public:
    explicit HistoryFeed(std::int64_t step_ms) : step_ms_(step_ms) {}
    history::LiveRow Next() {
        history::LiveRow row;
        row.time_ms = kHistoryStart + n_ * step_ms_ + jitter_(random_);
        for (int r = 1; r <= 6; ++r) {
            auto& v = temperature_[static_cast<std::size_t>(r)];
            v = std::clamp(v + drift_(random_), 3600, 3900);
            row.raw[static_cast<std::size_t>(r)] = v;
        }
        const int step = drift_(random_);
        humidity_ = std::clamp(humidity_ + (step > 3 ? 1 : step < -3 ? -1 : 0), 40, 70);
        row.raw[7] = humidity_;
        const std::int64_t seconds = n_ * step_ms_ / 1000;
        row.raw[8] = static_cast<std::int32_t>(seconds % 60);
        row.raw[9] = static_cast<std::int32_t>(seconds / 60 % 60);
        row.raw[10] = static_cast<std::int32_t>(seconds / 3600 % 24);
        row.raw[11] = static_cast<std::int32_t>(seconds / 86400);
        ++n_;
        return row;
    }

private:
    std::int64_t step_ms_;
    std::int64_t n_ = 0;
    std::mt19937 random_{42};
    std::uniform_int_distribution<int> drift_{-5, 5};
    std::uniform_int_distribution<int> jitter_{0, 3};
    std::array<std::int32_t, 12> temperature_{0, 3750, 3748, 3752, 3746, 3749, 3749};
    std::int32_t humidity_ = 55;
};

// Writes `messages` in one session of `program` on `port`, a transaction per 100 000 rows
// without syncing; returns the seconds it took.
inline double GenerateHistory(const std::string& path, std::int64_t messages, std::int64_t step_ms,
                              const std::string& program = "bench",
                              const std::string& port = "/dev/ttyUSB0") {
    const auto t0 = std::chrono::steady_clock::now();
    history::DbOptions options;
    options.durability = history::Durability::kBulk;
    history::HistoryDb db(path, options);
    history::WriterSession session{history::SessionInfo{program, port, kHistoryStart}, 0};
    HistoryFeed feed(step_ms);
    std::vector<history::WriteItem> batch;
    batch.reserve(100'000);
    for (std::int64_t m = 0; m < messages; ++m) {
        batch.push_back(feed.Next());
        if (batch.size() == 100'000 || m + 1 == messages) {
            db.WriteBatch(batch, session);
            batch.clear();
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace ovistat::bench
