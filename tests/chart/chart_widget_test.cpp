// The chart widget offscreen: its series and legend, that points reach the graphs only through
// the coalesced redraw and as the store's reduction, repainting only when the picture changed,
// following the data versus keeping a zoom, rectangle and wheel zoom, pan, the whole chart
// back, hiding and clearing series, the two value axes, the readout and the exports.
#include <qcustomplot.h>

#include <QAccessible>
#include <QDate>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <vector>

#include "tests/support/temp_folder.h"
#include "ui/chart_view/chart_readout.h"
#include "ui/chart_view/chart_widget.h"
#include "ui/kit/climate_axes.h"

namespace ovistat::ui {
namespace {

// What the lines of `series` hold, as store points: each run's line after the one before.
std::vector<chart::Point> GraphPoints(ChartWidget& chart, int series) {
    std::vector<chart::Point> points;
    for (QCPGraph* line : chart.RunGraphs(series)) {
        for (const QCPGraphData& d : *line->data())
            points.push_back({static_cast<std::int64_t>(d.key), d.value});
    }
    return points;
}

// What a frame of the current view should hand the lines: each run's reduction at the plot's
// width with the points just outside the view (with one run, the store's own).
std::vector<chart::Point> ExpectedPoints(ChartWidget& chart, int series) {
    const QCPRange range = chart.Plot().xAxis->range();
    const auto lo = static_cast<std::int64_t>(std::ceil(range.lower));
    const auto hi = static_cast<std::int64_t>(std::floor(range.upper));
    std::vector<chart::Point> points;
    const std::size_t runs = std::max<std::size_t>(1, chart.RunCount(series));
    for (std::size_t r = 0; r < runs; ++r) {
        const chart::SeriesStore& store =
            chart.RunCount(series) > 1 ? chart.RunStore(series, r) : chart.Store().Series(series);
        if (const auto p = store.LastBefore(lo)) points.push_back(*p);
        store.Reduce(lo, hi, chart.Plot().axisRect()->width(), points);
        if (const auto p = store.FirstAfter(hi)) points.push_back(*p);
    }
    return points;
}

// A few messages' worth of live points: six per reading, the readings one after the other.
void Stream(ChartWidget& chart, std::int64_t& x, int messages, double base) {
    for (int m = 0; m < messages; ++m) {
        for (int series = 1; series <= 7; ++series) {
            for (int i = 0; i < 6; ++i)
                chart.AddPoint(series, x++, base + series + (m % 5));
        }
    }
}

// Following the data: every point from X 0 to last is in view, and the data fills most of
// the width once it is wider than the plot.
bool ShowsAllUpTo(ChartWidget& chart, std::int64_t last) {
    const QCPRange x = chart.Plot().xAxis->range();
    const double width = chart.Plot().axisRect()->width();
    return chart.FollowsData() && x.lower == 0.0 && x.upper >= static_cast<double>(last) &&
           (x.upper + 1 <= width || x.upper + 1 <= (static_cast<double>(last) + 1) * 1.25 + width);
}

}  // namespace

class ChartWidgetTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ChartWidget> chart_;
    ChartWidget& Chart() { return *chart_; }

private slots:
    void init() {
        chart_ = std::make_unique<ChartWidget>();
        chart_->resize(687, 305);
        chart_->show();
        QVERIFY(QTest::qWaitForWindowExposed(chart_.get()));
    }
    void cleanup() { chart_.reset(); }

    void looksAsDesigned() {
        ChartWidget& chart = Chart();
        QCOMPARE(chart.objectName(), QString("cht1"));
        QCOMPARE(chart.accessibleName(), QString::fromUtf8("Графік температури та вологості"));
        QVERIFY(!chart.accessibleDescription().isEmpty());
        const QStringList titles = {"T1",
                                    "T2",
                                    QString::fromUtf8("середнє ( \u0422"
                                                      "1 \u0422"
                                                      "2)"),
                                    QString::fromUtf8("\u0422"
                                                      "3"),
                                    QString::fromUtf8("\u0422"
                                                      "4"),
                                    QString::fromUtf8("середнє (\u0422"
                                                      "3 \u0422"
                                                      "4)"),
                                    QString::fromUtf8("Вологість %")};
        const QList<QColor> colours = {Qt::red,  QColor(0, 128, 0),     QColor(0, 255, 0),
                                       Qt::blue, QColor(255, 128, 192), QColor(128, 128, 128),
                                       Qt::black};
        QCOMPARE(chart.Plot().graphCount(), 7);
        for (int s = 1; s <= 7; ++s) {
            QCPGraph& graph = chart.Graph(s);
            QCOMPARE(graph.name(), titles[s - 1]);
            QCOMPARE(graph.pen().color(), colours[s - 1]);
            QCOMPARE(graph.scatterStyle().shape(), QCPScatterStyle::ssNone);
            QCOMPARE(graph.lineStyle(), QCPGraph::lsLine);
            QVERIFY(chart.SeriesActive(s));  // every series is shown until the first live byte
        }
        QVERIFY(chart.Plot().legend->visible());
        QCOMPARE(chart.Plot().legend->itemCount(), 7);
        QCOMPARE(chart.Plot().toPixmap().toImage().pixelColor(2, 2), QColor(Qt::white));
        bool titled = false;
        for (int i = 0; i < chart.Plot().plotLayout()->elementCount(); ++i) {
            if (auto* text = qobject_cast<QCPTextElement*>(chart.Plot().plotLayout()->elementAt(i)))
                titled = text->text() == chart.accessibleName();
        }
        QVERIFY(titled);
        // The value axis starts a tenth of the chart's height below the title's row.
        chart.RedrawNow();
        const QRect axes = chart.Plot().axisRect()->rect();
        const int free = axes.top() - chart.Plot().plotLayout()->element(1, 0)->outerRect().top();
        const int height =
            chart.Plot().height() - chart.Plot().plotLayout()->element(1, 0)->outerRect().top();
        QVERIFY2(free >= height * 8 / 100 && free <= height * 16 / 100,
                 qPrintable(QString("free %1 of %2").arg(free).arg(height)));
    }

    void pointsReachTheGraphsOnlyThroughTheCoalescedRedraw() {
        ChartWidget& chart = Chart();
        QSignalSpy replots(&chart.Plot(), &QCustomPlot::afterReplot);
        std::int64_t x = 0;
        Stream(chart, x, 50, 20.0);
        QCOMPARE(chart.Graph(1).dataCount(), 0);  // nothing drawn per point
        QTRY_VERIFY_WITH_TIMEOUT(chart.Graph(7).dataCount() > 0, 1000);
        for (int s = 1; s <= 7; ++s)
            QCOMPARE(GraphPoints(chart, s), ExpectedPoints(chart, s));

        // Streaming for a while through the event loop: about 30 redraws a second at most.
        replots.clear();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 500) {
            Stream(chart, x, 2, 20.0);
            QTest::qWait(2);
        }
        // However busy the machine, the timer never fires more often than every 33 ms; how
        // often it gets to fire at all depends on the event loop, so only "some" is asked.
        const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
        QVERIFY2(replots.count() >= 1 && replots.count() <= seconds * 1000 / 33 + 2,
                 qPrintable(QString("%1 redraws in %2 s").arg(replots.count()).arg(seconds)));
    }

    void followsTheDataUntilZoomedAndBackOnDoubleClick() {
        ChartWidget& chart = Chart();
        std::int64_t x = 0;
        Stream(chart, x, 100, 20.0);
        chart.RedrawNow();
        QVERIFY(ShowsAllUpTo(chart, x - 1));
        Stream(chart, x, 20, 20.0);
        chart.RedrawNow();
        QVERIFY(ShowsAllUpTo(chart, x - 1));

        // A rectangle dragged with the left button zooms into it; the stream leaves it alone.
        QWidget* plot = &chart.Plot();
        const QRect axes = chart.Plot().axisRect()->rect();
        const QPoint from = axes.topLeft() + QPoint(axes.width() / 4, 10);
        const QPoint to = axes.topLeft() + QPoint(axes.width() / 2, axes.height() - 10);
        QTest::mousePress(plot, Qt::LeftButton, {}, from);
        QTest::mouseMove(plot, to);
        QTest::mouseRelease(plot, Qt::LeftButton, {}, to);
        QVERIFY(!chart.FollowsData());
        const QCPRange zoomed = chart.Plot().xAxis->range();
        QVERIFY(zoomed.size() < static_cast<double>(x) / 3);
        Stream(chart, x, 50, 20.0);
        chart.RedrawNow();
        QCOMPARE(chart.Plot().xAxis->range(), zoomed);
        QCOMPARE(GraphPoints(chart, 3), ExpectedPoints(chart, 3));

        QTest::mouseDClick(plot, Qt::LeftButton, {}, axes.center());
        chart.RedrawNow();
        QVERIFY(ShowsAllUpTo(chart, x - 1));
    }

    void aClickIsNoZoom() {
        ChartWidget& chart = Chart();
        std::int64_t x = 0;
        Stream(chart, x, 30, 20.0);
        chart.RedrawNow();
        const QCPRange before = chart.Plot().xAxis->range();
        QTest::mouseClick(&chart.Plot(), Qt::LeftButton, {}, chart.Plot().axisRect()->center());
        QVERIFY(chart.FollowsData());
        QCOMPARE(chart.Plot().xAxis->range(), before);
    }

    void wheelZoomsAndMiddleDragPans() {
        ChartWidget& chart = Chart();
        std::int64_t x = 0;
        Stream(chart, x, 100, 20.0);
        chart.RedrawNow();
        const QCPRange whole = chart.Plot().xAxis->range();
        const QPoint centre = chart.Plot().axisRect()->center();
        QWheelEvent wheel(centre, chart.Plot().mapToGlobal(centre), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&chart.Plot(), &wheel);
        QVERIFY(!chart.FollowsData());
        const QCPRange zoomed = chart.Plot().xAxis->range();
        QVERIFY(zoomed.size() < whole.size());

        for (const auto& [button, modifiers] :
             {std::pair{Qt::MiddleButton, Qt::KeyboardModifiers{}},
              std::pair{Qt::LeftButton, Qt::KeyboardModifiers{Qt::ControlModifier}}}) {
            const QCPRange start = chart.Plot().xAxis->range();
            QTest::mousePress(&chart.Plot(), button, modifiers, centre);
            QMouseEvent move(QEvent::MouseMove, centre + QPoint(100, 0),
                             chart.Plot().mapToGlobal(centre + QPoint(100, 0)), Qt::NoButton,
                             button, modifiers);
            QApplication::sendEvent(&chart.Plot(), &move);
            QTest::mouseRelease(&chart.Plot(), button, modifiers, centre + QPoint(100, 0));
            const QCPRange panned = chart.Plot().xAxis->range();
            QVERIFY2(panned.lower < start.lower, "dragging right shows what lies to the left");
            QCOMPARE(panned.size(), start.size());
        }
        chart.RedrawNow();
        QCOMPARE(GraphPoints(chart, 1), ExpectedPoints(chart, 1));

        // Home on the focused chart is the keyboard's way back.
        chart.Plot().setFocus();
        QTest::keyClick(&chart.Plot(), Qt::Key_Home);
        chart.RedrawNow();
        QVERIFY(ShowsAllUpTo(chart, x - 1));
    }

    void contextMenuShowsTheWholeChart() {
        ChartWidget& chart = Chart();
        std::int64_t x = 0;
        Stream(chart, x, 40, 20.0);
        chart.RedrawNow();
        chart.Plot().xAxis->setRange(10, 20);
        QVERIFY(!chart.FollowsData());
        emit chart.Plot().customContextMenuRequested(chart.Plot().axisRect()->center());
        auto* menu = chart.findChild<QMenu*>();
        QVERIFY(menu != nullptr);
        QStringList texts;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) texts << action->text();
        }
        QCOMPARE(texts, (QStringList{QString::fromUtf8("Показати весь графік"),
                                     QString::fromUtf8("Зберегти зображення (PNG)…"),
                                     QString::fromUtf8("Зберегти точки видимої частини (CSV)…")}));
        menu->actions()[0]->trigger();
        menu->close();
        chart.RedrawNow();
        QVERIFY(ShowsAllUpTo(chart, x - 1));
    }

    void hiddenSeriesAreNotDrawnNorListed() {
        ChartWidget& chart = Chart();
        std::int64_t x = 0;
        Stream(chart, x, 20, 20.0);
        for (int s = 1; s <= 6; ++s)
            chart.SetActive(s, false);
        chart.SetActive(7, true);
        chart.RedrawNow();
        QCOMPARE(chart.Plot().legend->itemCount(), 1);
        QVERIFY(chart.Plot().legend->hasItemWithPlottable(&chart.Graph(7)));
        QVERIFY(!chart.Graph(1).visible());
        QCOMPARE(chart.Graph(1).dataCount(), 0);
        QVERIFY(chart.Graph(7).dataCount() > 0);
        // Shown again: back in the legend in series order, with its points.
        chart.SetActive(2, true);
        chart.RedrawNow();
        QCOMPARE(chart.Plot().legend->itemCount(), 2);
        QCOMPARE(static_cast<QCPPlottableLegendItem*>(chart.Plot().legend->item(0))->plottable(),
                 &chart.Graph(2));
        QCOMPARE(GraphPoints(chart, 2), ExpectedPoints(chart, 2));
        // The whole-chart range follows what is shown: humidity alone, on its own axis.
        chart.SetActive(2, false);
        chart.RedrawNow();
        const auto humidity = chart.Store().Series(7).GetBounds();
        QVERIFY(!chart.Axes().Temperatures().visible());
        QVERIFY(chart.Axes().Humidity().visible());
        QVERIFY(chart.Axes().Humidity().range().contains(humidity->y_min));
        QVERIFY(chart.Axes().Humidity().range().lower > 20.0 + 2 + 4);
    }

    void clearedSeriesAreEmptyAndRestartsKeepTheirOrder() {
        ChartWidget& chart = Chart();
        for (std::int64_t x = 0; x < 10; ++x)
            chart.AddPoint(1, x, 1.0);
        for (std::int64_t x = 0; x < 5; ++x)
            chart.AddPoint(1, x, 2.0);  // after STOP and START
        chart.RedrawNow();
        // The store keeps every point in the series' order: a tie goes after the older point.
        std::vector<chart::Point> points;
        chart.Store().Series(1).ForEachPoint(0, 9,
                                             [&](const chart::Point& p) { points.push_back(p); });
        QCOMPARE(points.size(), std::size_t{15});
        QCOMPARE(points[0], (chart::Point{0, 1.0}));
        QCOMPARE(points[1], (chart::Point{0, 2.0}));
        QCOMPARE(points.back(), (chart::Point{9, 1.0}));
        // Each run is a line of its own, never joined to the other: every point drawn once.
        QCOMPARE(chart.RunCount(1), std::size_t{2});
        const std::vector<QCPGraph*> lines = chart.RunGraphs(1);
        QCOMPARE(lines.size(), std::size_t{2});
        QCOMPARE(lines[0], &chart.Graph(1));
        std::vector<std::vector<chart::Point>> drawn;
        for (QCPGraph* line : lines) {
            drawn.emplace_back();
            for (const QCPGraphData& d : *line->data())
                drawn.back().push_back({static_cast<std::int64_t>(d.key), d.value});
            QCOMPARE(line->pen().color(), QColor(Qt::red));
            QVERIFY(line->visible());
        }
        QCOMPARE(drawn[0].size(), std::size_t{10});
        QCOMPARE(drawn[1].size(), std::size_t{5});
        for (const chart::Point& p : drawn[0])
            QCOMPARE(p.y, 1.0);
        for (const chart::Point& p : drawn[1])
            QCOMPARE(p.y, 2.0);
        QCOMPARE(chart.Plot().legend->itemCount(), 7);  // one entry a series, not a run
        chart.SetActive(1, false);
        chart.RedrawNow();
        QVERIFY(!lines[1]->visible());
        chart.SetActive(1, true);
        for (int s = 1; s <= 7; ++s)
            chart.RemoveAllPoints(s);
        chart.RedrawNow();
        QCOMPARE(chart.Graph(1).dataCount(), 0);
        QCOMPARE(chart.Store().PointCount(), std::uint64_t{0});
        // Out-of-range series numbers are ignored, not a crash.
        chart.AddPoint(0, 1, 1.0);
        chart.AddPoint(8, 1, 1.0);
        chart.SetActive(9, false);
        chart.RemoveAllPoints(-1);
        QCOMPARE(chart.Store().PointCount(), std::uint64_t{0});
    }

    void repaintsOnlyWhatChanged() {
        ChartWidget& chart = Chart();
        std::int64_t x = 0;
        Stream(chart, x, 200, 20.0);
        chart.RedrawNow();
        const int full = chart.FullRepaints();
        QCOMPARE(chart.GraphRepaints(), 0);
        // Nothing new, or points that extend the newest runs with their own values: the
        // timer runs and nothing is repainted.
        QTest::qWait(2 * ChartWidget::kStreamIntervalMs);
        for (int s = 1; s <= 7; ++s)
            chart.AddPoint(s, x - 43 + 6 * s, 20.0 + s + (199 % 5));
        QTest::qWait(2 * ChartWidget::kStreamIntervalMs);
        QCOMPARE(chart.FullRepaints(), full);
        QCOMPARE(chart.GraphRepaints(), 0);
        // A value the newest column did not have: the graphs alone are repainted, with the
        // points a whole new reduction gives.
        chart.AddPoint(1, x, 21.9);
        QTRY_COMPARE_WITH_TIMEOUT(chart.GraphRepaints(), 1, 1000);
        QCOMPARE(chart.FullRepaints(), full);
        QCOMPARE(GraphPoints(chart, 1), ExpectedPoints(chart, 1));
        // The operator's zoom repaints the whole plot, and new points inside it only the graphs.
        chart.Plot().xAxis->setRange(100, static_cast<double>(x));
        chart.Plot().replot();
        QCOMPARE(GraphPoints(chart, 1), ExpectedPoints(chart, 1));
        chart.AddPoint(1, x + 1, 25.0);
        QTRY_COMPARE_WITH_TIMEOUT(chart.GraphRepaints(), 2, 1000);
        QCOMPARE(GraphPoints(chart, 1), ExpectedPoints(chart, 1));
    }

    // Out of sight (the table's tab in front, the window hidden) the chart neither replots nor
    // asks the store; shown again, it draws what came meanwhile before its first paint.
    void aHiddenChartDrawsNothingUntilShown() {
        QTabWidget tabs;
        tabs.addTab(new QWidget, "table");
        auto* chart = new ChartWidget;
        tabs.addTab(chart, "chart");
        tabs.resize(700, 340);
        tabs.setCurrentIndex(1);
        tabs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tabs));
        std::int64_t x = 0;
        Stream(*chart, x, 200, 20.0);
        chart->RedrawNow();
        QSignalSpy replots(&chart->Plot(), &QCustomPlot::afterReplot);

        for (const bool by_tab : {true, false}) {
            if (by_tab) {
                tabs.setCurrentIndex(0);
            } else {
                tabs.hide();
            }
            QVERIFY(!chart->isVisible());
            const int full = chart->FullRepaints();
            const int graphs = chart->GraphRepaints();
            const int replotted = static_cast<int>(replots.count());
            const std::vector<chart::Point> drawn = GraphPoints(*chart, 1);
            Stream(*chart, x, 50, 30.0);  // new values, new columns
            chart->SetActive(3, false);
            QTest::qWait(3 * ChartWidget::kStreamIntervalMs);
            QCOMPARE(chart->FullRepaints(), full);
            QCOMPARE(chart->GraphRepaints(), graphs);
            QCOMPARE(static_cast<int>(replots.count()), replotted);
            QCOMPARE(GraphPoints(*chart, 1), drawn);

            if (by_tab) {
                tabs.setCurrentIndex(1);
            } else {
                tabs.show();
            }
            QVERIFY(chart->isVisible());
            // Drawn at once, before any timer, at the width the new legend leaves.
            QVERIFY(chart->FullRepaints() + chart->GraphRepaints() > full + graphs);
            QCOMPARE(GraphPoints(*chart, 1), ExpectedPoints(*chart, 1));
            QVERIFY(chart->Graph(3).data()->isEmpty());
            chart->SetActive(3, true);
            QTest::qWait(2 * ChartWidget::kStreamIntervalMs);
        }
    }

    void theValueAxesFollowTheCheckBoxes() {
        ChartWidget& chart = Chart();
        std::int64_t x = 0;
        for (int m = 0; m < 50; ++m) {
            for (int s = 1; s <= 7; ++s) {
                for (int i = 0; i < 6; ++i)
                    chart.AddPoint(s, x++, s == 7 ? 55.0 + m % 3 : 37.0 + 0.1 * s + 0.01 * m);
            }
        }
        struct Case {
            const char* shown;  // series numbers
            bool left, right;
        };
        const Case cases[] = {
            {"1234567", true, true}, {"7", false, true}, {"1", true, false},
            {"36", true, false},     {"57", true, true}, {"", true, false},
        };
        for (const Case& c : cases) {
            const std::string shown = c.shown;
            for (int s = 1; s <= 7; ++s)
                chart.SetActive(s, shown.find(static_cast<char>('0' + s)) != std::string::npos);
            chart.RedrawNow();
            const QCPAxis& left = chart.Axes().Temperatures();
            const QCPAxis& right = chart.Axes().Humidity();
            QVERIFY2(left.visible() == c.left && right.visible() == c.right, c.shown);
            QCOMPARE(left.axisType(), QCPAxis::atLeft);
            QCOMPARE(right.axisType(), QCPAxis::atRight);
            for (int s = 1; s <= 7; ++s) {
                QCOMPARE(chart.Graph(s).valueAxis(), &chart.Axes().AxisOf(s));
                if (!chart.SeriesActive(s)) continue;
                // Each axis is scaled to its own shown series: the temperatures are not
                // squeezed into a range that also holds humidity.
                const auto b = chart.Store().Series(s).GetBounds();
                const QCPRange r = chart.Axes().AxisOf(s).range();
                QVERIFY2(r.contains(b->y_min) && r.contains(b->y_max), c.shown);
                QVERIFY2(r.size() < 3 * (b->y_max - b->y_min) + 3, c.shown);
            }
        }
    }

    void theReadoutShowsTheValuesAtTheCursor() {
        ChartWidget& chart = Chart();
        chart.SetDecimalSeparator(',');
        for (std::int64_t x = 0; x < 600; ++x) {
            chart.AddPoint(1, x, x < 300 ? 37.25 : 38.5);
            chart.AddPoint(7, x, 55.0);
        }
        for (int s = 2; s <= 6; ++s)
            chart.SetActive(s, false);
        chart.RedrawNow();
        const QCPAxis& x_axis = *chart.Plot().xAxis;
        const QPoint at(static_cast<int>(x_axis.coordToPixel(450)),
                        chart.Plot().axisRect()->center().y());
        QMouseEvent move(QEvent::MouseMove, at, chart.Plot().mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&chart.Plot(), &move);
        QVERIFY(chart.Readout().Shown());
        const QStringList lines = chart.Readout().Text().split('\n');
        QCOMPARE(lines.size(), 3);
        const std::int64_t x = lines[0].mid(3).toLongLong();
        QVERIFY2(std::abs(x - 450) <= 2, qPrintable(lines[0]));
        QCOMPARE(lines[1], QString("T1\t38,5"));
        QCOMPARE(lines[2], QString::fromUtf8("Вологість %\t55"));
        // Reading a value off the chart draws nothing.
        QCOMPARE(chart.GraphRepaints(), 0);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&chart.Plot(), &leave);
        QVERIFY(!chart.Readout().Shown());
    }

    void exportsThePictureAndTheVisiblePoints() {
        ChartWidget& chart = Chart();
        test_support::TempFolder folder("chart-export");
        for (std::int64_t x = 0; x < 10; ++x)
            chart.AddPoint(1, x, 37.0 + 0.25 * static_cast<double>(x));
        chart.AddPoint(7, 4, 55.0);
        for (int s = 2; s <= 6; ++s)
            chart.SetActive(s, false);
        chart.RedrawNow();
        chart.Plot().xAxis->setRange(2.5, 4.5);  // X 3 and 4 in view
        chart.RedrawNow();
        const QString csv = QString::fromStdString((folder.path() / "points.csv").string());
        const QString png = QString::fromStdString((folder.path() / "chart.png").string());
        std::vector<ChartWidget::ExportKind> asked;
        chart.SetExportChooser([&](ChartWidget::ExportKind kind) -> std::optional<QString> {
            asked.push_back(kind);
            return kind == ChartWidget::ExportKind::kCsv ? csv : png;
        });
        chart.SetDecimalSeparator(',');
        emit chart.Plot().customContextMenuRequested(chart.Plot().axisRect()->center());
        auto* menu = chart.findChild<QMenu*>();
        QVERIFY(menu != nullptr);
        for (QAction* action : menu->actions()) {
            if (action->text().contains("PNG") || action->text().contains("CSV")) action->trigger();
        }
        menu->close();
        QCOMPARE(asked.size(), std::size_t{2});
        QFile text(csv);
        QVERIFY(text.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(text.readAll()),
                 QString::fromUtf8("\xEF\xBB\xBFX;Серія;Значення\r\n3;T1;37,75\r\n4;T1;38\r\n"
                                   "4;Вологість %;55\r\n"));
        const QImage image(png);
        QCOMPARE(image.size(), chart.Plot().size());
        QCOMPARE(image.pixelColor(2, 2), QColor(Qt::white));
    }

    // A saved picture names the incubator and when its points came; the chart keeps its title.
    void savedPictureSaysWhatItShows() {
        ChartWidget& chart = Chart();
        chart.SetExportContext(
            [] { return QStringLiteral("ovistat, /dev/ttyUSB0, «incubator-7»"); });
        std::int64_t x = 0;
        Stream(chart, x, 20, 20.0);
        const QString title = chart.ExportTitle();
        QVERIFY2(
            title.startsWith(chart.accessibleName() + " — ovistat, /dev/ttyUSB0, «incubator-7»\n"),
            qPrintable(title));
        const QString today = QDate::currentDate().toString("dd.MM.yyyy");
        QVERIFY2(QRegularExpression("\n\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d – "
                                    "\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$")
                     .match(title)
                     .hasMatch(),
                 qPrintable(title));
        QVERIFY(title.contains(today));
        QTemporaryDir folder;
        QVERIFY(chart.FollowsData());
        QVERIFY(chart.ExportPng(folder.filePath("chart.png")));
        QVERIFY2(chart.FollowsData(), "saving a picture leaves the view following the data");
        QVERIFY(QImage(folder.filePath("chart.png")).size() == chart.Plot().size());
        bool titled = false;
        for (int i = 0; i < chart.Plot().plotLayout()->elementCount(); ++i) {
            if (auto* text = qobject_cast<QCPTextElement*>(chart.Plot().plotLayout()->elementAt(i)))
                titled = text->text() == chart.accessibleName();
        }
        QVERIFY(titled);
    }
};

}  // namespace ovistat::ui

QTEST_MAIN(ovistat::ui::ChartWidgetTest)
#include "chart_widget_test.moc"
