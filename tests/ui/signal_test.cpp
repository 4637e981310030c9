// SIGTERM, SIGINT and SIGHUP end a running program as closing its window does. The program is
// this test's own executable started again as a child (`--child`): the window as the program
// builds it, its history recorder with the program's own commit interval, the signal handler,
// connected to a simulator and streaming. The test sends the signal and then reads the history:
// the closing event, the session's end and every row the window received.
#include <signal.h>

#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QtTest>
#include <cstdio>

#include "history/history_reader.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/window_rig.h"
#include "ui/history_view/history_recorder.h"
#include "ui/incubator/application.h"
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

int RunChild(bool compact, const QString& port, const QString& path) {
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
    rig.window->AddEngineListener(&counter);
    ui::HistoryRecorder recorder(
        ui::HookupOf(*rig.window), path,
        QString::fromUtf8(profile.program_name.data(),
                          static_cast<qsizetype>(profile.program_name.size())));
    rig.window->show();
    QTimer::singleShot(0, [&] { rig.ConnectTo(port); });
    QTimer::singleShot(500, [&] { rig.Click(5); });  // START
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

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--child", compact ? "compact" : "main", controller.Port(), path});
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
    }
};

}  // namespace
}  // namespace ovistat

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--child") {
        return ovistat::RunChild(std::string(argv[2]) == "compact", QString::fromLocal8Bit(argv[3]),
                                 QString::fromLocal8Bit(argv[4]));
    }
    QApplication application(argc, argv);
    ovistat::SignalTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "signal_test.moc"
