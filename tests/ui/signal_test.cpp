// SIGTERM, SIGINT and SIGHUP end a running program as closing its window does. The program is
// this test's own executable started again as a child (`--child`): the window as the program
// builds it, its publishing to a real broker and its history recorder with the program's own
// commit interval, the signal handler, connected to a simulator and streaming. The test sends
// the signal and then reads the history (the closing event, the session's end and every row the
// window received), the broker (the retained status "offline" after a clean disconnect, not a
// last will) and the serial port's lock file (gone: the port was closed, not left behind).
#include <signal.h>

#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "history/history_reader.h"
#include "serial/posix_port_lock.h"
#include "tests/publish/mosquitto_broker.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/window_rig.h"
#include "ui/history_view/history_recorder.h"
#include "ui/incubator/application.h"
#include "ui/incubator/publish_bridge.h"
#include "ui/kit/app_settings.h"
#include "ui/kit/close_on_signal.h"
#include "variant/variant_profile.h"

namespace ovistat {
namespace {

using ui::testing::Simulator;
using ui::testing::WindowRig;

constexpr int kWait = 20000;

// Tells the parent of every live message the window completed, as it completes it.
class RowCounter : public link::EngineEvents {
public:
    void LiveMessageCompleted(const link::LiveMessage&) override {
        std::printf("row %d\n", ++rows_);
        std::fflush(stdout);
    }

private:
    int rows_ = 0;
};

int RunChild(bool compact, const QString& port, const QString& path, int broker_port,
             const std::string& incubator) {
    int argc = 1;
    char name[] = "ovistat-signal-child";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    ui::SetUpApplication(application);
    ui::CloseOnSignals close_on_signal;
    const variant::VariantProfile& profile =
        compact ? variant::CompactVariant() : variant::MainVariant();
    RowCounter counter;
    WindowRig rig(profile);
    const session::Attachment hears_engine = rig.window->Session().AttachEngineListener(counter);
    const QString program = QString::fromUtf8(profile.program_name.data(),
                                              static_cast<qsizetype>(profile.program_name.size()));
    // As the program does: publishing made before the recorder, so it goes after it.
    publish::BrokerArguments broker;
    broker.host = "127.0.0.1";
    broker.port = broker_port;
    broker.name = incubator;
    const auto publishing = ui::AttachProgramPublishing(
        *rig.window, broker, [program] { return ui::OpenAppSettings(program); });
    ui::HistoryRecorder recorder(ui::HookupOf(*rig.window), path, program);
    rig.window->show();
    QTimer::singleShot(0, [&] { rig.ConnectTo(port); });
    QTimer::singleShot(500, [&] { rig.Click("START"); });
    return application.exec();
}

class SignalTest : public QObject {
    Q_OBJECT
private slots:
    void signalEndsTheProgramAsClosingDoes_data() {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("signal");
        QTest::newRow("main, SIGTERM") << false << SIGTERM;
        QTest::newRow("compact, SIGTERM") << true << SIGTERM;
        QTest::newRow("main, SIGINT") << false << SIGINT;
        QTest::newRow("main, SIGHUP") << false << SIGHUP;
    }
    void signalEndsTheProgramAsClosingDoes() {
        QFETCH(bool, compact);
        QFETCH(int, signal);
        test_support::TempFolder folder("signal");
        const QString path = QString::fromStdString((folder.path() / "history.sqlite").string());
        QStringList args = {"--interval-ms", "20"};
        if (compact) args.prepend("--compact");
        Simulator controller(args);
        publish::testing::MosquittoBroker broker(folder.path() / "broker", {});
        const std::string name = "signal-" + std::to_string(signal);
        publish::testing::Recorder status(broker.port(), "ovistat/" + name + "/status",
                                          "signal-test-watch");
        // The port's lock file while it is open (none where the system has no lock folder).
        const std::filesystem::path lock_folder = serial::DefaultLockFolder();
        const std::filesystem::path lock =
            lock_folder.empty()
                ? std::filesystem::path()
                : lock_folder /
                      serial::LockFileNameOf(QFile::encodeName(controller.Port()).toStdString());

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--child", compact ? "compact" : "main", controller.Port(), path,
                     QString::number(broker.port()), QString::fromStdString(name)});
        QVERIFY(child.waitForStarted(kWait));
        int rows = 0;
        auto read_rows = [&] {
            while (child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                if (line.startsWith("row ")) rows = line.mid(4).toInt();
            }
        };
        // Streaming, and long enough that several commits have gone by.
        QTRY_VERIFY_WITH_TIMEOUT((read_rows(), rows >= 40), kWait);
        const bool locked = !lock.empty() && std::filesystem::exists(lock);
        QVERIFY(status.WaitFor([&] {
            const auto& got = status.messages_locked();
            return !got.empty() && got.back().payload.find("\"online\"") != std::string::npos;
        }));
        QCOMPARE(::kill(static_cast<pid_t>(child.processId()), signal), 0);
        QVERIFY(child.waitForFinished(kWait));
        read_rows();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);

        history::HistoryReader reader(QFile::encodeName(path).toStdString());
        // Every row the window received, those of the last commit interval too: the queue was
        // written on the way out.
        QCOMPARE(static_cast<int>(reader.Rows(0, INT64_MAX).size()), rows);
        const std::vector<history::StoredEvent> events = reader.Events(0, INT64_MAX);
        QVERIFY(!events.empty());
        QCOMPARE(static_cast<int>(events.back().event.kind),
                 static_cast<int>(history::EventKind::kProgramEnd));
        const std::vector<history::Session> sessions = reader.Sessions();
        QVERIFY(!sessions.empty());
        QVERIFY(sessions.back().end_ms != 0);
        QCOMPARE(QString::fromStdString(sessions.back().info.port), controller.Port());

        // The broker: "offline" as the program's own last word, then a clean disconnect (the
        // broker drops the last will unsent).
        QVERIFY(status.WaitFor([&] {
            const auto& got = status.messages_locked();
            return !got.empty() && got.back().payload.find("\"offline\"") != std::string::npos;
        }));
        // The program's client is the one the broker names "auto-...": it said DISCONNECT, and
        // its connection never ended otherwise.
        std::ifstream log_file(folder.path() / "broker" / "mosquitto.log");
        bool disconnected = false;
        std::string lines;
        for (std::string line; std::getline(log_file, line);) {
            if (line.find("auto-") == std::string::npos) continue;
            lines += line + '\n';
            if (line.find("Received DISCONNECT from auto-") != std::string::npos)
                disconnected = true;
            QVERIFY2(line.find("closed its connection") == std::string::npos &&
                         line.find("Socket error") == std::string::npos &&
                         line.find("will") == std::string::npos,
                     line.c_str());
        }
        QVERIFY2(disconnected, lines.c_str());
        // The serial port: closed, so its lock went with it.
        if (locked) QVERIFY(!std::filesystem::exists(lock));
    }
};

}  // namespace
}  // namespace ovistat

int main(int argc, char** argv) {
    if (argc == 7 && std::string(argv[1]) == "--child") {
        return ovistat::RunChild(std::string(argv[2]) == "compact", QString::fromLocal8Bit(argv[3]),
                                 QString::fromLocal8Bit(argv[4]), std::stoi(argv[5]), argv[6]);
    }
    QApplication application(argc, argv);
    ovistat::SignalTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "signal_test.moc"
