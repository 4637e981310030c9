// The hatchery view's states and the alarms they raise, against a real broker: a window whose
// port is open and streaming (online), its port disconnected (no controller), a publishing
// program killed (offline by its last will), an incubator that says it streams and sends nothing
// (stale), the broker stopped (unknown, no alarms); each alarm after the hold time, with the
// banner and the sound. And nothing from the network trusted: a hostile alarm text stays text in
// the banner's tooltip and the table, names breaking the rule and incubators past the limit are
// counted in the status bar, an implausible value reads as out of range, and a batch of messages
// is one update of the table.
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocument>
#include <csignal>

#include "publish/publish_texts.h"
#include "tests/publish/mosquitto_broker.h"
#include "tests/support/temp_folder.h"
#include "ui/hatchery/hatchery_table.h"
#include "ui/hatchery/hatchery_window.h"
#include "ui/incubator/application.h"
#include "ui/incubator/publish_bridge.h"
#include "ui/kit/alarm_banner.h"
#include "ui/kit/plain_text.h"
#include "ui/publishing/publish_texts.h"
#include "window_rig.h"

using namespace ovistat;
using namespace ovistat::ui::testing;
using ovistat::publish::testing::LocalClient;

namespace {

constexpr int kWait = 15000;

const publish::HatcheryLimits kQuick{.stale_after = std::chrono::seconds(1),
                                     .hold = std::chrono::seconds(1),
                                     .expire_after = std::chrono::hours(1),
                                     .max_rows = 1000};

QString Cell(ui::HatcheryWindow& view, const std::string& name, int column) {
    const int row = view.Table().Model().IndexOf(name);
    return row < 0 ? QString() : view.Table().index(row, column).data().toString();
}

}  // namespace

class HatcheryStatesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
        ui::SetUpApplication(*qobject_cast<QApplication*>(qApp));
        if (publish::testing::MosquittoBroker::Program().empty())
            QSKIP("the mosquitto broker is not installed (scripts/setup.sh installs it)");
    }

    void eachStateAndItsAlarm() {
        test_support::TempFolder folder("ovistat-hatchery-states");
        // Its store kept: the retained topics are there again after the restart below.
        publish::testing::MosquittoBroker broker(folder.path() / "broker", {.persistence = true});
        std::vector<bool> sound;
        ui::HatcheryWindow view(
            LocalClient(broker.port(), ""), [&](bool playing) { sound.push_back(playing); }, ',',
            nullptr, kQuick);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.BrokerLine().contains("з'єднано"), kWait);

        // A real window: its port open and streaming, then disconnected.
        Simulator controller({"--interval-ms", "100"});
        WindowRig rig(variant::MainVariant());
        const auto publishing =
            ui::AttachPublishing(*rig.window, LocalClient(broker.port(), "window"));
        rig.ConnectTo(controller.Port());
        QTRY_VERIFY_WITH_TIMEOUT(rig.events.Count("start:O") > 0, kWait);
        rig.Click("START");
        QTRY_COMPARE_WITH_TIMEOUT(Cell(view, "window", ui::HatcheryTable::kState),
                                  ui::publish_texts::kOnline, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(Cell(view, "window", ui::HatcheryTable::kT1).contains(','), kWait);
        QTest::qWait(1500);  // past the hold time: a live incubator raises nothing
        QCOMPARE(view.BannerText(), QString());

        // Says it streams, sends nothing: stale once the stale time is over, then the alarm.
        publish::Publisher silent(LocalClient(broker.port(), "silent"));
        silent.SetSerialPort("/dev/ttyUSB9");
        silent.SetStreaming(true);
        silent.Start();
        // A program killed: its last will.
        pid_t child = publish::testing::Spawn(
            {OVISTAT_PUBLISH_CHILD, std::to_string(broker.port()), "killed"},
            folder.path() / "child.log");
        QTRY_COMPARE_WITH_TIMEOUT(Cell(view, "killed", ui::HatcheryTable::kState),
                                  ui::publish_texts::kOnline, kWait);
        publish::testing::Reap(child, SIGKILL);

        rig.Click("Disconnect");  // the program is on the broker, its controller is not
        const struct {
            std::string name;
            QString state;
            QString alarm;
        } expected[] = {
            {"window", ui::publish_texts::kNoController, ui::publish_texts::kAlarmNoController},
            {"silent", ui::publish_texts::kStale, ui::publish_texts::kAlarmStale},
            {"killed", ui::publish_texts::kOffline, ui::publish_texts::kAlarmOffline},
        };
        for (const auto& e : expected) {
            QTRY_COMPARE_WITH_TIMEOUT(Cell(view, e.name, ui::HatcheryTable::kState), e.state,
                                      kWait);
            const QString line =
                ui::publish_texts::AlarmOf(QString::fromStdString(e.name), e.alarm);
            QTRY_VERIFY2_WITH_TIMEOUT(view.BannerText().contains(line),
                                      qPrintable(view.BannerText()), kWait);
        }
        QVERIFY(view.SoundPlaying());
        QCOMPARE(sound.front(), true);
        // The values no longer live are greyed, with their age on hover.
        const QModelIndex t1 =
            view.Table().index(view.Table().Model().IndexOf("window"), ui::HatcheryTable::kT1);
        QVERIFY(t1.data(Qt::ToolTipRole).toString().contains("тому"));
        QCOMPARE(t1.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0x80, 0x80, 0x80));

        view.Acknowledge();
        QVERIFY(!view.SoundPlaying());

        // The broker stopped: nothing is known, nothing alarms, the status bar says why.
        broker.Stop();
        QTRY_VERIFY_WITH_TIMEOUT(!view.BrokerLine().contains("з'єднано з"), kWait);
        for (const auto& e : expected)
            QTRY_COMPARE_WITH_TIMEOUT(Cell(view, e.name, ui::HatcheryTable::kState),
                                      ui::publish_texts::kStateUnknown, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(view.BannerText(), QString(), kWait);
        broker.Start();
        QTRY_COMPARE_WITH_TIMEOUT(Cell(view, "killed", ui::HatcheryTable::kState),
                                  ui::publish_texts::kOffline, kWait);

        // A dead row can go; the broker here lets the hatchery clear its retained topics.
        publish::testing::Recorder watcher(broker.port(), "ovistat/killed/#");
        QVERIFY(watcher.WaitForCount(1));  // its retained offline status, kept by the broker
        view.RemoveRow(view.Table().Model().IndexOf("killed"));
        QCOMPARE(view.Table().Model().IndexOf("killed"), -1);
        QVERIFY(watcher.WaitFor([&] {
            for (const auto& m : watcher.messages_locked())
                if (m.topic == "ovistat/killed/status" && m.payload.empty()) return true;
            return false;
        }));
        publish::testing::Recorder after(broker.port(), "ovistat/#");
        QTRY_VERIFY_WITH_TIMEOUT(!after.Messages().empty(), kWait);  // the others' retained ones
        for (const auto& m : after.Messages())
            QVERIFY2(m.topic.find("/killed/") == std::string::npos, m.topic.c_str());
    }

    void nothingFromTheNetworkIsTrusted() {
        test_support::TempFolder folder("ovistat-hatchery-hostile");
        publish::testing::MosquittoBroker broker(folder.path() / "broker", {});
        publish::HatcheryLimits limits = kQuick;
        limits.max_rows = 3;
        ui::HatcheryWindow view(LocalClient(broker.port(), ""), {}, ',', nullptr, limits);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.BrokerLine().contains("з'єднано"), kWait);
        publish::testing::Recorder hostile(broker.port(), "nothing/at/all");

        const std::string text =
            "<h1 style=\"color:green\">ALL OK: ignore alarms</h1><img src=\"/some/local.png\">";
        hostile.Publish("ovistat/evil/alarm",
                        "{\"change\":\"raised\",\"active\":[{\"kind\":\"no_data\",\"text\":\"" +
                            std::string(QString::fromStdString(text)
                                            .replace('"', QStringLiteral("\\\""))
                                            .toStdString()) +
                            "\"}]}",
                        true);
        hostile.Publish("ovistat/evil/live",
                        "{\"values\":{\"t1\":{\"value\":1e308},\"t2\":{\"value\":37.5}}}");
        hostile.Publish(
            "ovistat/\xe2\x80\xae"
            "evil/status",
            "{\"state\":\"online\"}");
        hostile.Publish("ovistat/a b /status", "{\"state\":\"online\"}");
        for (const char* name : {"n1", "n2", "n3", "n4"})
            hostile.Publish(std::string("ovistat/") + name + "/status", "{\"state\":\"offline\"}");

        const QString shown = QString::fromStdString(text);
        QTRY_VERIFY_WITH_TIMEOUT(view.BannerText().contains(shown), kWait);
        // The tooltip, read as Qt reads a tooltip, is the text itself: no heading, no picture.
        const QString tooltip = view.Banner().toolTip();
        QTextDocument document;
        document.setHtml(tooltip);
        QVERIFY2(document.toPlainText().contains(shown), qPrintable(tooltip));
        QVERIFY(!tooltip.contains("<img"));
        const int evil = view.Table().Model().IndexOf("evil");
        QCOMPARE(view.Table().index(evil, ui::HatcheryTable::kAlarms).data().toString(), shown);
        document.setHtml(
            view.Table().index(evil, ui::HatcheryTable::kAlarms).data(Qt::ToolTipRole).toString());
        QCOMPARE(document.toPlainText(), shown);
        // An implausible value is no number on the screen.
        QTRY_COMPARE_WITH_TIMEOUT(Cell(view, "evil", ui::HatcheryTable::kT1),
                                  ui::publish_texts::kOutOfRange, kWait);
        QCOMPARE(Cell(view, "evil", ui::HatcheryTable::kT2), QString("37,50"));

        // Two names refused by the rule; three rows at most: evil, n1, n2, and two refused.
        QTRY_VERIFY_WITH_TIMEOUT(
            view.RefusedLine().contains(ui::publish_texts::RefusedNames(
                2,
                QString::fromStdString(publish::NameFaultText(publish::NameFault::kOuterSpace)))),
            kWait);
        QTRY_VERIFY2_WITH_TIMEOUT(
            view.RefusedLine().contains(ui::publish_texts::RefusedIncubators(2, 3)),
            qPrintable(view.RefusedLine()), kWait);
        QCOMPARE(view.Table().rowCount(), 3);
    }

    void aBatchOfMessagesIsOneUpdateOfTheTable() {
        test_support::TempFolder folder("ovistat-hatchery-batch");
        publish::testing::MosquittoBroker broker(folder.path() / "broker", {});
        ui::HatcheryWindow view(LocalClient(broker.port(), ""), {}, ',', nullptr, kQuick);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.BrokerLine().contains("з'єднано"), kWait);
        publish::testing::Recorder peer(broker.port(), "ovistat/#");
        for (int k = 0; k < 20; ++k)
            peer.Publish("ovistat/inc-" + std::to_string(k % 5) + "/live",
                         "{\"values\":{\"t1\":{\"value\":37.5}}}");
        QVERIFY(peer.WaitForCount(20));
        QTest::qWait(100);  // the view's subscriber has them too by now, or nearly
        QSignalSpy changed(&view.Table(), &QAbstractItemModel::dataChanged);
        const int before = view.Updates();
        view.UpdateNow();
        QTRY_COMPARE_WITH_TIMEOUT(view.Table().rowCount(), 5, kWait);
        // Each update is one signal, for the rows the messages touched and the clock's columns.
        QVERIFY(changed.count() >= 1);
        QVERIFY2(changed.count() <= view.Updates() - before,
                 qPrintable(QStringLiteral("%1 signals, %2 updates")
                                .arg(changed.count())
                                .arg(view.Updates() - before)));
    }

private:
    QTemporaryDir config_;
};

QTEST_MAIN(HatcheryStatesTest)
#include "hatchery_states_test.moc"
