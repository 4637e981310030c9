// The window side of the live stream: the real main window, its port replaced by one in memory,
// handed 2048-byte notifications (35 whole messages) and one-message notifications as the port's
// watcher would hand them over (target: a 2048-byte chunk in at most 2 ms), with every series
// ticked and the chart tab shown; then the redraw the chart's timer runs, with the chart holding
// 10^6 to 10^8 points. Prints figures; asserts nothing.
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/live_feed.h"
#include "bench/live_window.h"
#include "ui/chart_view/chart_widget.h"
#include "ui/incubator/application.h"

namespace {

using namespace ovistat;

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// Times each notification as the watcher raises it; the event loop runs between them, as it
// does between arrivals, and is not counted.
std::vector<double> Notify(bench::LiveWindow& window,
                           const std::vector<std::string>& notifications) {
    std::vector<double> micros;
    for (const std::string& n : notifications) {
        QElapsedTimer clock;
        clock.start();
        window.Notify(n);
        micros.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e3);
        QApplication::processEvents();
    }
    return micros;
}

std::vector<std::string> Notifications(bench::LiveWire& wire, int count, int messages_each) {
    std::vector<std::string> out(static_cast<std::size_t>(count));
    for (std::string& n : out) {
        for (int m = 0; m < messages_each; ++m)
            n += wire.Message();
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::SetUpApplication(app);
    std::printf("window side benchmark: the main window offscreen, every series ticked\n");
    if (bench::LiveWindow().chart == nullptr) {
        std::printf("  the window's cht1 is not the chart widget; nothing to measure\n");
        return 0;
    }
    bench::LiveWire wire(5);
    for (const double stored : {0.0, 1e6, 1e7, 1e8}) {
        bench::LiveWindow window;
        window.Fill(stored);
        const std::vector<double> chunks = Notify(window, Notifications(wire, 200, 35));
        const std::vector<double> singles = Notify(window, Notifications(wire, 2000, 1));
        double per_2048 = 0;  // 35 one-message notifications make 2030 bytes
        for (std::size_t i = 0; i + 35 <= singles.size(); i += 35) {
            double sum = 0;
            for (std::size_t j = i; j < i + 35; ++j)
                sum += singles[j];
            per_2048 = std::max(per_2048, sum);
        }
        std::vector<double> redraws;
        for (int f = 0; f < 15; ++f) {
            QElapsedTimer clock;
            clock.start();
            window.chart->RedrawNow();
            redraws.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
        std::printf("  chart holding %.0e points before the stream:\n", stored);
        std::printf(
            "    2048-byte notification (35 messages): median %.0f us, 99th percentile "
            "%.0f us, worst %.0f us; target 2 ms: %s\n",
            Percentile(chunks, 0.5), Percentile(chunks, 0.99), Percentile(chunks, 1.0),
            Percentile(chunks, 1.0) <= 2000 ? "met" : "MISSED");
        std::printf(
            "    one-message notification: median %.0f us, worst %.0f us; the worst 35 in "
            "a row (2030 bytes, two seconds of the line) %.0f us; no target for this shape "
            "(%.2f %% of the window's time at the line rate)\n",
            Percentile(singles, 0.5), Percentile(singles, 1.0), per_2048,
            per_2048 / 2030.0 * 960.0 / 1e6 * 100.0);
        std::printf("    the chart's redraw: median %.2f ms, worst %.2f ms\n",
                    Percentile(redraws, 0.5), Percentile(redraws, 1.0));
        std::fflush(stdout);
    }
    return 0;
}
