// The hatchery's own history at scale: N incubators (100 by default) recorded into one file
// through the hatchery's recorder for a week at one row a minute each (the recorder's own rate
// is a row a second; a minute keeps the file quick to make while the summaries a week's view
// reads are the same), then one incubator's last hour, day and week drawn by the hatchery's
// history view offscreen: the time from the query to the replot, best and worst of five, and the
// summary rows read for it (every incubator's rows of the range are read, then filtered).
//
//   bench_hatchery_history [incubators=100]
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "tests/support/temp_folder.h"
#include "ui/hatchery/hatchery_history.h"
#include "ui/hatchery/hatchery_history_view.h"

using namespace ovistat;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int count = argc > 1 ? std::stoi(argv[1]) : 100;
    test_support::TempFolder folder("ovistat-bench-hatchery-history");
    const std::string path = (folder.path() / "hatchery.sqlite").string();

    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    const std::int64_t from = now - 7LL * 24 * 3600 * 1000;
    QElapsedTimer making;
    making.start();
    long rows = 0;
    {
        publish::HatcheryModel model;
        ui::HatcheryHistory history(path);
        std::vector<publish::IncubatorMessage> batch(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k) {
            auto& message = batch[static_cast<std::size_t>(k)];
            message.name = "incubator-" + std::to_string(k + 1);
            message.topic = publish::Topic::kLive;
            message.live.readings = 7;
        }
        for (std::int64_t at = from; at < now; at += 60'000) {
            const double hours = static_cast<double>(at - from) / 3.6e6;
            for (int k = 0; k < count; ++k) {
                auto& live = batch[static_cast<std::size_t>(k)].live;
                for (int r = 1; r <= 6; ++r)
                    live.values[static_cast<std::size_t>(r)] =
                        37.5 + 0.3 * std::sin(hours / 24 * 6.283 + k) + 0.01 * r;
                live.values[7] = 55;
            }
            const publish::WallClock::time_point when{std::chrono::milliseconds(at)};
            for (const auto& message : batch)
                model.Apply(message, when);
            history.Record(batch, model, at);
            rows += count;
            if (rows % 20000 < count) history.Store().Flush(std::chrono::seconds(60));
        }
        history.Store().Flush(std::chrono::seconds(60));
    }
    std::printf(
        "hatchery history: %d incubators, a week at a row a minute each (%ld rows), written in "
        "%.1f s\n",
        count, rows, making.elapsed() / 1000.0);

    ui::HatcheryHistoryView view(path, "incubator-1", std::chrono::hours(1));
    view.resize(1000, 520);
    view.show();
    application.processEvents();
    const struct {
        const char* name;
        std::chrono::seconds span;
    } spans[] = {{"hour", std::chrono::hours(1)},
                 {"day", std::chrono::hours(24)},
                 {"week", std::chrono::hours(24 * 7)}};
    for (const auto& span : spans) {
        view.ShowSpan(span.span);
        double best = 1e9;
        double worst = 0;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer timer;
            timer.start();
            view.Refresh();
            const double ms = timer.nsecsElapsed() / 1e6;
            best = std::min(best, ms);
            worst = std::max(worst, ms);
        }
        std::printf(
            "  last %-5s query and replot best %.1f ms, worst %.1f ms; %lld rows read, %zu "
            "columns drawn\n",
            span.name, best, worst, static_cast<long long>(view.LastView().rows_read),
            view.LastView().columns.size());
    }
    return 0;
}
