// The history view drawing three weeks at the full line rate (3 x 10^7 messages; 3 x 10^6 with
// --quick): the whole range, a day and an hour at 1000 pixels wide, from the query to the
// finished frame (query, graphs filled, plot replotted and painted), offscreen. Target: at most
// 100 ms. Prints figures; asserts nothing.
//
//   bench_history_frame [--quick] [folder]
#include <qcustomplot.h>
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "bench/history_feed.h"
#include "bench/live_window.h"
#include "ui/history_view/history_recorder.h"
#include "ui/history_view/history_view.h"
#include "ui/incubator/application.h"

// Generates a history file, opens it in a real history view attached to an incubator window, and
// times frames over three ranges. Each frame is timed through the view, from setting the range to
// the finished paint, and a separate reader then repeats the query alone to show its share. The
// file must be complete before the recorder and reader open it, and both are gone before it is
// deleted. Each range is repeated seven times, with a jump elsewhere between repeats.
int main(int argc, char** argv) {
    using namespace ovistat;
    QApplication application(argc, argv);
    ui::SetUpApplication(application);
    // Parsed after QApplication has taken Qt's own arguments, such as -platform, out of argv;
    // otherwise they would be read as the folder.
    const auto [quick, folder] = ovistat::bench::HistoryBenchArguments(argc, argv);
    const std::int64_t messages = quick ? 3'000'000 : 30'000'000;
    const std::int64_t step_ms = 62;  // sixteen messages a second
    const std::string path = (folder / "bench-history-frame.sqlite").string();
    // A leftover write-ahead log or a file from an interrupted run would mix old rows with the new
    // ones.
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
    const double generated =
        bench::GenerateHistory(path, messages, step_ms, "ovistat", "/dev/ttyUSB0");
    std::printf("history view frames: %lld messages one every %lld ms (generated in %.1f s)\n",
                static_cast<long long>(messages), static_cast<long long>(step_ms), generated);

    bench::LiveWindow window;
    window.form->SetPortText("/dev/ttyUSB0");
    // One step past the last message: 30,000,000 x 62 ms is about 21.5 days, and the quick run's
    // 3,000,000 cover about 52 hours.
    const std::int64_t end = bench::kHistoryStart + messages * step_ms;
    ui::RecorderOptions options;
    // The recorder's clock stands still at the end of the generated data, not at today's date.
    options.now = [end] { return end; };
    {
        ui::HistoryRecorder recorder(ui::HookupOf(*window.form), QString::fromStdString(path),
                                     "ovistat", std::move(options));
        ui::HistoryView& view = recorder.View();
        view.show();
        // The plot's data area 1000 pixels wide.
        view.resize(1200, 650);
        QApplication::processEvents();
        // Corrects for axes and margins: a data area of 1100 in the 1200 wide window gives 1200 +
        // 1000 - 1100 = 1100. The events processed before it settle the layout this width is read
        // from.
        view.resize(view.width() + 1000 - view.Plot().axisRect()->width(), 650);
        QApplication::processEvents();
        std::printf("  plot data area %d x %d px\n", view.Plot().axisRect()->width(),
                    view.Plot().axisRect()->height());
        struct Range {
            const char* name;
            std::int64_t span;
        };
        const Range ranges[] = {{"whole range", end - bench::kHistoryStart},
                                {"a day", 24 * 3600'000LL},
                                {"an hour", 3600'000LL}};
        history::HistoryReader reader(path);
        for (const Range& range : ranges) {
            const std::int64_t mid = bench::kHistoryStart + (end - bench::kHistoryStart) / 2;
            // The whole range has to start at the first message, since from the middle half of it
            // would be empty.
            const std::int64_t from =
                range.span >= end - bench::kHistoryStart ? bench::kHistoryStart : mid;
            double best = 1e9, worst = 0, query_ms = 1e9, replot_ms = 1e9;
            std::int64_t rows = 0;
            int level = 0;
            for (int repeat = 0; repeat < 7; ++repeat) {
                QElapsedTimer timer;
                timer.start();
                view.SetRange(from, from + range.span);
                const double replotted = static_cast<double>(timer.nsecsElapsed()) / 1e6;
                // Paints at once, where update() would only queue it outside the timing.
                view.Plot().repaint();
                const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
                best = std::min(best, ms);
                worst = std::max(worst, ms);
                replot_ms = std::min(replot_ms, replotted);
                // Read before the in-between range below replaces the last view.
                rows = view.LastView().rows_read;
                level = static_cast<int>(view.LastView().level);
                QElapsedTimer query;
                query.start();
                reader.Query({from, from + range.span + 1, 1000, {}});
                query_ms = std::min(query_ms, static_cast<double>(query.nsecsElapsed()) / 1e6);
                // A different range in between, so no frame reuses the last one's rows.
                view.SetRange(from + range.span, from + 2 * range.span);
            }
            // The margin comes from the worst frame: 40 ms prints 2.5x, and a figure below 1 means
            // the target was missed.
            std::printf(
                "    %-12s best %6.1f ms, worst %6.1f ms, from %lld rows (level %d);"
                " target 100 ms: %.1fx under; the query alone %.1f ms, query and"
                " replot %.1f ms\n",
                range.name, best, worst, static_cast<long long>(rows), level, 100 / worst, query_ms,
                replot_ms);
        }
    }
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
    return 0;
}
