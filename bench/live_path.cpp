// The live stream through the real path: a pseudo-terminal, the platform serial port and its
// watcher thread, the receive engine, the main window shown offscreen with the history recorded
// and every series ticked, fed by a process of its own at the line rate (960 bytes a second) in
// arrivals of 16 bytes, a message's last piece alone, for 30 s, with the chart holding 0, 10^6,
// 10^7 and 10^8 points beforehand. Prints the whole process's CPU time over the wall time
// (target: at most 1 % of a core at every size) and, per thread, its share and its wake-ups a
// second (target: at most 30 on the UI thread); first the window idle with nothing connected,
// while the focused text cursor blinks and once it rests (target: at most one wake-up a second in
// the whole process). Asserts nothing.
//
//   bench_live_path [--seconds N] [--quick]
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/live_feed.h"
#include "bench/thread_stats.h"
#include "serial/posix_serial_port.h"
#include "ui/chart_view/chart_widget.h"
#include "ui/history_view/history_recorder.h"
#include "ui/incubator/application.h"
#include "ui/incubator/form1.h"
#include "ui/kit/cursor_blink_rest.h"
#include "variant/variant_profile.h"

namespace {

using namespace ovistat;

constexpr double kLineBytesPerSecond = 960;  // 9600 baud, 8N1
constexpr std::size_t kArrival = 16;

void SleepUntil(double monotonic_seconds) {
    timespec at{};
    at.tv_sec = static_cast<time_t>(monotonic_seconds);
    at.tv_nsec = static_cast<long>((monotonic_seconds - static_cast<double>(at.tv_sec)) * 1e9);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

// The controller's side, in a process of its own so that its cost is not the program's: each
// arrival is written when the line would have delivered its last byte; what the program writes
// is read and dropped between arrivals.
int Feed(int master, double seconds) {
    bench::LiveWire wire(5);
    const double start = bench::WallSeconds();
    double bytes = 0;
    char drain[256];
    while (bytes < seconds * kLineBytesPerSecond) {
        const std::string message = wire.Message();
        for (std::size_t at = 0; at < message.size(); at += kArrival) {
            const std::string piece = message.substr(at, kArrival);
            bytes += static_cast<double>(piece.size());
            SleepUntil(start + bytes / kLineBytesPerSecond);
            while (::read(master, drain, sizeof drain) > 0) {
            }
            if (::write(master, piece.data(), piece.size()) < 0) return 1;
        }
    }
    return 0;
}

struct Pty {
    int master = -1;
    std::string slave;

    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        slave = ::ptsname(master);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() {
        if (master >= 0) ::close(master);
    }
};

struct Rig {
    Pty pty;
    QString folder;
    std::unique_ptr<ui::Form1> window;
    std::unique_ptr<ui::HistoryRecorder> recorder;
    ui::ChartWidget* chart = nullptr;
    std::map<pid_t, std::string> labels;

    explicit Rig(const QString& temp) : folder(temp) {
        ui::Form1Seams seams;
        const std::string locks = temp.toStdString();
        seams.make_port = [locks](link::PostToUiThread post) {
            return std::make_unique<serial::PosixSerialPort>(std::move(post), locks);
        };
        window = std::make_unique<ui::Form1>(variant::MainVariant(), std::move(seams));
        window->SetPortText(QString::fromStdString(pty.slave));
        auto before = bench::SampleThreads();
        recorder = std::make_unique<ui::HistoryRecorder>(
            ui::HookupOf(*window), temp + "/history.sqlite", QStringLiteral("bench_live_path"));
        for (const pid_t tid : bench::NewThreads(before))
            labels[tid] = "history writer";
        window->show();
        window->findChild<QTabWidget*>("pgc1")->setCurrentIndex(1);
        for (int box = 1; box <= 7; ++box)
            window->findChild<QCheckBox*>(QString("CheckBox%1").arg(box))->setChecked(true);
        chart = window->findChild<ui::ChartWidget*>("cht1");
        QApplication::processEvents();
    }
    ~Rig() {
        recorder.reset();
        window.reset();
    }

    void Fill(double points) {
        bench::LiveFeed feed(9, 1);
        const auto messages = static_cast<std::uint64_t>(points / bench::MessageShape::kPointBytes);
        for (std::uint64_t m = 0; m < messages; ++m)
            feed.AddMessage([this](int s, std::int64_t x, double y) { chart->AddPoint(s, x, y); });
    }

    void Connect() {
        auto before = bench::SampleThreads();
        window->Button1Click();  // Connect
        window->Button5Click();  // START
        for (const pid_t tid : bench::NewThreads(before))
            labels[tid] = "serial watcher";
        QApplication::processEvents();
    }

    void Label(bench::ThreadCosts& costs) const {
        for (const auto& [tid, label] : labels)
            costs.Label(tid, label);
    }
};

// Runs the event loop for `seconds` with nothing arriving; the timer that ends it is the one
// wake-up of its own.
void RunIdle(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop,
                       &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop while the feeder runs; its end closes the pipe the loop watches.
bool RunFed(const Pty& pty, const char* self, double seconds) {
    int done[2];
    if (::pipe(done) != 0) return false;
    ::fcntl(done[0], F_SETFD, FD_CLOEXEC);
    const std::string master = std::to_string(pty.master);
    const std::string span = std::to_string(seconds);
    const std::string done_fd = std::to_string(done[1]);
    std::vector<char*> args{const_cast<char*>(self),
                            const_cast<char*>("--feeder"),
                            const_cast<char*>(master.c_str()),
                            const_cast<char*>(span.c_str()),
                            const_cast<char*>(done_fd.c_str()),
                            nullptr};
    pid_t child = 0;
    const int spawned =
        ::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, args.data(), environ);
    ::close(done[1]);
    if (spawned != 0) {
        ::close(done[0]);
        return false;
    }
    QEventLoop loop;
    QSocketNotifier ended(done[0], QSocketNotifier::Read);
    QObject::connect(&ended, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    loop.exec();
    ::close(done[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--feeder") == 0) {
        // The done pipe's write end stays open until this process ends.
        return Feed(std::atoi(argv[2]), std::atof(argv[3]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::SetUpApplication(app);
    double seconds = 30;
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) quick = true;
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::atof(argv[++i]);
    }
    if (quick) seconds = std::min(seconds, 8.0);
    char temp_template[] = "/tmp/ovistat-live-path-XXXXXX";
    if (::mkdtemp(temp_template) == nullptr) {
        std::printf("no temporary folder\n");
        return 1;
    }
    const QString temp = QString::fromLocal8Bit(temp_template);

    std::printf(
        "real path: pseudo-terminal, serial port and watcher, engine, main window offscreen with "
        "the history on and every series ticked; %.0f s at the line rate in %zu-byte arrivals "
        "from a feeder process\n",
        seconds, kArrival);
    {
        QDir().mkpath(temp + "/idle");
        Rig rig(temp + "/idle");
        RunIdle(1);  // what the start left to do
        // The focused port selector's cursor blinks until it rests, 10 s after the last input.
        const auto measure = [&](const char* what, double seconds_idle) {
            bench::ThreadCosts costs;
            rig.Label(costs);
            RunIdle(seconds_idle);
            const double total = costs.TotalWakeupsPerSecond();
            std::printf(
                "  idle, nothing connected, %s, %.0f s: %.3f %% of a core, %.1f wake-ups a second "
                "in the whole process; target 1: %s\n",
                what, costs.Wall(), costs.ProcessPercent(), total, total <= 1.0 ? "met" : "MISSED");
            costs.Print("    ");
            std::fflush(stdout);
        };
        constexpr double kRest =
            std::chrono::duration<double>(ui::CursorBlinkRest::kRestAfter).count();
        measure("the text cursor blinking", kRest - 2);
        RunIdle(1.5);
        measure("the text cursor at rest", quick ? 5 : 10);
    }
    const std::vector<double> sizes =
        quick ? std::vector<double>{0, 1e6} : std::vector<double>{0, 1e6, 1e7, 1e8};
    for (const double stored : sizes) {
        const QString folder = temp + QString("/run-%1").arg(stored);
        QDir().mkpath(folder);
        Rig rig(folder);
        if (rig.pty.master < 0) {
            std::printf("  no pseudo-terminal\n");
            return 1;
        }
        rig.Fill(stored);
        rig.chart->RedrawNow();
        rig.Connect();
        RunIdle(0.5);
        bench::ThreadCosts costs;
        rig.Label(costs);
        const bool fed = RunFed(rig.pty, argv[0], seconds);
        const double percent = costs.ProcessPercent();
        const double ui_wakeups = costs.WakeupsPerSecondOf(::getpid());
        std::printf(
            "  chart holding %.0e points: %.2f %% of a core for the whole process, target 1 %%: "
            "%s; UI thread %.1f wake-ups a second, target 30: %s%s\n",
            stored, percent, percent <= 1.0 ? "met" : "MISSED", ui_wakeups,
            ui_wakeups <= 30 ? "met" : "MISSED", fed ? "" : " (the feeder failed)");
        costs.Print("    ");
        std::fflush(stdout);
    }
    QDir(temp).removeRecursively();
    return 0;
}
