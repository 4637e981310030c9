// The hatchery view against two publishing programs: two windows, each on its own simulator and
// publishing through a real Mosquitto broker that the test starts, and ovistat-hatchery's window
// subscribed to it. Both rows fill in; an alarm raised on one shows on the view within 2 s, with
// the sound until acknowledged; a click shows one incubator's last hour; a window that stops
// publishing turns offline. Set OVISTAT_HATCHERY_PNG to a file name to keep a picture of it.
#include <qcustomplot.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>

#include "tests/publish/mosquitto_broker.h"
#include "tests/support/temp_folder.h"
#include "ui/application.h"
#include "ui/hatchery_table.h"
#include "ui/hatchery_window.h"
#include "ui/publish_bridge.h"
#include "watch/alarm_watch.h"
#include "window_rig.h"

using namespace ovistat;
using namespace ovistat::ui::testing;

namespace {

constexpr int kWait = 15000;

std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Feeds a window's completed live messages to alarm rules, as the window's alarms do.
class WatchFeed : public link::EngineEvents, public watch::AlarmListener {
public:
    explicit WatchFeed(watch::AlarmWatch& watch) : watch_(watch) { watch.AddListener(this); }
    void LiveMessageCompleted(const link::LiveMessage& message) override {
        watch::LiveMessage copy;
        copy.raw = message.raw;
        copy.readings = message.readings;
        watch_.LiveMessageCompleted(copy, SteadyMs());
    }
    void AlarmChanged(const watch::AlarmTransition& transition) override {
        if (transition.change == watch::AlarmChange::kRaised) raised.start();
    }
    QElapsedTimer raised;

private:
    watch::AlarmWatch& watch_;
};

publish::BrokerSettings Local(int port, const std::string& name) {
    publish::BrokerSettings settings;
    settings.port = port;
    settings.name = name;
    settings.retry_min = std::chrono::milliseconds(100);
    settings.retry_max = std::chrono::milliseconds(500);
    return settings;
}

QString Cell(ui::HatcheryWindow& view, int row, int column) {
    return view.Table().index(row, column).data().toString();
}

}  // namespace

class HatcheryTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::SetUpApplication(*qobject_cast<QApplication*>(qApp)); }

    void showsTwoPublishingProgramsAndAnAlarmWithinTwoSeconds() {
        if (publish::testing::MosquittoBroker::Program().empty())
            QSKIP("the mosquitto broker is not installed (scripts/setup.sh installs it)");
        test_support::TempFolder folder("ovistat-hatchery-test");
        publish::testing::MosquittoBroker broker(folder.path() / "broker", {});

        Simulator controller_a({"--interval-ms", "100"});
        Simulator controller_b({"--interval-ms", "100"});
        WindowRig a(variant::MainVariant());
        WindowRig b(variant::MainVariant());
        const auto publish_a = ui::AttachPublishing(*a.window, Local(broker.port(), "inc-a"));
        const auto publish_b = ui::AttachPublishing(*b.window, Local(broker.port(), "inc-b"));
        watch::AlarmWatch alarms_b;
        WatchFeed feed_b(alarms_b);
        b.window->AddEngineListener(&feed_b);
        publish_b->SetAlarmWatch(&alarms_b);
        alarms_b.AddListener(publish_b.get());

        std::vector<bool> sound;
        ui::HatcheryWindow view(
            Local(broker.port(), ""), [&sound](bool playing) { sound.push_back(playing); }, ',');
        view.show();

        for (auto [rig, controller] :
             {std::pair{&a, &controller_a}, std::pair{&b, &controller_b}}) {
            rig->ConnectTo(controller->Port());
            QTRY_VERIFY_WITH_TIMEOUT(rig->events.Count("start:O") > 0, kWait);
            rig->Click(5);  // START
        }
        QTRY_COMPARE_WITH_TIMEOUT(view.Table().rowCount(), 2, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(Cell(view, 0, ui::HatcheryTable::kHumidity) != "—" &&
                                     Cell(view, 1, ui::HatcheryTable::kHumidity) != "—",
                                 kWait);
        QCOMPARE(Cell(view, 0, ui::HatcheryTable::kName), QString("inc-a"));
        QCOMPARE(Cell(view, 1, ui::HatcheryTable::kName), QString("inc-b"));
        for (int row = 0; row < 2; ++row) {
            QCOMPARE(Cell(view, row, ui::HatcheryTable::kState), QString("на зв'язку"));
            QVERIFY(Cell(view, row, ui::HatcheryTable::kT1).contains(','));
            QCOMPARE(Cell(view, row, ui::HatcheryTable::kAlarms), QString("немає"));
        }
        const auto& row_a = view.Table().Model().Rows()[0];
        QCOMPARE(row_a.port, a.window->PortName());
        QTRY_COMPARE_WITH_TIMEOUT(view.Table().Model().Rows()[0].last->values[7].value_or(-1),
                                  double(a.events.last_live.raw[7]), kWait);
        QVERIFY(view.BannerText().isEmpty());
        QVERIFY(view.BrokerLine().contains("з'єднано"));

        // Any T1 is above 0 °C: the next message of b raises at once.
        watch::WatchSettings rules;
        rules.limits[0].high = 0;
        rules.hold_ms = 0;
        alarms_b.SetSettings(rules, SteadyMs());
        QTRY_VERIFY_WITH_TIMEOUT(feed_b.raised.isValid(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(view.BannerText().contains("inc-b"), 2000);
        const qint64 delay = feed_b.raised.elapsed();
        qInfo("alarm raised on inc-b shown on the hatchery view after %lld ms", delay);
        QVERIFY2(delay < 2000, qPrintable(QString::number(delay)));
        QVERIFY(view.BannerText().contains("T1"));
        QVERIFY(Cell(view, 1, ui::HatcheryTable::kAlarms).contains("T1"));
        QCOMPARE(Cell(view, 0, ui::HatcheryTable::kAlarms), QString("немає"));
        QCOMPARE(sound, std::vector<bool>{true});

        if (const QByteArray png = qgetenv("OVISTAT_HATCHERY_PNG"); !png.isEmpty()) {
            QTest::qWait(1500);  // ages and a few more readings
            view.grab().save(QString::fromLocal8Bit(png));
        }

        view.Acknowledge();
        QCOMPARE(sound, (std::vector<bool>{true, false}));
        QVERIFY(view.BannerText().contains("підтверджено"));

        // A click on a row shows that incubator's last hour.
        QTest::mouseClick(view.View().viewport(), Qt::LeftButton, {},
                          view.View().visualRect(view.Table().index(0, 0)).center());
        auto* hour = view.findChild<QDialog*>("HatcheryHour");
        QVERIFY(hour != nullptr);
        QVERIFY(hour->windowTitle().startsWith("inc-a"));
        auto* plot = hour->findChild<QCustomPlot*>("HourPlot");
        QVERIFY(plot->graph(6)->dataCount() > 0);  // humidity
        if (const QByteArray png = qgetenv("OVISTAT_HATCHERY_PNG"); !png.isEmpty())
            hour->grab().save(QString::fromLocal8Bit(png).replace(".png", "-hour.png"));
        hour->close();

        // Publishing turned off says offline.
        publish_a->Apply(std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(Cell(view, 0, ui::HatcheryTable::kState),
                                  QString("не на зв'язку"), kWait);
        alarms_b.RemoveListener(publish_b.get());
    }
};

QTEST_MAIN(HatcheryTest)
#include "hatchery_test.moc"
