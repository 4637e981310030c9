// The live stream in real time: the real main window shown offscreen with every series ticked
// and every timer running, fed at the line rate (960 bytes a second) in notifications of 16
// bytes, as a USB adapter hands them over, with a pause after each message; the chart holding
// 0, 10^6, 10^7 and 10^8 points beforehand. Prints the process's CPU time over the wall time
// (target: at most 1 % of a core at every size) and each thread's share and wake-ups a second,
// once with the chart redrawing as it did before the frame planner and once as it does now.
// The feeder is a timer of the same thread, so its wake-ups are among the UI thread's (one an
// arrival, as the watcher's notifications would be). Asserts nothing.
//
//   bench_live_replay [--seconds N] [--quick] [--now-only]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench/live_feed.h"
#include "bench/live_window.h"
#include "bench/thread_stats.h"
#include "ui/chart_view/chart_widget.h"
#include "ui/incubator/application.h"

namespace {

using namespace ovistat;

constexpr double kLineBytesPerSecond = 960;  // 9600 baud, 8N1
constexpr std::size_t kArrival = 16;

struct Share {
    double percent;
    int full_repaints;
    int graph_repaints;
    double notifications;
    std::vector<bench::ThreadCosts::Row> threads;
};

void PrintThreads(const char* what, const Share& share) {
    for (const auto& row : share.threads) {
        std::printf("    %s: %-28s %6.3f %% of a core, %6.1f wake-ups a second\n", what,
                    row.name.c_str(), row.percent, row.wakeups_per_second);
    }
}

// Feeds the window for `seconds` at the line rate: each notification is raised when the line
// would have delivered its last byte.
Share Replay(bench::LiveWindow& window, bench::LiveWire& wire, double seconds) {
    std::vector<std::string> arrivals;
    std::vector<double> due;  // seconds from the start
    double bytes = 0;
    while (bytes < seconds * kLineBytesPerSecond) {
        const std::string message = wire.Message();
        for (std::size_t at = 0; at < message.size(); at += kArrival) {
            arrivals.push_back(message.substr(at, kArrival));
            bytes += static_cast<double>(arrivals.back().size());
            due.push_back(bytes / kLineBytesPerSecond);
        }
    }
    const int full = window.chart->FullRepaints();
    const int graphs = window.chart->GraphRepaints();
    QEventLoop loop;
    QTimer feeder;
    feeder.setSingleShot(true);
    feeder.setTimerType(Qt::PreciseTimer);
    QElapsedTimer clock;
    std::size_t next = 0;
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        const double now = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        while (next < due.size() && due[next] <= now)
            window.Notify(arrivals[next++]);
        if (next == due.size()) {
            loop.quit();
            return;
        }
        // Rounded up: a wait rounded down wakes before the arrival is due and, at 0 ms, spins
        // until it is, which costs more than the window does.
        feeder.start(std::max(1, static_cast<int>(std::ceil((due[next] - now) * 1000.0))));
    });
    bench::ThreadCosts costs;
    clock.start();
    feeder.start(0);
    loop.exec();
    return {costs.ProcessPercent(), window.chart->FullRepaints() - full,
            window.chart->GraphRepaints() - graphs, static_cast<double>(due.size()), costs.Rows()};
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::SetUpApplication(app);
    double seconds = 30;
    bool quick = false;
    bool now_only = false;  // for a profile of the chart as it is
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) quick = true;
        if (std::strcmp(argv[i], "--now-only") == 0) now_only = true;
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::atof(argv[++i]);
    }
    if (quick) seconds = std::min(seconds, 5.0);
    const std::vector<double> sizes =
        quick ? std::vector<double>{0, 1e6} : std::vector<double>{0, 1e6, 1e7, 1e8};
    std::printf(
        "real-time replay: the main window offscreen, every series ticked, %.0f s at the line "
        "rate in %zu-byte notifications; CPU share = process CPU time / wall time\n",
        seconds, kArrival);
    for (const double stored : sizes) {
        Share shares[2]{};
        for (const bool before : {true, false}) {
            if (before && now_only) continue;
            bench::LiveWindow window;
            window.chart->SetRedrawEveryTick(before);
            window.Fill(stored);
            // What the filling left to draw is drawn before the clock starts.
            window.chart->RedrawNow();
            QApplication::processEvents();
            bench::LiveWire wire(5);
            shares[before ? 0 : 1] = Replay(window, wire, seconds);
        }
        const Share& old_share = shares[0];
        const Share& now = shares[1];
        std::printf(
            "  chart holding %.0e points: before %.2f %% of a core (%d whole repaints), now "
            "%.2f %% (%d whole, %d graphs only) for %.0f notifications; target 1 %%: %s; "
            "before / now %.1fx\n",
            stored, old_share.percent, old_share.full_repaints, now.percent, now.full_repaints,
            now.graph_repaints, now.notifications, now.percent <= 1.0 ? "met" : "MISSED",
            old_share.percent / now.percent);
        if (!now_only) PrintThreads("before", old_share);
        PrintThreads("now", now);
        std::fflush(stdout);
    }
    return 0;
}
