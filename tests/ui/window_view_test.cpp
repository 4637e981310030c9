// What the window shows after each receive event and command, read off its widgets the moment
// the event returns: the gauge, the status box's lines, each series' points and whether it is
// shown. The window is fed through a scripted port, and beside it a plain engine rig gets the
// same bytes and commands; its recorded gauge, lines and points are what the window must show.
// A few facts are also checked outright, so the two cannot agree on a wrong picture.
#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextBlock>
#include <QTextDocument>
#include <limits>
#include <span>

#include "tests/link/read_replies.h"
#include "tests/support/engine_rig.h"
#include "ui/chart_view/chart_widget.h"
#include "ui/incubator/application.h"
#include "ui/incubator/status_box.h"
#include "window_rig.h"

using namespace ovistat;
using namespace ovistat::ui::testing;
using link::testing::EngineRig;

namespace {

// The window and its reference, fed alike.
struct Pair {
    explicit Pair(const variant::VariantProfile& profile)
        : port(new link::testing::ScriptedPort),
          window(profile, std::unique_ptr<link::SerialPort>(port)),
          reference(*profile.protocol, ',') {
        window.window->show();
        chart = window.Find<ui::ChartWidget>("cht1");
        box = window.Find(profile.protocol->compact_status_lines ? "memo1" : "RichEdit1");
        lines = Blocks(*ui::CurrentDocument(box));
        window.Click("Connect");
    }

    // One receive event on both; the reference's check boxes are the window's.
    void Arrive(const std::string& bytes) {
        for (int s = 1; s <= 7; ++s)
            reference.checks.checked[static_cast<std::size_t>(s)] = window.CheckBox(s)->isChecked();
        reference.status.replaced.clear();
        reference.Arrive(bytes);
        port->Arrive(bytes);
        for (const int line : reference.status.replaced) {
            if (line < lines.size()) lines[line] = ui::FromCp1251(reference.status.lines.at(line));
        }
    }

    int Gauge() const { return window.Find<QProgressBar>("Gauge1")->value(); }
    std::uint64_t Points(int series) const { return chart->Store().Series(series).PointCount(); }
    std::optional<chart::Point> LastPoint(int series) const {
        std::optional<chart::Point> last;
        chart->Store().Series(series).ForEachPoint(std::numeric_limits<std::int64_t>::min(),
                                                   std::numeric_limits<std::int64_t>::max(),
                                                   [&](const chart::Point& p) { last = p; });
        return last;
    }

    // The window shows what the reference recorded, and each series as its check box says.
    void ExpectSame(const QString& at, bool after_live_chunk) const {
        QVERIFY2(
            Gauge() == reference.gauge.value,
            qPrintable(at +
                       QString(": gauge %1, expected %2").arg(Gauge()).arg(reference.gauge.value)));
        // Once the listing appended, the memo's text is compared whole instead.
        if (reference.status.appended.empty()) {
            QVERIFY2(Blocks(*ui::CurrentDocument(box)) == lines, qPrintable(at + ": status lines"));
        }
        for (int s = 1; s <= 7; ++s) {
            const auto& want = reference.series.points[static_cast<std::size_t>(s)];
            const QString series = at + QString(", series %1").arg(s);
            QVERIFY2(
                Points(s) == want.size(),
                qPrintable(series +
                           QString(": %1 points, expected %2").arg(Points(s)).arg(want.size())));
            const std::optional<chart::Point> last = LastPoint(s);
            QVERIFY2(last.has_value() == !want.empty(), qPrintable(series));
            if (last) {
                QVERIFY2(last->x == want.back().x && last->y == want.back().y,
                         qPrintable(series + ": last point"));
            }
            if (after_live_chunk) {
                QVERIFY2(chart->SeriesActive(s) == window.CheckBox(s)->isChecked(),
                         qPrintable(series + ": shown unlike its check box"));
            }
        }
    }

    link::testing::ScriptedPort* port;  // the window's
    WindowRig window;
    EngineRig reference;
    ui::ChartWidget* chart = nullptr;
    QWidget* box = nullptr;
    QStringList lines;  // the box's lines as the reference's writes leave them
};

// A listener of the window's session attached after the window was built: what it reads of the
// widgets on each view event, as the event has left them for it.
class WidgetReader : public session::SessionEvents {
public:
    explicit WidgetReader(const Pair& pair) : pair_(pair) {}
    QStringList read;

    void ProgressAdvanced(int) override { read.append(QString("gauge %1").arg(pair_.Gauge())); }
    void ProgressCleared() override { read.append(QString("gauge %1").arg(pair_.Gauge())); }
    void LivePointsRead(std::span<const link::LivePoint>) override {
        read.append(QString("points %1").arg(Total()));
    }
    void StatusLinesWritten(std::span<const link::StatusLine> lines) override {
        const QStringList shown = Blocks(*ui::CurrentDocument(pair_.box));
        for (const link::StatusLine& line : lines) {
            if (shown.value(line.line) != ui::FromCp1251(line.text))
                read.append(QString("line %1 not shown").arg(line.line));
        }
    }
    void ChartCleared() override { read.append(QString("points %1").arg(Total())); }
    std::uint64_t Total() const {
        std::uint64_t total = 0;
        for (int s = 1; s <= 7; ++s)
            total += pair_.Points(s);
        return total;
    }

private:
    const Pair& pair_;
};

}  // namespace

class WindowViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::SetUpApplication(*qobject_cast<QApplication*>(qApp)); }

    void liveChunksShowOnTheChartAndTheLines_data() {
        QTest::addColumn<bool>("compact");
        QTest::newRow("main") << false;
        QTest::newRow("compact") << true;
    }
    // Whole messages, one cut inside its fields, the series' check boxes changed between
    // chunks, the chart cleared and the stream going on.
    void liveChunksShowOnTheChartAndTheLines() {
        QFETCH(bool, compact);
        Pair pair(compact ? variant::CompactVariant() : variant::MainVariant());
        pair.window.Click("START");
        pair.reference.engine.StartLive();
        const std::string a = LiveMessage(compact, 0), b = LiveMessage(compact, 13),
                          c = LiveMessage(compact, 101);

        pair.Arrive(a);
        pair.ExpectSame("whole message", true);
        std::uint64_t total = 0;
        for (int s = 1; s <= 7; ++s)
            total += pair.Points(s);
        // The digits of readings 1 to 7 and the two line ends before each: 6 x 6 + 4.
        QCOMPARE(total, std::uint64_t{40});
        QVERIFY(pair.chart->SeriesActive(7) && !pair.chart->SeriesActive(1));

        pair.window.CheckBox(1)->setChecked(true);
        pair.window.CheckBox(3)->setChecked(true);
        pair.Arrive(b.substr(0, 9));
        pair.ExpectSame("first piece", true);
        QVERIFY(pair.chart->SeriesActive(1) && pair.chart->SeriesActive(3));
        pair.Arrive(b.substr(9, 14));
        pair.ExpectSame("middle piece", true);
        pair.window.CheckBox(7)->setChecked(false);
        pair.Arrive(b.substr(23));
        pair.ExpectSame("last piece", true);
        QVERIFY(!pair.chart->SeriesActive(7));

        pair.Arrive(c + a);  // the rest of the chunk is swallowed
        pair.ExpectSame("two messages in one chunk", true);

        pair.window.Click("Очистити графік");
        pair.reference.engine.ClearChart();
        pair.ExpectSame("chart cleared", false);
        for (int s = 1; s <= 7; ++s)
            QCOMPARE(pair.Points(s), std::uint64_t{0});

        pair.Arrive(c);
        pair.ExpectSame("after the clear", true);
        QCOMPARE(pair.LastPoint(1).has_value(), true);
        QCOMPARE(pair.window.errors, QStringList());
    }

    // The gauge climbs two steps a byte of the reply, stands full at its top, and is empty once
    // the reply has decoded into the grid.
    void aScheduleReadMovesTheGauge() {
        Pair pair(variant::MainVariant());
        pair.window.Click("Прочитати");
        pair.reference.engine.ReadSchedule();
        const std::string reply = link::testing::ReadReply(32);
        const std::vector<std::size_t> cuts = {1, 101, 451, 600, reply.size()};
        const std::vector<int> gauge = {0, 200, 900, 1000, 0};
        std::size_t from = 0;
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            pair.Arrive(reply.substr(from, cuts[i] - from));
            from = cuts[i];
            pair.ExpectSame(QString("up to byte %1").arg(cuts[i]), false);
            QCOMPARE(pair.Gauge(), gauge[i]);
        }
        QCOMPARE(pair.window.CellText(1, 1), QString("12,5"));
        QCOMPARE(pair.window.errors, QStringList());
    }

    // The compact program lists the codes in its memo, the gauge back at empty; a row that does
    // not encode ends the listing there, the rows before it listed and the gauge where they
    // left it.
    void theCodeListingGoesIntoTheMemo() {
        Pair pair(variant::CompactVariant());
        auto* memo = pair.window.Find<QPlainTextEdit>("memo1");
        const QString start = ui::status_lines::HeldText(*memo->document());
        pair.Arrive("S");
        pair.ExpectSame("listing", false);
        QCOMPARE(ui::status_lines::HeldText(*memo->document()),
                 start + ui::FromCp1251(pair.reference.status.appended));
        QCOMPARE(memo->document()->blockCount(), 2 + 32 * 8);
        QCOMPARE(pair.Gauge(), 0);

        for (schedule::GridStore* grid : {&pair.window.window->Grid(), &pair.reference.grid})
            grid->SetCell(1, 3, "x");
        const QString before = ui::status_lines::HeldText(*memo->document());
        pair.reference.status.appended.clear();
        pair.Arrive("S");
        pair.ExpectSame("listing stopped at row 3", false);
        QCOMPARE(pair.Gauge(), 2 * 8 * 4);
        QCOMPARE(ui::status_lines::HeldText(*memo->document()),
                 before + ui::FromCp1251(pair.reference.status.appended));
        QCOMPARE(memo->document()->blockCount(), 2 + 32 * 8 + 3 * 8);
        QVERIFY(!pair.window.window->StatusAreaText().isEmpty());
    }

    // The window puts each event on its widgets before any later listener hears it.
    void laterListenersReadTheWidgetsAsTheEventLeftThem() {
        Pair pair(variant::MainVariant());
        WidgetReader reader(pair);
        const session::Attachment hears = pair.window.window->Session().Attach(reader);
        pair.window.Click("Прочитати");
        const std::string reply = link::testing::ReadReply(32);
        pair.Arrive(reply.substr(0, 101));
        pair.Arrive(reply.substr(101));
        pair.window.Click("START");
        pair.Arrive(LiveMessage(false, 0));
        pair.window.Click("Очистити графік");
        QCOMPARE(reader.read,
                 QStringList({"gauge 200", "gauge 1000", "gauge 0", "points 40", "points 0"}));
    }
};

QTEST_MAIN(WindowViewTest)
#include "window_view_test.moc"
