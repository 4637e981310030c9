// Both windows against ovistat-sim, the real bytes on a pseudo-terminal: reading the schedule,
// writing it (the timed write) and reading it back, the live stream with its status
// lines and chart, and the compact variant's code listing in its memo.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextEdit>

#include "schedule/number_form.h"
#include "sim/stored_schedule.h"
#include "ui/chart_view/chart_widget.h"
#include "ui/incubator/application.h"
#include "ui/incubator/gauge_bar.h"
#include "ui/incubator/status_box.h"
#include "window_rig.h"

using namespace ovistat;
using namespace ovistat::ui::testing;

namespace {

constexpr int kWait = 10000;

QString General(double value) {
    return QString::fromStdString(schedule::FormatGeneral(value, ','));
}

// What the grid shows for day `day` of the simulator's schedule after a read.
QStringList ExpectedRow(const sim::Group& group, int turn_scale) {
    return {General((group[0] * 100 + group[1]) / 100.0),
            General(group[2]),
            General(group[3] * turn_scale),
            General(group[4]),
            General(group[5]),
            General((group[6] * 100 + group[7]) / 100.0)};
}

// Connects the main program and waits for the controller's "O" to be taken: a command sent
// before it has arrived discards the queues, and an "O" arriving after that would open a message
// of its own in front of the command's answer.
void ConnectMain(const WindowRig& rig, const Simulator& controller) {
    rig.ConnectTo(controller.Port());
    QTRY_VERIFY_WITH_TIMEOUT(rig.events.Count("start:O") > 0, kWait);
}

QStringList Row(const WindowRig& rig, int row) {
    QStringList cells;
    for (int col = 1; col <= 6; ++col)
        cells << rig.CellText(col, row);
    return cells;
}

}  // namespace

class Form1SimTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::SetUpApplication(*qobject_cast<QApplication*>(qApp)); }

    void readFillsRowsOneToThirty() {
        Simulator controller;
        WindowRig rig(variant::MainVariant());
        ConnectMain(rig, controller);
        QCOMPARE(rig.errors, QStringList());
        rig.window->Grid().SetCell(1, 31, "untouched");
        rig.Click("Прочитати");
        const sim::StoredSchedule stored = sim::DefaultSchedule(sim::Dialogue::kMain);
        QTRY_COMPARE_WITH_TIMEOUT(Row(rig, 30), ExpectedRow(stored[30], 45), kWait);
        for (int row = 1; row <= 30; ++row)
            QCOMPARE(Row(rig, row), ExpectedRow(stored[row], 45));
        QCOMPARE(rig.CellText(1, 31), QString("untouched"));
        QCOMPARE(rig.window->findChild<ui::GaugeBar*>("Gauge1")->Progress(), 0);
        QVERIFY(rig.window->StatusAreaText().endsWith("  Прочитано з контролера: 30 днів"));
    }

    void writeSendsTheTableAndReadsItBack() {
        Simulator controller;
        WindowRig rig(variant::MainVariant());
        ConnectMain(rig, controller);
        rig.window->Grid().SetCell(1, 2, "35,5");
        rig.window->Grid().SetCell(2, 2, "61");
        rig.Click("Записати");
        // The write has run once its codes are on the line; the automatic read-back then fills
        // the rows that were empty.
        QTRY_VERIFY_WITH_TIMEOUT(rig.events.Count("sent") > 0, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(rig.CellText(1, 30), QString("0"), kWait);
        // A read of our own, once the line is quiet, brings the written values back.
        rig.window->Grid().SetCell(1, 2, "");
        rig.window->Grid().SetCell(2, 2, "");
        rig.Click("Прочитати");
        QTRY_COMPARE_WITH_TIMEOUT(rig.CellText(1, 2), QString("35,5"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(rig.CellText(2, 2), QString("61"), kWait);
        QCOMPARE(rig.errors, QStringList());
    }

    void liveReadingsRewriteTheStatusLinesUntilCleared() {
        Simulator controller({"--interval-ms", "100"});
        WindowRig rig(variant::MainVariant());
        ConnectMain(rig, controller);
        rig.Click("START");
        auto* status = rig.Find<QTextEdit>("RichEdit1");
        const auto line = [status](int n) {
            return ui::CurrentDocument(status)->findBlockByNumber(n).text();
        };
        // The first message shows the start values; a later one the controller's readings.
        QTRY_VERIFY_WITH_TIMEOUT(rig.events.Count("live") > 0 && rig.events.last_live.raw[7] > 0,
                                 kWait);
        QTRY_VERIFY_WITH_TIMEOUT(line(2).startsWith("Вологість %="), kWait);
        QVERIFY(line(0).startsWith("Середнє (Т1 Т2)="));
        QVERIFY(line(0).contains("  T1="));
        QVERIFY(line(1).startsWith("Середнє (Т3 Т4)="));
        QVERIFY(line(3).startsWith("Час роботи  "));
        QCOMPARE(ui::CurrentDocument(status)->blockCount(), 9);
        auto* chart = rig.Find<ui::ChartWidget>("cht1");
        QVERIFY(chart->Store().Series(7).PointCount() > 0);
        QVERIFY(chart->Store().Series(1).PointCount() > 0);
        // Only the ticked box's series is drawn.
        QVERIFY(chart->SeriesActive(7));
        QVERIFY(!chart->SeriesActive(1));

        rig.Click("STOP");
        rig.Click("Очистити графік");
        QCOMPARE(chart->Store().PointCount(), 0u);
        QCOMPARE(rig.errors, QStringList());
    }

    void compactListsTheCodesInItsMemo() {
        Simulator controller({"--compact"});
        WindowRig rig(variant::CompactVariant());
        rig.ConnectTo(controller.Port());
        rig.window->Grid().SetCell(1, 1, "37,5");
        rig.Click("Записати");
        auto* memo = rig.Find<QPlainTextEdit>("memo1");
        // Row 0 is listed as eight times "1", then the codes of row 1: 37 and 50 first.
        const QString listed = "memo1\r\n" + QString("1\r").repeated(8) + "37\r50\r";
        QTRY_VERIFY_WITH_TIMEOUT(ui::status_lines::HeldText(*memo->document()).startsWith(listed),
                                 kWait);
        // Each entry is a line of its own.
        QCOMPARE(memo->document()->findBlockByNumber(8).text(), QString("1"));
        QCOMPARE(memo->document()->findBlockByNumber(9).text(), QString("37"));
        QCOMPARE(memo->document()->findBlockByNumber(10).text(), QString("50"));
        QCOMPARE(rig.window->findChild<ui::GaugeBar*>("Gauge1")->Progress(), 0);
        QCOMPARE(rig.errors, QStringList());
    }
};

QTEST_MAIN(Form1SimTest)
#include "form1_sim_test.moc"
