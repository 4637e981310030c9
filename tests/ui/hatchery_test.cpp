// The hatchery view against two publishing programs: two windows, each on its own simulator and
// publishing through a real Mosquitto broker that the test starts, and ovistat-hatchery's window
// subscribed to it. Both rows fill in; an alarm raised on one shows on the view within 2 s, with
// the sound until acknowledged; a click shows one incubator's last hour; a window that stops
// publishing turns offline. And the program's way in: the "Публікація" page of the settings
// dialog turns publishing on with a login, the password kept in a file only the operator reads,
// and a wrong one shows as a line in the status bar. Set OVISTAT_HATCHERY_PNG to a file name to
// keep a picture of the view.
#include <qcustomplot.h>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include "tests/link/read_replies.h"
#include "tests/publish/mosquitto_broker.h"
#include "tests/support/temp_folder.h"
#include "ui/hatchery/hatchery_table.h"
#include "ui/hatchery/hatchery_window.h"
#include "ui/incubator/application.h"
#include "ui/incubator/publish_bridge.h"
#include "ui/kit/alarm_banner.h"
#include "ui/kit/app_settings.h"
#include "ui/publishing/publish_settings.h"
#include "watch/alarm_watch.h"
#include "watch/steady_clock.h"
#include "window_rig.h"

using namespace ovistat;
using namespace ovistat::ui::testing;
using ovistat::publish::testing::LocalClient;

namespace {

constexpr int kWait = 15000;

// Notes when a window's alarm rules raise, as the session tells it to everyone.
class RaiseClock : public session::SessionEvents {
public:
    explicit RaiseClock(session::IncubatorSession& session) : attached_(session.Attach(*this)) {}
    void AlarmChanged(const watch::AlarmTransition& transition) override {
        if (transition.change == watch::AlarmChange::kRaised) raised.start();
    }
    QElapsedTimer raised;

private:
    session::Attachment attached_;
};

QString Cell(ui::HatcheryWindow& view, int row, int column) {
    return view.Table().index(row, column).data().toString();
}

}  // namespace

class HatcheryTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Before the first settings file is opened: QSettings takes the folder once.
        qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
        ui::SetUpApplication(*qobject_cast<QApplication*>(qApp));
    }

    void showsTwoPublishingProgramsAndAnAlarmWithinTwoSeconds() {
        if (publish::testing::MosquittoBroker::Program().empty())
            QSKIP("the mosquitto broker is not installed (scripts/setup.sh installs it)");
        test_support::TempFolder folder("ovistat-hatchery-test");
        publish::testing::MosquittoBroker broker(folder.path() / "broker", {});

        Simulator controller_a({"--interval-ms", "100"});
        Simulator controller_b({"--interval-ms", "100"});
        WindowRig a(variant::MainVariant());
        WindowRig b(variant::MainVariant());
        const auto publish_a = ui::AttachPublishing(*a.window, LocalClient(broker.port(), "inc-a"));
        const auto publish_b = ui::AttachPublishing(*b.window, LocalClient(broker.port(), "inc-b"));
        // The window's own alarm rules, which the publishing follows.
        watch::AlarmWatch& alarms_b = b.window->Alarms().Watch();
        RaiseClock feed_b(b.window->Session());
        publish::testing::Recorder alarm_topic(broker.port(), "ovistat/inc-b/alarm");

        std::vector<bool> sound;
        ui::HatcheryWindow view(
            LocalClient(broker.port(), ""), [&sound](bool playing) { sound.push_back(playing); },
            ',');
        view.show();

        for (auto [rig, controller] :
             {std::pair{&a, &controller_a}, std::pair{&b, &controller_b}}) {
            rig->ConnectTo(controller->Port());
            QTRY_VERIFY_WITH_TIMEOUT(rig->events.Count("start:O") > 0, kWait);
            rig->Click("START");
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
        alarms_b.SetSettings(rules, watch::SteadyNowMs());
        QTRY_VERIFY_WITH_TIMEOUT(feed_b.raised.isValid(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(view.BannerText().contains("inc-b"), 2000);
        const qint64 delay = feed_b.raised.elapsed();
        qInfo("alarm raised on inc-b shown on the hatchery view after %lld ms", delay);
        QVERIFY2(delay < 2000, qPrintable(QString::number(delay)));
        QVERIFY(view.BannerText().contains("T1"));
        QVERIFY(Cell(view, 1, ui::HatcheryTable::kAlarms).contains("T1"));
        QCOMPARE(Cell(view, 0, ui::HatcheryTable::kAlarms), QString("немає"));
        QCOMPARE(sound, std::vector<bool>{true});
        // One change, one message: nothing listens to the rules twice.
        QTest::qWait(300);
        const auto published = alarm_topic.Messages();
        QCOMPARE(std::count_if(published.begin(), published.end(),
                               [](const auto& m) {
                                   return m.payload.find(R"("change":"raised")") !=
                                          std::string::npos;
                               }),
                 1);

        if (const QByteArray png = qgetenv("OVISTAT_HATCHERY_PNG"); !png.isEmpty()) {
            QTest::qWait(1500);  // ages and a few more readings
            view.grab().save(QString::fromLocal8Bit(png));
        }

        view.Acknowledge();
        QCOMPARE(sound, (std::vector<bool>{true, false}));
        QCOMPARE(view.findChild<ui::AlarmBanner*>()->property("state").toString(),
                 QString("acknowledged"));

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
    }

    void theSettingsPageTurnsPublishingOnWithALogin() {
        if (publish::testing::MosquittoBroker::Program().empty())
            QSKIP("the mosquitto broker is not installed (scripts/setup.sh installs it)");
        using Broker = publish::testing::MosquittoBroker;
        test_support::TempFolder folder("ovistat-publish-page-test");
        Broker broker(folder.path() / "broker", {.passwords = true});
        auto port = std::make_unique<link::testing::ScriptedPort>();
        line_ = port.get();
        // The transmission's pauses return at once.
        WindowRig rig(variant::MainVariant(), std::move(port),
                      {std::chrono::milliseconds(5000),
                       [](std::chrono::milliseconds) { return std::chrono::milliseconds(0); }});
        const auto open = [] { return ui::OpenAppSettings("ovistat"); };
        const auto publishing = ui::AttachProgramPublishing(*rig.window, {}, open);
        QVERIFY(!publishing->Publishing());  // off until the operator turns it on

        const auto fill = [&](const QString& password) {
            rig.window->Alarms().OpenSettings();
            auto* dialog = rig.window->Alarms().OpenDialog();
            QVERIFY(dialog != nullptr);
            auto* page = dialog->findChild<ui::BrokerSettingsForm*>();
            QVERIFY(page != nullptr);
            const auto edit = [page](const char* name) {
                return page->findChild<QLineEdit*>(QString::fromLatin1(name));
            };
            QVERIFY(edit("BrokerPassword")->text().isEmpty());  // never shown again
            page->findChild<QCheckBox*>("PublishEnabled")->setChecked(true);
            edit("BrokerHost")->setText("127.0.0.1");
            page->findChild<QSpinBox*>("BrokerPort")->setValue(broker.port());
            edit("BrokerUser")->setText(Broker::kUser);
            edit("BrokerPassword")->setText(password);
            edit("IncubatorName")->setText("inc-s");
            if (const QByteArray png = qgetenv("OVISTAT_HATCHERY_PNG"); !png.isEmpty()) {
                dialog->findChild<QTabWidget*>()->setCurrentWidget(page);
                dialog->grab().save(QString::fromLocal8Bit(png).replace(".png", "-page.png"));
            }
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        };
        auto* line = rig.window->findChild<QLabel*>("BrokerStatus");
        QVERIFY(line != nullptr);

        fill("guess");
        QTRY_VERIFY_WITH_TIMEOUT(line->text().contains("відхилив ім'я користувача або пароль"),
                                 kWait);
        QVERIFY(!line->isHidden());
        QVERIFY(!line->text().contains("guess"));

        fill(Broker::kPassword);
        QTRY_COMPARE_WITH_TIMEOUT(publishing->Status().state, publish::LinkState::kConnected,
                                  kWait);
        QTRY_VERIFY_WITH_TIMEOUT(line->text().contains("з'єднано"), kWait);
        const QString file = open()->fileName();
        // Nobody but the operator reads it: no group or other bits.
        QCOMPARE(QFile::permissions(file),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        QCOMPARE(ui::LoadBrokerSettings(*open())->password, std::string(Broker::kPassword));
        QCOMPARE(ui::LoadBrokerSettings(*open())->name, std::string("inc-s"));

        // The schedule goes out as read, and as verified when it is the read-back of a write,
        // each reply through the engine in two notifications as a line may bring it: the second
        // after the reply has decoded.
        publish::testing::Recorder schedules(broker.port(), "ovistat/inc-s/schedule", {}, true);
        const auto source_of = [](const publish::testing::Recorder::Message& message) {
            return message.payload.find(R"("source":"verified")") != std::string::npos ? "verified"
                   : message.payload.find(R"("source":"read")") != std::string::npos   ? "read"
                                                                                       : "?";
        };
        rig.ConnectTo("COM1");
        rig.Click("Прочитати");
        ArriveInTwo(link::testing::ReadReply(32));
        // (Only the newest of a retained topic waits to go out: let the read go first.)
        QTRY_VERIFY_WITH_TIMEOUT(!schedules.Messages().empty(), kWait);
        QCOMPARE(source_of(schedules.Messages()[0]), "read");
        rig.window->Grid().SetCell(1, 1, "37,8");
        rig.Click("Записати");
        line_->Arrive("S");
        QTRY_VERIFY_WITH_TIMEOUT(rig.events.Count("command:E") > 0, kWait);
        line_->Arrive("E");
        ArriveInTwo(link::testing::ReadBackOf(rig.events.last_sent));
        QTRY_VERIFY_WITH_TIMEOUT(schedules.Messages().size() >= 2, kWait);
        QCOMPARE(source_of(schedules.Messages()[1]), "verified");
        QVERIFY(schedules.Messages()[1].payload.find(R"({"day":1,"temperature":37.8,)") !=
                std::string::npos);
        // What the broker keeps for whoever subscribes later is the verified schedule, and each
        // reply went out once.
        publish::testing::Recorder later(broker.port(), "ovistat/inc-s/schedule", {}, true);
        QTRY_COMPARE_WITH_TIMEOUT(later.Messages().size(), std::size_t(1), kWait);
        QCOMPARE(source_of(later.Messages()[0]), "verified");
        QCOMPARE(schedules.Messages().size(), std::size_t(2));
    }

private:
    // The controller's reply in two notifications, the second its last three bytes.
    void ArriveInTwo(std::string_view reply) {
        line_->Arrive(reply.substr(0, reply.size() - 3));
        line_->Arrive(reply.substr(reply.size() - 3));
    }

    QTemporaryDir config_;
    link::testing::ScriptedPort* line_ = nullptr;
};

QTEST_MAIN(HatcheryTest)
#include "hatchery_test.moc"
