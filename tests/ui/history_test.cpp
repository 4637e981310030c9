// The history in the window: the recorder against the simulator (the history holds exactly the
// messages the simulator logged as sent, with their values, and the events around them), and
// the history view over a generated three-week file (ranges, readout, event marks, following,
// export).
#include <qcustomplot.h>
#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QTest>
#include <QTextEdit>
#include <fstream>
#include <sstream>

#include "history/history_db.h"
#include "history/history_reader.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/window_rig.h"
#include "ui/history_view/history_recorder.h"
#include "ui/history_view/history_texts.h"
#include "ui/history_view/history_view.h"
#include "ui/incubator/application.h"

using namespace ovistat;
using ui::testing::Simulator;
using ui::testing::WindowRig;

namespace {

constexpr int kWait = 10000;
constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kDayMs = 24 * kHourMs;

// The readings of each "live readings sent:" note of the simulator's log, as the program numbers
// them (the compact controller sends its third to fifth fields as readings 5, 3 and 4).
std::vector<std::array<std::int32_t, 12>> SentMessages(const QString& log, bool compact) {
    std::vector<std::array<std::int32_t, 12>> sent;
    std::ifstream in(QFile::encodeName(log).toStdString());
    std::string line;
    const std::string marker = " note live readings sent:";
    while (std::getline(in, line)) {
        const auto at = line.find(marker);
        if (at == std::string::npos) continue;
        std::istringstream fields(line.substr(at + marker.size()));
        std::vector<std::int32_t> values;
        std::int32_t v;
        while (fields >> v)
            values.push_back(v);
        std::array<std::int32_t, 12> raw{};
        const std::array<int, 7> compact_reading = {1, 2, 5, 3, 4, 6, 7};
        const std::size_t stored = compact ? 7 : 11;
        for (std::size_t f = 0; f < stored && f < values.size(); ++f) {
            raw[static_cast<std::size_t>(compact ? compact_reading[f] : static_cast<int>(f) + 1)] =
                values[f];
        }
        sent.push_back(raw);
    }
    return sent;
}

ui::RecorderOptions QuickCommits() {
    ui::RecorderOptions options;
    options.locale = QLocale(QLocale::Ukrainian, QLocale::Ukraine);
    options.store.commit_interval = std::chrono::milliseconds(20);
    return options;
}

// Three weeks of an incubator at one message every ten seconds: temperatures swinging around
// 37.5 °C once a day, humidity around 55 %, an event every six hours.
void GenerateThreeWeeks(const std::string& path, std::int64_t start, const std::string& port) {
    history::DbOptions options;
    options.durability = history::Durability::kBulk;
    history::HistoryDb db(path, options);
    history::WriterSession session{history::SessionInfo{"ovistat", port, start}, 0};
    std::vector<history::WriteItem> batch;
    const std::int64_t step = 10'000;
    for (std::int64_t t = start; t < start + 21 * kDayMs; t += step) {
        const double phase = static_cast<double>(t - start) / kDayMs * 2 * M_PI;
        history::LiveRow row;
        row.time_ms = t;
        const int base = 3750 + static_cast<int>(40 * std::sin(phase));
        row.raw = {0,         base,     base - 8, base + 12,
                   base - 15, base - 1, base - 4, 55 + static_cast<int>(6 * std::cos(phase)),
                   0,         0,        0,        0};
        batch.push_back(row);
        if ((t - start) % (6 * kHourMs) == 0) {
            batch.push_back(history::Event{t + 1, history::EventKind::kStart, "START", ""});
        }
        if (batch.size() >= 50'000) {
            db.WriteBatch(batch, session);
            batch.clear();
        }
    }
    db.WriteBatch(batch, session);
}

}  // namespace

class HistoryTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::SetUpApplication(*qobject_cast<QApplication*>(qApp)); }

    // Both programs: the simulator streams; right after a message the operator presses STOP,
    // so no message is on the line, and disconnects. The history then holds every message the
    // simulator sent, in order, with the values as sent, and the events around them.
    void historyHoldsWhatTheSimulatorSent_data() {
        QTest::addColumn<bool>("compact");
        QTest::newRow("main") << false;
        QTest::newRow("compact") << true;
    }
    void historyHoldsWhatTheSimulatorSent() {
        QFETCH(bool, compact);
        test_support::TempFolder folder("history-e2e");
        const QString log = QString::fromStdString((folder.path() / "sim.log").string());
        const QString path = QString::fromStdString((folder.path() / "history.sqlite").string());
        QStringList args = {"--interval-ms", "40", "--log", log};
        if (compact) args.prepend("--compact");
        Simulator controller(args);
        WindowRig rig(compact ? variant::CompactVariant() : variant::MainVariant());
        {
            ui::HistoryRecorder recorder(ui::HookupOf(*rig.window), path, "ovistat",
                                         QuickCommits());
            rig.ConnectTo(controller.Port());
            // The main controller answers the connection's "K" first.
            if (!compact) QTRY_VERIFY_WITH_TIMEOUT(rig.events.Count("start:O") > 0, kWait);
            rig.Click("START");
            QTRY_VERIFY_WITH_TIMEOUT(rig.events.Count("live") >= 40, kWait);
            // STOP at once after a message closed: the next is 40 ms away.
            const int seen = rig.events.Count("live");
            while (rig.events.Count("live") == seen)
                QTest::qWait(1);
            rig.Click("STOP");
            // On a loaded machine the STOP may reach the simulator after it began the next
            // message: wait for the simulator to say it stopped and for the window to have taken
            // every message it sent, instead of a fixed pause.
            const auto stopped = [&log] {
                QFile file(log);
                return file.open(QIODevice::ReadOnly) &&
                       file.readAll().contains(" note live readings stopped");
            };
            QTRY_VERIFY_WITH_TIMEOUT(stopped(), kWait);
            QTRY_COMPARE_WITH_TIMEOUT(std::size_t(rig.events.Count("live")),
                                      SentMessages(log, compact).size(), kWait);
            rig.Click("Disconnect");
        }
        const auto sent = SentMessages(log, compact);
        history::HistoryReader reader(QFile::encodeName(path).toStdString());
        const std::vector<history::StoredRow> rows = reader.Rows(0, INT64_MAX);
        QCOMPARE(rows.size(), sent.size());
        const std::vector<history::Session> sessions = reader.Sessions();
        QCOMPARE(QString::fromStdString(sessions.back().info.port), controller.Port());
        QVERIFY(sessions.back().end_ms != 0);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].row.readings, compact ? 7 : 11);
            QCOMPARE(rows[i].row.raw, sent[i]);
            QCOMPARE(rows[i].session, sessions.back().id);
            if (i > 0) QVERIFY(rows[i].row.time_ms >= rows[i - 1].row.time_ms);
        }
        std::vector<history::EventKind> kinds;
        for (const history::StoredEvent& event : reader.Events(0, INT64_MAX))
            kinds.push_back(event.event.kind);
        const std::vector<history::EventKind> expected = {
            history::EventKind::kProgramStart, history::EventKind::kConnect,
            history::EventKind::kStart,        history::EventKind::kStop,
            history::EventKind::kDisconnect,   history::EventKind::kProgramEnd};
        QCOMPARE(kinds, expected);
    }

    // A write whose read-back is still awaited when the operator disconnects or the device
    // vanishes is not recorded as unverified: no read-back could come any more.
    void aWriteCutOffByTheLinkIsNotRecordedUnverified_data() {
        QTest::addColumn<bool>("lost");
        QTest::newRow("disconnect") << false;
        QTest::newRow("device lost") << true;
    }
    void aWriteCutOffByTheLinkIsNotRecordedUnverified() {
        QFETCH(bool, lost);
        test_support::TempFolder folder("history-cut-write");
        const QString path = QString::fromStdString((folder.path() / "history.sqlite").string());
        auto port = std::make_unique<link::testing::ScriptedPort>();
        link::testing::ScriptedPort* line = port.get();
        std::int64_t now = 0;
        WindowRig rig(variant::MainVariant(), std::move(port),
                      {std::chrono::milliseconds(5000),
                       [](std::chrono::milliseconds) { return std::chrono::milliseconds(0); },
                       [&now] { return now; }});
        {
            ui::HistoryRecorder recorder(ui::HookupOf(*rig.window), path, "ovistat",
                                         QuickCommits());
            rig.ConnectTo("COM1");
            rig.Click("Записати");
            line->Arrive("S");
            QTRY_VERIFY_WITH_TIMEOUT(rig.events.Count("command:E") > 0, kWait);
            line->Arrive("E");  // the controller took the codes; the read-back is asked for
            if (lost) {
                line->Vanish();
            } else {
                rig.Click("Disconnect");
            }
            now += 60'000;
            rig.window->Session().Tick();
        }
        history::HistoryReader reader(QFile::encodeName(path).toStdString());
        std::vector<history::EventKind> kinds;
        for (const history::StoredEvent& event : reader.Events(0, INT64_MAX))
            kinds.push_back(event.event.kind);
        std::vector<history::EventKind> expected = {history::EventKind::kProgramStart,
                                                    history::EventKind::kConnect,
                                                    history::EventKind::kScheduleWritten};
        if (lost) {
            // The alarm it raised, then the loss itself, once: the status bar's line says the
            // same and is not recorded again.
            expected.push_back(history::EventKind::kAlarmRaised);
            expected.push_back(history::EventKind::kDeviceLost);
        } else {
            expected.push_back(history::EventKind::kDisconnect);
        }
        expected.push_back(history::EventKind::kProgramEnd);
        QCOMPARE(kinds, expected);
    }

    // What the operator does to the window's own things is recorded once, as the session tells
    // it: the chart cleared, the table saved and loaded, each with its file's name.
    void theOperatorsOwnDoingsAreRecorded() {
        test_support::TempFolder folder("history-own-doings");
        const QString path = QString::fromStdString((folder.path() / "history.sqlite").string());
        const QString table = QString::fromStdString((folder.path() / "day plan.txt").string());
        WindowRig rig(variant::MainVariant(), std::make_unique<link::testing::ScriptedPort>());
        {
            ui::HistoryRecorder recorder(ui::HookupOf(*rig.window), path, "ovistat",
                                         QuickCommits());
            rig.ConnectTo("COM1");
            rig.Click("Очистити графік");
            rig.save_dialog->answers.push_back(table);
            rig.Click("Зберегти в");
            rig.open_dialog->answers.push_back(table);
            rig.Click("Прочитати з");
        }
        history::HistoryReader reader(QFile::encodeName(path).toStdString());
        std::vector<std::pair<history::EventKind, std::string>> events;
        for (const history::StoredEvent& stored : reader.Events(0, INT64_MAX))
            events.emplace_back(stored.event.kind, stored.event.text);
        const std::string file = table.toStdString();
        const std::vector<std::pair<history::EventKind, std::string>> expected = {
            {history::EventKind::kProgramStart, std::string(ui::texts::kEventProgramStart)},
            {history::EventKind::kConnect, "Підключено: COM1"},
            {history::EventKind::kChartCleared, std::string(ui::texts::kEventChartCleared)},
            {history::EventKind::kFileSaved, "Таблицю збережено: " + file},
            {history::EventKind::kFileLoaded, "Таблицю завантажено: " + file},
            {history::EventKind::kProgramEnd, std::string(ui::texts::kEventProgramEnd)},
        };
        QCOMPARE(events, expected);
    }

    // A field the program could not read is recorded as no value, not as the value before it
    // (which the window goes on showing, as it always has); the other readings are recorded.
    void aFieldThatFailedIsRecordedAsNoValue() {
        test_support::TempFolder folder("history-bad-field");
        const QString path = QString::fromStdString((folder.path() / "history.sqlite").string());
        auto port = std::make_unique<link::testing::ScriptedPort>();
        link::testing::ScriptedPort* line = port.get();
        WindowRig rig(variant::MainVariant(), std::move(port));
        const auto message = [](const char* t3) {
            std::string bytes = "G\r\n";
            for (const char* field :
                 {"2537", "2541", t3, "2490", "2495", "2539", "55", "7", "30", "12", "3", "0"})
                bytes += std::string(field) + "\r\n";
            return bytes;
        };
        {
            ui::HistoryRecorder recorder(ui::HookupOf(*rig.window), path, "ovistat",
                                         QuickCommits());
            rig.ConnectTo("COM1");
            rig.Click("START");
            line->Arrive(message("2500"));
            line->Arrive(message("25x0"));
            // The window shows the value before, as it always has.
            QTRY_VERIFY_WITH_TIMEOUT(
                rig.Find<QTextEdit>("RichEdit1")->toPlainText().contains("T3=25  T4=24,9"), kWait);
        }
        QCOMPARE(rig.events.Count("live"), 2);
        history::HistoryReader reader(QFile::encodeName(path).toStdString());
        const std::vector<history::StoredRow> rows = reader.Rows(0, INT64_MAX);
        QCOMPARE(rows.size(), std::size_t(2));
        QVERIFY(rows[0].row.Fresh(3));
        QCOMPARE(rows[0].row.raw[3], 2500);
        QVERIFY2(!rows[1].row.Fresh(3), "the value before was recorded as if received");
        for (int r : {1, 2, 4, 5, 6, 7, 8, 9, 10, 11})
            QVERIFY(rows[1].row.Fresh(r));
        QCOMPARE(rows[1].row.raw[4], 2490);
    }

    // The history view over three weeks: every quick range draws from a few thousand rows, the
    // readout and the event marks tell what is under the cursor, export writes the range.
    void viewShowsThreeWeeks() {
        test_support::TempFolder folder("history-view");
        const std::string path = (folder.path() / "history.sqlite").string();
        const std::int64_t start = 1'765'000'000'000;
        const std::int64_t end = start + 21 * kDayMs;
        GenerateThreeWeeks(path, start, "/dev/ttyUSB7");
        WindowRig rig(variant::MainVariant());
        rig.window->SetPortText("/dev/ttyUSB7");
        ui::RecorderOptions options = QuickCommits();
        options.now = [end] { return end; };
        ui::HistoryRecorder recorder(ui::HookupOf(*rig.window), QString::fromStdString(path),
                                     "ovistat", std::move(options));
        ui::HistoryView& view = recorder.View();
        // The plot about a thousand pixels wide, the event list beside it.
        view.resize(1340, 620);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        struct Case {
            ui::HistoryView::QuickRange range;
            std::int64_t span;
            history::Level level;
        };
        const Case cases[] = {
            {ui::HistoryView::QuickRange::kAll, 21 * kDayMs, history::Level::kHour},
            {ui::HistoryView::QuickRange::kWeek, 7 * kDayMs, history::Level::kMinute},
            {ui::HistoryView::QuickRange::kDay, kDayMs, history::Level::kRaw},
            {ui::HistoryView::QuickRange::kHour, kHourMs, history::Level::kRaw},
        };
        for (const Case& c : cases) {
            view.ShowRange(c.range);
            QCOMPARE(view.To() - view.From(), c.span);
            QCOMPARE(static_cast<int>(view.LastView().level), static_cast<int>(c.level));
            QVERIFY(view.LastView().rows_read > 0);
            QVERIFY(view.LastView().rows_read <= 12 * view.Plot().axisRect()->width());
            for (int s = 1; s <= 7; ++s)
                QVERIFY(view.Graph(s).dataCount() > 0);
            // Humidity has its own axis.
            QCOMPARE(view.Graph(7).valueAxis(), view.Plot().yAxis2);
            QCOMPARE(view.Graph(1).name(), QString("T1"));
            const QString snapshots = qEnvironmentVariable("OVISTAT_HISTORY_SNAPSHOTS");
            if (!snapshots.isEmpty()) {
                view.grab().save(snapshots +
                                 QStringLiteral("/history-%1.png").arg(static_cast<int>(c.range)));
            }
        }

        // One hour: the readout at the cursor, the event mark's text on hover.
        view.SetRange(start + 6 * kHourMs - 30 * 60'000, start + 6 * kHourMs + 30 * 60'000);
        QCOMPARE(view.Events().size(), std::size_t{1});
        const double mark = view.Plot().xAxis->coordToPixel((start + 6 * kHourMs + 1) / 1000.0);
        const int y = view.Plot().axisRect()->center().y();
        view.HoverAt(QPoint(static_cast<int>(std::lround(mark)), y));
        QVERIFY2(view.HoverText().contains("START"), qPrintable(view.HoverText()));
        QVERIFY2(view.ReadoutText().contains("T1 = 37,"), qPrintable(view.ReadoutText()));
        view.HoverAt(QPoint(static_cast<int>(std::lround(mark)) + 50, y));
        QVERIFY(view.HoverText().isEmpty());

        // Export: the hour's rows, local time, the operator's decimal comma and semicolons.
        const QString csv = QString::fromStdString((folder.path() / "hour.csv").string());
        QVERIFY(view.ExportCsv(csv));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // UTF-8 with its mark, so a spreadsheet takes the Cyrillic titles as they are.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF" + QString("Час;Інкубатор;T1;T2;").toUtf8()));
        const QStringList lines = QString::fromUtf8(bytes).split("\r\n");
        // The header and an hour at one row every ten seconds, then the events under a blank line.
        QCOMPARE(lines.indexOf(""), 1 + 360);
        QCOMPARE(lines[1 + 360 + 1], QString("Події"));
        QVERIFY2(lines[1].contains(";37,"), qPrintable(lines[1]));
        // ISO 8601 whatever the locale, and the incubator of each row.
        QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]"
                                    "\\d\\d:\\d\\d);ovistat, ")
                     .match(lines[1])
                     .hasMatch(),
                 qPrintable(lines[1]));
        QVERIFY2(lines[1 + 360 + 3].contains("START"), qPrintable(lines[1 + 360 + 3]));
        const QString png = QString::fromStdString((folder.path() / "hour.png").string());
        QVERIFY(view.SavePng(png));
        QVERIFY(QFile(png).size() > 1000);
    }

    // While it shows the latest time the view moves on with the data; panned back, it stays.
    void viewFollowsNewData() {
        test_support::TempFolder folder("history-follow");
        const QString path = QString::fromStdString((folder.path() / "history.sqlite").string());
        WindowRig rig(variant::MainVariant());
        std::int64_t now = 1'766'000'000'000;
        ui::RecorderOptions options = QuickCommits();
        options.now = [&now] { return now; };
        ui::HistoryRecorder recorder(ui::HookupOf(*rig.window), path, "ovistat",
                                     std::move(options));
        ui::HistoryView& view = recorder.View();
        view.show();
        auto record = [&](int count) {
            for (int i = 0; i < count; ++i) {
                now += 1000;
                link::LiveMessage message;
                message.raw = {0, 3750 + i, 3740, 3700, 3710, 3705, 3745, 55, 1, 2, 3, 4};
                recorder.LiveMessageCompleted(message);
            }
            QVERIFY(recorder.Store().Flush(std::chrono::seconds(10)));
        };
        record(60);
        view.ShowRange(ui::HistoryView::QuickRange::kHour);
        QVERIFY(view.Follows());
        const std::int64_t before = view.To();
        record(30);
        view.FollowTick();
        QCOMPARE(view.To(), before + 30'000);
        QVERIFY(view.LastView().columns.back().t_last == now);
        // Panned back by ten minutes: it stays where the operator put it.
        view.Plot().xAxis->moveRange(-600);
        QTRY_VERIFY(!view.Follows());
        const std::int64_t kept = view.To();
        record(10);
        view.FollowTick();
        QCOMPARE(view.To(), kept);
    }

    // A young history (eight minutes): the first range and "Усе" are its own span (another
    // incubator's older rows in the file aside), the title
    // names the program and port, following holds under the mouse, and past the newest row the
    // readout says there is no data instead of repeating the last values.
    void youngHistoryFitsItsSpan() {
        test_support::TempFolder folder("history-young");
        const QString path = QString::fromStdString((folder.path() / "history.sqlite").string());
        WindowRig rig(variant::MainVariant());
        rig.window->SetPortText("/dev/ttyUSB3");
        std::int64_t now = 1'766'000'000'000;
        const std::int64_t first = now + 1000;
        {
            // Another incubator's rows in the same file, half an hour earlier, are not this
            // view's span.
            history::HistoryDb db(path.toStdString(), {});
            history::WriterSession other{
                history::SessionInfo{"ovistat", "/dev/ttyUSB0", now - 30 * 60'000}, 0};
            std::vector<history::WriteItem> rows;
            for (int i = 0; i < 10; ++i) {
                history::LiveRow row;
                row.time_ms = now - 30 * 60'000 + i * 1000;
                row.raw = {0, 3000, 3000, 3000, 3000, 3000, 3000, 40, 0, 0, 0, 0};
                rows.push_back(row);
            }
            db.WriteBatch(rows, other);
        }
        ui::RecorderOptions options = QuickCommits();
        options.now = [&now] { return now; };
        ui::HistoryRecorder recorder(ui::HookupOf(*rig.window), path, "ovistat",
                                     std::move(options));
        for (int i = 0; i < 480; ++i) {
            now += 1000;
            link::LiveMessage message;
            message.raw = {0, 3750, 3740, 3700, 3710, 3705, 3745, 55, 1, 2, 3, 4};
            recorder.LiveMessageCompleted(message);
        }
        QVERIFY(recorder.Store().Flush(std::chrono::seconds(10)));

        ui::HistoryView& view = recorder.View();
        view.resize(1100, 620);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.From(), first);
        QCOMPARE(view.To(), now);
        view.ShowRange(ui::HistoryView::QuickRange::kHour);
        view.ShowRange(ui::HistoryView::QuickRange::kAll);
        QCOMPARE(view.From(), first);
        QCOMPARE(view.To(), now);
        QVERIFY2(view.windowTitle().contains("ovistat, /dev/ttyUSB3"),
                 qPrintable(view.windowTitle()));

        // At its smallest the legend leaves most of the plot to the lines.
        view.resize(1, 1);
        QApplication::processEvents();
        view.Plot().replot();
        QVERIFY2(
            view.Plot().legend->outerRect().height() * 2 < view.Plot().axisRect()->rect().height(),
            qPrintable(QString("%1 of %2 at %3x%4")
                           .arg(view.Plot().legend->outerRect().height())
                           .arg(view.Plot().axisRect()->rect().height())
                           .arg(view.width())
                           .arg(view.height())));
        view.resize(1100, 620);
        QApplication::processEvents();

        // Five minutes without data: "Усе" grows to the present and keeps its left edge.
        const std::int64_t last = now;
        now += 5 * 60'000;
        view.FollowTick();
        QCOMPARE(view.From(), first);
        QCOMPARE(view.To(), now);
        const int right =
            static_cast<int>(view.Plot().xAxis->coordToPixel((now - 10'000) / 1000.0));
        view.HoverAt(QPoint(right, view.Plot().axisRect()->center().y()));
        QVERIFY2(view.ReadoutText().contains("даних немає"), qPrintable(view.ReadoutText()));
        QVERIFY2(!view.ReadoutText().contains("T1 ="), qPrintable(view.ReadoutText()));
        const int inside =
            static_cast<int>(view.Plot().xAxis->coordToPixel((last - 60'000) / 1000.0));
        view.HoverAt(QPoint(inside, view.Plot().axisRect()->center().y()));
        QVERIFY2(view.ReadoutText().contains("T1 = 37,5"), qPrintable(view.ReadoutText()));

        // The mouse over the plot holds the view; once it leaves, following goes on.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(&view.Plot(), &enter);
        const std::int64_t held = view.To();
        now += 30'000;
        view.FollowTick();
        QCOMPARE(view.To(), held);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&view.Plot(), &leave);
        view.FollowTick();
        QCOMPARE(view.To(), now);
    }
};

QTEST_MAIN(HistoryTest)
#include "history_test.moc"
