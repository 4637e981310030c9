// One full-range frame of the chart at 687 x 305 pixels, rendered offscreen, with 10^6, 10^7 and
// 10^8 stored points, from a continuous stream and after three restarts, frame after frame of one
// view and with a new view every frame (target: at most 16 ms a frame at every size), on every
// core the process may use and again pinned to one; against QtCharts holding the same 10^6
// points in seven QLineSeries (target: at least 50 times faster); then the cost of live appends
// to a shown chart, ours against QtCharts'. Prints figures; asserts nothing.
//
//   bench_chart_frame [--quick] [--snapshot file.png] [--one-core]
#include <qcustomplot.h>

#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "bench/live_feed.h"
#include "ui/chart_view/chart_widget.h"

namespace {

constexpr int kWidth = 687;
constexpr int kHeight = 305;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct FrameTimes {
    double prepare_ms;  // the store's reduction into the graphs
    double render_ms;   // QCustomPlot drawing the whole chart into a pixmap
    double cpu_ms;      // the CPU time of every thread of the process over the frame
    double total_ms() const { return prepare_ms + render_ms; }
};

// On one core this is the frame's work whatever else the machine runs meanwhile (the wall time
// also counts the turns other programs had on that core); on several it adds the threads up.
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Fills the chart with `points` live points the way the engine adds them.
void Fill(ovistat::ui::ChartWidget& chart, double points, int restarts) {
    ovistat::bench::LiveFeed feed(7, 1);
    const auto messages =
        static_cast<std::uint64_t>(points / ovistat::bench::MessageShape::kPointBytes);
    const std::uint64_t restart_every = restarts > 0 ? messages / (restarts + 1) : 0;
    for (std::uint64_t m = 0; m < messages; ++m) {
        if (restart_every != 0 && m != 0 && m % restart_every == 0) feed.Restart();
        feed.AddMessage([&chart](int s, std::int64_t x, double y) { chart.AddPoint(s, x, y); });
    }
}

// Frame after frame of one view (the chart following the data between two arrivals), or a
// view of its own for every frame (zooming and panning: nothing drawn before can be reused).
FrameTimes TimeOurFrames(ovistat::ui::ChartWidget& chart, int frames, bool new_view) {
    std::vector<double> prepare, render, cpu;
    const QCPRange whole = chart.Plot().xAxis->range();
    for (int f = 0; f < frames; ++f) {
        if (new_view) chart.Plot().xAxis->setRange(whole.lower, whole.upper + 1 + f);
        const double cpu_before = ProcessCpuMs();
        QElapsedTimer clock;
        clock.start();
        chart.PrepareFrame();
        const qint64 prepared = clock.nsecsElapsed();
        const QPixmap image = chart.Plot().toPixmap(kWidth, kHeight);
        const qint64 rendered = clock.nsecsElapsed();
        prepare.push_back(static_cast<double>(prepared) / 1e6);
        render.push_back(static_cast<double>(rendered - prepared) / 1e6);
        cpu.push_back(ProcessCpuMs() - cpu_before);
        if (image.isNull()) std::printf("  (empty image)\n");
    }
    if (new_view) chart.ShowWholeChart();
    return {Median(prepare), Median(render), Median(cpu)};
}

// Pins this process to the first processor it may run on; threads started later inherit it.
bool PinToOneCore() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        return sched_setaffinity(0, sizeof one, &one) == 0;
    }
    return false;
}

int AllowedCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
    return CPU_COUNT(&allowed);
}

// Our frames at every size, continuous and after three restarts; returns the 10^6 frame.
double OurFrames(bool quick, int frames, const char* snapshot) {
    double ours_1e6 = 0;
    const std::vector<double> sizes =
        quick ? std::vector<double>{1e6, 1e7} : std::vector<double>{1e6, 1e7, 1e8};
    for (const int restarts : {0, 3}) {
        for (const double points : sizes) {
            ovistat::ui::ChartWidget chart;
            chart.resize(kWidth, kHeight);
            chart.show();
            QElapsedTimer clock;
            clock.start();
            Fill(chart, points, restarts);
            chart.RedrawNow();
            const double fill_s = static_cast<double>(clock.nsecsElapsed()) / 1e9;
            const FrameTimes kept = TimeOurFrames(chart, frames, false);
            const FrameTimes fresh = TimeOurFrames(chart, frames, true);
            std::printf(
                "  ours, %.0e points%s: %.2f ms a frame of the same view (reduction %.2f, "
                "drawing %.2f; CPU %.2f), target 16 ms: %s; %.2f ms for a new view every frame "
                "(reduction %.2f, drawing %.2f; CPU %.2f), target 16 ms: %s; filled in %.1f s "
                "(%.0f ns a point), store %.0f MiB\n",
                static_cast<double>(chart.Store().PointCount()),
                restarts ? ", 3 restarts (4 levels)" : "", kept.total_ms(), kept.prepare_ms,
                kept.render_ms, kept.cpu_ms, kept.total_ms() <= 16.0 ? "met" : "MISSED",
                fresh.total_ms(), fresh.prepare_ms, fresh.render_ms, fresh.cpu_ms,
                fresh.total_ms() <= 16.0 ? "met" : "MISSED", fill_s, fill_s * 1e9 / points,
                static_cast<double>(chart.Store().MemoryBytes()) / (1024.0 * 1024.0));
            std::fflush(stdout);
            if (points == 1e6 && restarts == 0) {
                ours_1e6 = kept.total_ms();
                if (snapshot != nullptr) chart.Plot().toPixmap(kWidth, kHeight).save(snapshot);
            }
        }
    }
    return ours_1e6;
}

// QtCharts with the same points, the same size, the same offscreen rendering.
struct Peer {
    QChart* chart = new QChart;
    QValueAxis* x_axis = new QValueAxis;
    QValueAxis* y_axis = new QValueAxis;
    std::vector<QLineSeries*> series;
    std::unique_ptr<QChartView> view;
    double x_max = 0;

    explicit Peer(double points) {
        chart->setTitle(QString::fromUtf8("Графік температури та вологості"));
        chart->setAnimationOptions(QChart::NoAnimation);
        chart->addAxis(x_axis, Qt::AlignBottom);
        chart->addAxis(y_axis, Qt::AlignLeft);
        std::vector<QList<QPointF>> lists(7);
        ovistat::bench::LiveFeed feed(7, 1);
        const auto messages =
            static_cast<std::uint64_t>(points / ovistat::bench::MessageShape::kPointBytes);
        double y_min = 1e9, y_max = -1e9;
        for (std::uint64_t m = 0; m < messages; ++m) {
            feed.AddMessage([&](int s, std::int64_t x, double y) {
                lists[static_cast<std::size_t>(s - 1)].append(QPointF(static_cast<double>(x), y));
                x_max = std::max(x_max, static_cast<double>(x));
                y_min = std::min(y_min, y);
                y_max = std::max(y_max, y);
            });
        }
        for (auto& list : lists) {
            auto* line = new QLineSeries;
            line->replace(list);
            chart->addSeries(line);
            line->attachAxis(x_axis);
            line->attachAxis(y_axis);
            series.push_back(line);
        }
        x_axis->setRange(0, x_max);
        y_axis->setRange(y_min, y_max);
        view = std::make_unique<QChartView>(chart);
        view->resize(kWidth, kHeight);
        view->show();
    }

    double TimeFrames(int frames) {
        std::vector<double> times;
        QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        for (int f = 0; f < frames; ++f) {
            QElapsedTimer clock;
            clock.start();
            x_axis->setRange(0, x_max + (f % 2));  // a new view, as ours rebuilds for each frame
            QPainter painter(&image);
            view->render(&painter);
            painter.end();
            times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
        return Median(times);
    }
};

// Live appends one point at a time to a chart that is shown, letting the event loop run after
// each as it does between receive events; the chart redraws when it chooses to.
double OurAppendMicros(int existing, int appends) {
    ovistat::ui::ChartWidget chart;
    chart.resize(kWidth, kHeight);
    chart.show();
    for (int i = 0; i < existing; ++i)
        chart.AddPoint(1 + i % 7, i, 20.0 + (i / 6) % 50);
    QApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < appends; ++i) {
        chart.AddPoint(1 + i % 7, existing + i, 20.0 + (i / 6) % 50);
        QApplication::processEvents();
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e3 / appends;
}

double PeerAppendMicros(int existing, int appends) {
    QChart* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    auto* x_axis = new QValueAxis;
    auto* y_axis = new QValueAxis;
    chart->addAxis(x_axis, Qt::AlignBottom);
    chart->addAxis(y_axis, Qt::AlignLeft);
    std::vector<QLineSeries*> lines;
    for (int s = 0; s < 7; ++s) {
        auto* line = new QLineSeries;
        chart->addSeries(line);
        line->attachAxis(x_axis);
        line->attachAxis(y_axis);
        lines.push_back(line);
    }
    QList<QList<QPointF>> lists(7);
    for (int i = 0; i < existing; ++i)
        lists[i % 7].append(QPointF(i, 20.0 + (i / 6) % 50));
    for (int s = 0; s < 7; ++s)
        lines[static_cast<std::size_t>(s)]->replace(lists[s]);
    x_axis->setRange(0, existing + appends);
    y_axis->setRange(19, 71);
    QChartView view(chart);
    view.resize(kWidth, kHeight);
    view.show();
    QApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < appends; ++i) {
        lines[static_cast<std::size_t>(i % 7)]->append(existing + i, 20.0 + (i / 6) % 50);
        QApplication::processEvents();
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e3 / appends;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool quick = false;
    bool one_core = false;
    const char* snapshot = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) quick = true;
        if (std::strcmp(argv[i], "--one-core") == 0) one_core = true;
        if (std::strcmp(argv[i], "--snapshot") == 0 && i + 1 < argc) snapshot = argv[++i];
    }
    const int frames = quick ? 5 : 21;

    if (one_core) {
        if (!PinToOneCore()) {
            std::printf("  could not pin the process to one core\n");
            return 1;
        }
        std::printf("one core (this process pinned to one processor):\n");
        std::fflush(stdout);
        OurFrames(quick, frames, nullptr);
        return 0;
    }
    std::printf("chart frame benchmark: %d x %d pixels offscreen, median of %d frames\n", kWidth,
                kHeight, frames);
    std::printf("%d cores (the series reduced side by side from %llu points):\n", AllowedCores(),
                static_cast<unsigned long long>(ovistat::ui::ChartWidget::kParallelPoints));
    std::fflush(stdout);
    const double ours_1e6 = OurFrames(quick, frames, snapshot);
    {
        // The same again in a process of its own, pinned before any thread starts.
        std::vector<char*> args{argv[0], const_cast<char*>("--one-core")};
        if (quick) args.push_back(const_cast<char*>("--quick"));
        args.push_back(nullptr);
        pid_t child = 0;
        if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, args.data(), environ) == 0) {
            int status = 0;
            waitpid(child, &status, 0);
        } else {
            std::printf("  could not start the one-core run\n");
        }
    }

    {
        QElapsedTimer clock;
        clock.start();
        Peer peer(1e6);
        QApplication::processEvents();
        const double load_s = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        const double peer_ms = peer.TimeFrames(quick ? 3 : 7);
        std::printf(
            "  QtCharts, 1e+06 points in 7 QLineSeries: %.1f ms a frame (loaded in %.1f s)\n",
            peer_ms, load_s);
        std::printf("  ratio at 1e+06 points, QtCharts / ours: %.0fx; target 50x: %s\n",
                    peer_ms / ours_1e6, peer_ms / ours_1e6 >= 50 ? "met" : "MISSED");
    }

    const int existing = 10000;
    const double ours_us = OurAppendMicros(existing, quick ? 20000 : 200000);
    const double peer_us = PeerAppendMicros(existing, quick ? 300 : 2000);
    std::printf(
        "live appends to a shown chart of %d points, events run after each: ours %.2f us "
        "a point, QtCharts %.0f us a point, ratio %.0fx\n",
        existing, ours_us, peer_us, peer_us / ours_us);
    return 0;
}
