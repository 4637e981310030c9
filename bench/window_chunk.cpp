// The window side of the live stream: the real main window, its port replaced by one in memory,
// handed 2048-byte notifications (35 whole messages) and one-message notifications as the port's
// watcher would hand them over (target: a 2048-byte chunk in at most 2 ms), with every series
// ticked and the chart tab shown; one-message notifications again in real time, at the line's
// pace with the event loop running between (target: at most 0.1 ms median); then the redraw the
// chart's timer runs, with the chart holding 10^6 to 10^8 points. Prints figures; asserts nothing.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cmath>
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

// The same in real time: one notification each time the line would have delivered it, the event
// loop (the status box's and the chart's timers among it) running in between, so every
// notification meets the caches as a live stream leaves them.
std::vector<double> NotifyAtLineRate(bench::LiveWindow& window,
                                     const std::vector<std::string>& notifications) {
    constexpr double kLineBytesPerSecond = 960;  // 9600 baud, 8N1
    std::vector<double> micros;
    QElapsedTimer wall;
    wall.start();
    double due_ms = 0;
    for (const std::string& n : notifications) {
        due_ms += static_cast<double>(n.size()) / kLineBytesPerSecond * 1e3;
        const auto wait = static_cast<int>(std::ceil(due_ms - static_cast<double>(wall.elapsed())));
        if (wait > 0) {
            QEventLoop loop;
            QTimer::singleShot(wait, Qt::PreciseTimer, &loop, &QEventLoop::quit);
            loop.exec();
        }
        QElapsedTimer clock;
        clock.start();
        window.Notify(n);
        micros.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e3);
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
    const double wire_ms = static_cast<double>(bench::LiveWire(5).Message().size()) / 960.0 * 1e3;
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
        const std::vector<double> paced = NotifyAtLineRate(window, Notifications(wire, 150, 1));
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
        std::printf(
            "    one-message notification in real time (one every %.0f ms, the event loop "
            "running between): median %.0f us, 99th percentile %.0f us, worst %.0f us; target "
            "0.1 ms median: %s\n",
            wire_ms, Percentile(paced, 0.5), Percentile(paced, 0.99), Percentile(paced, 1.0),
            Percentile(paced, 0.5) <= 100 ? "met" : "MISSED");
        std::printf("    the chart's redraw: median %.2f ms, worst %.2f ms\n",
                    Percentile(redraws, 0.5), Percentile(redraws, 1.0));
        std::fflush(stdout);
    }
    return 0;
}
