// The hatchery's own history: each incubator a session of its own in one file, one row a second
// each, implausible values kept as no value, names the view refuses not recorded; and a row of
// the real window opening its week from every run of the hatchery, through a real broker.
#include <qcustomplot.h>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include "history/history_reader.h"
#include "publish/publisher.h"
#include "tests/publish/mosquitto_broker.h"
#include "tests/support/temp_folder.h"
#include "ui/hatchery/hatchery_history.h"
#include "ui/hatchery/hatchery_history_view.h"
#include "ui/hatchery/hatchery_table.h"
#include "ui/hatchery/hatchery_window.h"
#include "ui/incubator/application.h"
#include "ui/publishing/publish_texts.h"

using namespace ovistat;
using ui::HatcheryHistory;

namespace {

// Milliseconds. An upper limit for the broker connection, not a fixed delay: the wait ends as soon
// as the condition holds.
constexpr int kWait = 15000;
constexpr std::int64_t kT0 = 1'766'000'000'000;  // a December 2025 morning, UTC

// Both the windows and the publishers use these settings. Retrying after 100 to 300 ms keeps a
// failed first connection from using up the test's time limits.
publish::BrokerSettings Local(int port, const std::string& name) {
    publish::BrokerSettings settings;
    settings.port = port;
    settings.name = name;
    settings.retry_min = std::chrono::milliseconds(100);
    settings.retry_max = std::chrono::milliseconds(300);
    return settings;
}

// A missing t1 stands for an implausible reading: the value is left empty and its out-of-range
// flag is set together with it. Humidity is passed on unflagged whatever its size, so refusing a
// value such as 1000 is left to the history.
publish::IncubatorMessage Live(const std::string& name, std::optional<double> t1, double humidity) {
    publish::IncubatorMessage message;
    message.name = name;
    message.topic = publish::Topic::kLive;
    message.live.readings = 7;
    message.live.values[1] = t1;
    message.live.out_of_range[1] = !t1;
    for (int r = 2; r <= 6; ++r)
        message.live.values[static_cast<std::size_t>(r)] = 37.25;
    message.live.values[7] = humidity;
    return message;
}

// The values series 1 (T1) draws in a view.
std::vector<double> Drawn(ui::HatcheryHistoryView& view, int series = 1) {
    std::vector<double> values;
    // NaN points are gaps in the drawn line and not readings, so they are left out.
    for (const QCPGraphData& point : *view.Graph(series).data())
        if (!std::isnan(point.value)) values.push_back(point.value);
    return values;
}

// The values are stored as whole hundredths and divided again for drawing, so they are compared
// with a small tolerance and not for exact equality.
bool Contains(const std::vector<double>& values, double value) {
    return std::any_of(values.begin(), values.end(),
                       [&](double v) { return std::abs(v - value) < 1e-9; });
}

}  // namespace

class HatcheryHistoryTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Points the settings folder at a temporary one before the application is set up, so the
        // test neither depends on the user's own settings nor changes them.
        qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
        ui::SetUpApplication(*qobject_cast<QApplication*>(qApp));
    }

    void eachIncubatorIsASessionOfItsOwnAtOneRowASecond() {
        test_support::TempFolder folder("ovistat-hatchery-history");
        const std::string path = (folder.path() / "hatchery.sqlite").string();
        // With room for two rows, "a" and "b" take them and "c" is refused.
        publish::HatcheryModel model({.max_rows = 2});
        // One run's worth of messages: 15 batches, three messages of each name per batch, so 45
        // messages from an incubator have to shrink to three rows.
        const auto feed = [&](HatcheryHistory& history, std::int64_t from, double t1) {
            // 16 messages a second from each, a batch every 200 ms, for three seconds; "b" sends
            // an implausible T1, "c" comes past the limit of rows.
            for (std::int64_t at = from; at < from + 3000; at += 200) {
                std::vector<publish::IncubatorMessage> batch;
                for (int k = 0; k < 3; ++k) {
                    batch.push_back(Live("a", t1, 55));
                    batch.push_back(Live("b", std::nullopt, 1000));
                    batch.push_back(Live("c", t1, 55));
                }
                const publish::WallClock::time_point now{std::chrono::milliseconds(at)};
                for (const auto& message : batch)
                    model.Apply(message, now);
                // Comes after the model has taken the batch, because the model decides which names
                // have a row and the history leaves out the refused ones.
                history.Record(batch, model, at);
            }
        };
        {
            // The inner block ends the run: destroying the history closes its sessions, so the
            // next one opens the file as a restarted program would.
            HatcheryHistory history(path);
            feed(history, kT0, 37.52);
        }
        {
            HatcheryHistory history(path);  // the next run of the hatchery
            feed(history, kT0 + 3'600'000, 38.04);
        }
        history::HistoryReader reader(path);
        const auto sessions = reader.Sessions();
        // Two accepted names in each of two runs make four sessions; a fifth would mean that "c"
        // was recorded or a session was split.
        QCOMPARE(sessions.size(), std::size_t{4});
        for (const history::Session& session : sessions) {
            QCOMPARE(session.info.program, std::string(HatcheryHistory::kProgram));
            // The session's port field carries the incubator's name, which is how the sessions are
            // told apart.
            QVERIFY(session.info.port == "a" || session.info.port == "b");
            QVERIFY2(session.end_ms > 0, session.info.port.c_str());  // ended with the run
        }
        const auto a = HatcheryHistory::SessionsOf(reader, "a");
        QCOMPARE(a.size(), std::size_t{2});
        int rows_a = 0;
        int rows_b = 0;
        // Two hours from the start take in both runs, the second of which begins after one hour.
        for (const history::StoredRow& row : reader.Rows(kT0, kT0 + 7'200'000)) {
            const bool of_a = std::find(a.begin(), a.end(), row.session) != a.end();
            ++(of_a ? rows_a : rows_b);
            const auto t1 = HatcheryHistory::ValueOf(1, row.row.raw[1]);
            if (of_a) {
                // Temperatures are kept in hundredths, 37.52 as 3752, and the row's time tells
                // which run it must come from. Humidity below is kept as it is, 55 as 55.
                QCOMPARE(row.row.raw[1], row.row.time_ms < kT0 + 3'600'000 ? 3752 : 3804);
                QCOMPARE(row.row.raw[7], 55);
                QCOMPARE(row.row.readings, 7);
            } else {
                QVERIFY(!t1);  // kept as no value: no reader draws it
                QVERIFY(!HatcheryHistory::ValueOf(7, row.row.raw[7]));
                // One implausible value does not spoil the row: the other temperatures of "b" are
                // still read back, 3725 as 37.25.
                QCOMPARE(*HatcheryHistory::ValueOf(2, row.row.raw[2]), 37.25);
            }
        }
        // Three seconds of each run, a row a second.
        QCOMPARE(rows_a, 6);
        QCOMPARE(rows_b, 6);
    }

    void aRowOpensItsWeekFromEveryRunOfTheHatchery() {
        if (publish::testing::MosquittoBroker::Program().empty())
            QSKIP("the mosquitto broker is not installed (scripts/setup.sh installs it)");
        test_support::TempFolder folder("ovistat-hatchery-week");
        publish::testing::MosquittoBroker broker(folder.path() / "broker", {});
        const std::string path = (folder.path() / "hatchery.sqlite").string();
        // One whole life of the hatchery window with one incubator publishing to it. Everything
        // made here is destroyed at its end, so the next call can know of this one only through
        // the history file. drawn is filled only if every check before it passed.
        const auto run = [&](std::int32_t t1, std::vector<double>& drawn) {
            ui::HatcheryWindow view(Local(broker.port(), ""), {}, ',', nullptr, {}, path);
            view.show();
            QTRY_VERIFY_WITH_TIMEOUT(view.BrokerLine().contains("з'єднано"), kWait);
            publish::Publisher incubator(Local(broker.port(), "incubator-7"));
            incubator.SetSerialPort("/dev/ttyUSB0");
            incubator.SetStreaming(true);
            incubator.Start();
            // The table shows two decimals with a comma, so 3752 is looked for as "37,52".
            const QString shown = QString::number(t1 / 100.0, 'f', 2).replace('.', ',');
            const auto t1_shown = [&] {
                const int row = view.Table().Model().IndexOf("incubator-7");
                // IndexOf is negative until the first message has made the row, so the cell is
                // read only after that.
                return row >= 0 &&
                       view.Table().index(row, ui::HatcheryTable::kT1).data().toString() == shown;
            };
            // Publishes again every 50 ms, at most 300 times or about 15 seconds, until the value
            // is in the table. qWait also runs the event loop, which the window needs to take the
            // messages in.
            for (int k = 0; k < 300 && !t1_shown(); ++k) {
                incubator.PublishLive({{{0, t1, 3750, 3750, 3750, 3750, 3750, 55, 1, 2, 3, 4}, 11},
                                       publish::WallClock::now()});
                QTest::qWait(50);
            }
            QVERIFY(t1_shown());
            QVERIFY(view.History());
            // Rows are still on their way to the file after they are recorded, so they are written
            // out before the history view reads it.
            QVERIFY(view.History()->Store().Flush(std::chrono::seconds(10)));
            auto* week = qobject_cast<ui::HatcheryHistoryView*>(view.OpenHistory(
                view.Table().Model().IndexOf("incubator-7"), std::chrono::hours(24 * 7)));
            QVERIFY(week);
            QCOMPARE(week->Span(), std::chrono::seconds(std::chrono::hours(24 * 7)));
            QVERIFY(week->windowTitle().contains(QStringLiteral("тиждень")));
            QCOMPARE(week->Message(), QString());
            drawn = Drawn(*week);
        };
        std::vector<double> first;
        run(3752, first);
        // A failed check inside the lambda returns from the lambda only, so the test has to stop
        // itself here.
        if (QTest::currentTestFailed()) return;
        QVERIFY(Contains(first, 37.52));
        // The next run draws both: what it heard, and what the run before it heard.
        std::vector<double> second;
        run(3804, second);
        if (QTest::currentTestFailed()) return;
        QVERIFY(Contains(second, 38.04));
        QVERIFY(Contains(second, 37.52));
    }

private:
    // Lives as long as the test object, so the settings folder is there for all the tests and is
    // removed with it.
    QTemporaryDir config_;
};

QTEST_MAIN(HatcheryHistoryTest)
#include "hatchery_history_test.moc"
