// The receive engine feeding the series store, on live-readings messages from an in-memory port
// (target: at least 20 MB/s). Two shapes of notification: 2048-byte chunks (35 whole messages,
// 2030 bytes; the engine plots the first and, as the controller's program always did, swallows
// the rest of a chunk once a message has closed), and one message per notification, where
// nearly every byte adds a point. Prints figures; asserts nothing.
#include <chrono>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "bench/live_feed.h"
#include "chart/series_store.h"
#include "link/protocol_profile.h"
#include "link/receive_engine.h"
#include "schedule/grid_store.h"
#include "tests/support/engine_stand_ins.h"
#include "tests/support/scripted_port.h"

namespace {

using namespace ovistat;

// The chart as the engine reports to it, each chunk's points straight onto the store.
class StoreSeries : public link::EngineEvents {
public:
    chart::ChartStore store;
    void LivePointsRead(std::span<const link::LivePoint> points) override {
        for (const link::LivePoint& p : points)
            store.Series(p.series).Add(p.x, p.y);
    }
    void ChartCleared() override {
        for (int series = 1; series <= chart::ChartStore::kSeriesCount; ++series)
            store.Series(series).Clear();
    }
};

struct Shape {
    const char* name;
    int messages_per_notification;
};

constexpr double kTargetBytesPerSecond = 20e6;
constexpr double kLineBytesPerSecond = 960;

// The target is set for 2048-byte chunks; the other shape is shown against the line rate.
std::string Verdict(const Shape& shape, double bytes_per_second) {
    char text[160];
    if (shape.messages_per_notification == 35) {
        std::snprintf(text, sizeof text, "target 20 MB/s: %s",
                      bytes_per_second >= kTargetBytesPerSecond ? "met" : "MISSED");
    } else {
        std::snprintf(text, sizeof text,
                      "no target for this shape (%.0f times the line rate; %.2f of the 20 MB/s "
                      "set for 2048-byte chunks)",
                      bytes_per_second / kLineBytesPerSecond,
                      bytes_per_second / kTargetBytesPerSecond);
    }
    return text;
}

void Run(const Shape& shape, double seconds_wanted) {
    link::testing::ScriptedPort port;
    schedule::GridStore grid(33);
    StoreSeries series;
    link::testing::RecordingControls controls;
    link::testing::RecordingErrors errors;
    link::ReceiveEngine engine(link::MainProtocol(),
                               {port, grid, controls, errors, '.', nullptr, &series});
    engine.Connect("COM1");
    engine.StartLive();

    // Notifications prepared up front, so the clock sees the engine and the store only.
    bench::LiveWire wire(3);
    std::vector<std::string> notifications(512);
    for (std::string& n : notifications) {
        for (int m = 0; m < shape.messages_per_notification; ++m)
            n += wire.Message();
    }
    std::uint64_t bytes = 0;
    std::uint64_t events = 0;
    const auto start = std::chrono::steady_clock::now();
    double elapsed = 0;
    while (elapsed < seconds_wanted) {
        for (const std::string& n : notifications) {
            port.Feed(n);
            engine.BCom1RxChar(static_cast<int>(n.size()));
            bytes += n.size();
            ++events;
        }
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double points = static_cast<double>(series.store.PointCount());
    std::printf(
        "  %s: %.1f MB/s (%.0f bytes a notification, %.2f us each), %.1f M points/s "
        "(%.2f points a byte); %s%s\n",
        shape.name, static_cast<double>(bytes) / elapsed / 1e6,
        static_cast<double>(bytes) / static_cast<double>(events),
        elapsed * 1e6 / static_cast<double>(events), points / elapsed / 1e6,
        points / static_cast<double>(bytes),
        Verdict(shape, static_cast<double>(bytes) / elapsed).c_str(),
        errors.messages.empty() ? "" : " (receive errors reported!)");
    std::printf("    store after %.3g points: %.1f MiB, %.2f bytes a point\n", points,
                static_cast<double>(series.store.MemoryBytes()) / (1024.0 * 1024.0),
                static_cast<double>(series.store.MemoryBytes()) / std::max(points, 1.0));
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    std::printf("engine ingest benchmark: main protocol, engine + series store\n");
    Run({"2048-byte chunks of 35 messages", 35}, seconds);
    Run({"one message per notification", 1}, seconds);
    return 0;
}
