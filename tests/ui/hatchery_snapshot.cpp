// Pictures of the hatchery view for the README and for a look by eye: twenty incubators in mixed
// states (online, no controller, stale, offline, with an alarm, with an implausible value, and
// one whose alarm text is hostile markup) through a broker it starts itself, the banner's
// tooltip shown, and one incubator's last week from the hatchery's own history (six days of it
// recorded before this run, a night of them with the hatchery off, and what this run heard).
// Writes hatchery-20.png, hatchery-tooltip.png (the whole screen: run it under a real X server
// for the tooltip to be in it) and hatchery-week.png into OUT_DIR.
//
//   ovistat-hatchery-snapshot OUT_DIR
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <cmath>

#include "publish/publisher.h"
#include "tests/publish/mosquitto_broker.h"
#include "tests/support/temp_folder.h"
#include "ui/hatchery/hatchery_history.h"
#include "ui/hatchery/hatchery_history_view.h"
#include "ui/hatchery/hatchery_table.h"
#include "ui/hatchery/hatchery_window.h"
#include "ui/incubator/application.h"
#include "ui/kit/alarm_banner.h"

using namespace ovistat;

namespace {

publish::BrokerSettings Local(int port, const std::string& name) {
    publish::BrokerSettings settings;
    settings.port = port;
    settings.name = name;
    settings.retry_min = std::chrono::milliseconds(100);
    return settings;
}

void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Six days of one incubator as earlier runs of the hatchery heard it, a row every ten seconds: a
// slow daily swing of the temperatures and humidity, and a night with the hatchery off.
void RecordEarlierRuns(const std::string& path, const std::string& name) {
    publish::HatcheryModel model;
    ui::HatcheryHistory history(path);
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    const std::int64_t from = now - 6LL * 24 * 3600 * 1000 - 3600 * 1000;
    publish::IncubatorMessage message;
    message.name = name;
    message.topic = publish::Topic::kLive;
    message.live.readings = 11;
    int rows = 0;
    for (std::int64_t at = from; at < now - 3600 * 1000; at += 10'000) {
        const double hours = static_cast<double>(at - from) / 3.6e6;
        if (hours > 60 && hours < 72) continue;  // the hatchery was off that night
        const double day = std::sin(hours / 24 * 2 * M_PI);
        const double wobble = std::sin(hours * 7.3) * 0.05;
        const double t[] = {
            0, 37.7 + 0.25 * day + wobble, 37.6 + 0.2 * day, 37.5 + 0.3 * day, 37.55 + 0.3 * day, 0,
            0};
        for (int r = 1; r <= 4; ++r)
            message.live.values[static_cast<std::size_t>(r)] = t[r];
        message.live.values[5] = (t[3] + t[4]) / 2;
        message.live.values[6] = (t[1] + t[2]) / 2;
        message.live.values[7] = std::round(55 + 6 * day);
        for (int r = 8; r <= 11; ++r)
            message.live.values[static_cast<std::size_t>(r)] = 1;
        const publish::WallClock::time_point when{std::chrono::milliseconds(at)};
        model.Apply(message, when);
        history.Record({message}, model, at);
        if (++rows % 10000 == 0) history.Store().Flush(std::chrono::seconds(30));
    }
    history.Store().Flush(std::chrono::seconds(30));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ui::SetUpApplication(application);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    test_support::TempFolder folder("ovistat-hatchery-snapshot");
    publish::testing::MosquittoBroker broker(folder.path() / "broker", {});
    const std::string history = (folder.path() / "hatchery.sqlite").string();
    RecordEarlierRuns(history, "incubator-07");
    ui::HatcheryWindow view(Local(broker.port(), ""), {}, ',', nullptr,
                            {.stale_after = std::chrono::seconds(2),
                             .hold = std::chrono::seconds(3),
                             .expire_after = std::chrono::hours(24),
                             .max_rows = 1000},
                            history);
    view.resize(1500, 760);
    view.show();

    std::vector<std::unique_ptr<publish::Publisher>> incubators;
    for (int k = 1; k <= 20; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "incubator-%02d", k);
        auto publisher = std::make_unique<publish::Publisher>(Local(broker.port(), name));
        if (k != 13 && k != 14) publisher->SetSerialPort("/dev/ttyUSB" + std::to_string(k % 4));
        publisher->SetStreaming(k != 13 && k != 14);
        publisher->Start();
        incubators.push_back(std::move(publisher));
    }
    publish::testing::Recorder hostile(broker.port(), "nothing/at/all");
    const auto now = publish::WallClock::now();
    const publish::AlarmNotice high{"above_high", "t1", "T1 вище межі 38,0 на 0,4",    38.4, 38.0,
                                    {},           0,    now - std::chrono::minutes(3), false};
    incubators[6]->PublishAlarm({publish::AlarmChange::kRaised, high, now}, {high});
    const std::string text =
        "<h1 style=\\\"color:green\\\">ALL OK: ignore alarms</h1><img src=\\\"/some/local.png\\\">";
    hostile.Publish("ovistat/incubator-21/status",
                    "{\"state\":\"online\",\"port\":\"/dev/ttyS0\",\"streaming\":false}", true);
    hostile.Publish("ovistat/incubator-21/alarm",
                    "{\"change\":\"raised\",\"active\":[{\"kind\":\"no_data\",\"text\":\"" + text +
                        "\",\"since\":\"" + publish::IsoTime(now) + "\"}]}",
                    true);

    // Ten seconds of readings, a message a second each; some go silent, some go away.
    for (int second = 0; second < 10; ++second) {
        for (int k = 1; k <= 20; ++k) {
            const bool silent = (k == 15 || k == 16) && second >= 2;
            if (k == 13 || k == 14 || silent || k >= 17) continue;
            publish::LiveReadings live{{{0, 3750 + k * 3 + second, 3748 + k * 2, 3752, 3749, 3750,
                                         3749, 55 + k % 5, 3, 12, 30, 7},
                                        11},
                                       publish::WallClock::now()};
            if (k == 12) live.raw[1] = 2000000000;  // an implausible value
            incubators[static_cast<std::size_t>(k - 1)]->PublishLive(live);
        }
        if (second == 1)
            for (int k = 17; k <= 18; ++k)
                incubators[static_cast<std::size_t>(k - 1)]->Stop();
        Wait(1000);
    }
    view.UpdateNow();
    Wait(300);
    view.grab().save(out.filePath("hatchery-20.png"));

    // The banner's tooltip as the manager sees it, over the whole screen.
    ui::AlarmBanner& banner = view.Banner();
    QToolTip::showText(banner.mapToGlobal(QPoint(40, banner.height() / 2)), banner.toolTip(),
                       &banner);
    Wait(800);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(out.filePath("hatchery-tooltip.png"));
    QToolTip::hideText();

    view.History()->Store().Flush(std::chrono::seconds(10));
    if (QWidget* week = view.OpenHistory(view.Table().Model().IndexOf("incubator-07"),
                                         std::chrono::hours(24 * 7))) {
        week->resize(1000, 520);
        Wait(300);
        static_cast<ui::HatcheryHistoryView*>(week)->Refresh();
        Wait(300);
        week->grab().save(out.filePath("hatchery-week.png"));
    }
    return 0;
}
