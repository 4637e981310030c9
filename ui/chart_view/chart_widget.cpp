#include "ui/chart_view/chart_widget.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSaveFile>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <latch>
#include <string>
#include <vector>

#include "chart/points_csv.h"
#include "chart/value_span.h"
#include "session/readings/readings.h"
#include "ui/chart_view/chart_readout.h"
#include "ui/kit/climate_axes.h"
#include "ui/kit/cp1251_text.h"
#include "ui/kit/decimal_separator.h"
#include "ui/kit/ui_texts.h"

namespace ovistat::ui {
namespace {

// Far inside int64 and still exact as a double, so a view scrolled off to the far right or
// left asks the store for a range it can hold.
constexpr double kFarthestX = 4.0e18;

std::int64_t ViewX(double x) {
    return static_cast<std::int64_t>(std::clamp(x, -kFarthestX, kFarthestX));
}

// The export dialog: Qt's own, as the file buttons use, with the type's suffix added.
std::optional<QString> ChooseExportFile(QWidget* parent, ChartWidget::ExportKind kind) {
    const bool png = kind == ChartWidget::ExportKind::kPng;
    QFileDialog dialog(parent);
    dialog.setObjectName(png ? "ExportPngDialog" : "ExportCsvDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(FromUtf8(png ? texts::kExportPngFilter : texts::kExportCsvFilter));
    dialog.setDefaultSuffix(png ? "png" : "csv");
    dialog.selectFile(FromUtf8(png ? texts::kExportPngName : texts::kExportCsvName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

}  // namespace

ChartWidget::ChartWidget(QWidget* parent)
    : QWidget(parent),
      planner_(store_,
               [this](int count, const std::function<void(int)>& job) { RunAll(count, job); }),
      decimal_(DecimalSeparatorOf()) {
    planner_.SetRunReductions([this](int series, const chart::View& view,
                                     std::vector<const std::vector<chart::Point>*>& reductions) {
        Runs& runs = runs_[static_cast<std::size_t>(series - 1)];
        if (runs.stores.size() <= 1) return false;
        // Kept for Draw, which asks the same of them next.
        for (std::size_t r = 0; r < runs.stores.size(); ++r) {
            runs.frames[r].PointsFor(*runs.stores[r], view.x_lo, view.x_hi, view.columns);
            reductions.push_back(&runs.frames[r].Inside());
        }
        return true;
    });
    setObjectName("cht1");
    const QString title = FromUtf8(texts::kChartTitle);
    setAccessibleName(title);
    setAccessibleDescription(FromUtf8(texts::kChartHelp));
    active_.fill(true);  // until the first live byte every series is shown

    plot_ = new QCustomPlot(this);
    plot_->setAccessibleName(title);
    plot_->setAccessibleDescription(FromUtf8(texts::kChartHelp));
    plot_->setFocusPolicy(Qt::StrongFocus);
    plot_->setMouseTracking(true);  // the readout follows the mouse without a button held
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot_);

    plot_->setBackground(Qt::white);
    plot_->xAxis->setNumberFormat("f");  // X counts points: whole numbers, no powers of ten
    plot_->xAxis->setNumberPrecision(0);
    plot_->axisRect()->setBackground(Qt::white);
    axes_ = std::make_unique<ClimateAxes>(*plot_->axisRect());

    // Rows: the title, the free share above the value axis, the axes with the legend beside.
    QCPLayoutGrid* grid = plot_->plotLayout();
    grid->insertRow(0);
    grid->insertRow(0);
    QFont title_font = font();  // a size up from the window's, which may be set in pixels
    if (title_font.pixelSize() > 0) {
        title_font.setPixelSize(title_font.pixelSize() + 1);
    } else {
        title_font.setPointSizeF(title_font.pointSizeF() + 1);
    }
    title_ = new QCPTextElement(plot_, title, title_font);
    grid->addElement(0, 0, title_);
    grid->addElement(1, 0, new QCPLayoutElement(plot_));
    grid->setRowStretchFactors({0.001, kLeftAxisStart, 1.0 - kLeftAxisStart});
    // Above the axes only the top tick label's overhang, so that the share is the spacer's.
    plot_->axisRect()->setAutoMargins(QCP::msLeft | QCP::msRight | QCP::msBottom);
    plot_->axisRect()->setMargins(QMargins(0, QFontMetrics(font()).height() / 2 + 1, 0, 0));

    auto* side = new QCPLayoutGrid;
    grid->addElement(2, 1, side);
    grid->setColumnStretchFactors({1.0, 0.001});
    side->addElement(0, 0, new QCPLayoutElement(plot_));
    side->addElement(1, 0, plot_->legend);
    side->addElement(2, 0, new QCPLayoutElement(plot_));
    side->setRowStretchFactors({0.18, 0.001, 0.82});  // Legend.TopPos: a quarter down
    // The legend's frame would otherwise lie on the widget's last pixel column, out of sight.
    side->setMargins(QMargins(0, 0, 2, 0));
    plot_->legend->setVisible(true);
    plot_->legend->setFont(font());
    plot_->legend->setIconSize(15, QFontMetrics(font()).height());
    plot_->legend->setMargins(QMargins(1, 1, 1, 1));
    plot_->legend->setRowSpacing(0);

    // The graphs get a paint buffer of their own: while the view stays, a frame repaints them
    // alone, and the axes, labels, legend and title stay as they were drawn.
    // The plot fills all of itself with its background first: what lies under it (the tab
    // page's frame) need not be painted again for every frame.
    plot_->setAttribute(Qt::WA_OpaquePaintEvent);
    graph_layer_ = plot_->layer("main");
    graph_layer_->setMode(QCPLayer::lmBuffered);
    // Nothing is drawn above the legend: one buffer less to paint the widget from.
    plot_->layer("overlay")->setMode(QCPLayer::lmLogical);
    for (int s = 1; s <= kSeriesCount; ++s) {
        QCPGraph* graph = plot_->addGraph(plot_->xAxis, &axes_->AxisOf(s));
        StyleSeriesGraph(*graph, s);
        // The store hands over at most four points a pixel column already.
        graph->setAdaptiveSampling(false);
        graph->setAntialiased(false);
        graph->setLayer(graph_layer_);
        graphs_[static_cast<std::size_t>(s - 1)] = graph;
        planner_.SetAxis(s, ClimateAxes::AxisIndex(s));
    }
    axes_->Follow(active_);
    UpdateLegend();
    readout_ = new ChartReadout(*plot_);

    // Left drag draws a rectangle to zoom into; the wheel (ours, eventFilter) zooms X about the
    // cursor, and with Ctrl both value axes; panning and the whole chart back are ours too, as
    // is the context menu.
    plot_->setInteractions({});
    plot_->axisRect()->setRangeZoomAxes({plot_->xAxis},
                                        {&axes_->Temperatures(), &axes_->Humidity()});
    plot_->axisRect()->setRangeZoom(Qt::Horizontal | Qt::Vertical);
    plot_->setSelectionRectMode(QCP::srmZoom);
    plot_->setContextMenuPolicy(Qt::CustomContextMenu);
    plot_->installEventFilter(this);
    connect(plot_, &QCustomPlot::customContextMenuRequested, this, &ChartWidget::ShowContextMenu);
    connect(plot_, &QCustomPlot::beforeReplot, this, &ChartWidget::OnBeforeReplot);
    connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &ChartWidget::OnXRangeChanged);
    for (QCPAxis* axis : {&axes_->Temperatures(), &axes_->Humidity()}) {
        connect(axis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
                &ChartWidget::OnYRangeChanged);
    }

    choose_export_ = [this](ExportKind kind) { return ChooseExportFile(this, kind); };
    redraw_timer_.setSingleShot(true);
    connect(&redraw_timer_, &QTimer::timeout, this, &ChartWidget::OnTimer);
    planner_.Redraw(CurrentView(), *this);
}

void ChartWidget::RunAll(int count, const std::function<void(int)>& job) {
    // The series are independent and the stores are only read while a frame is built, so with
    // many points they are reduced side by side; the UI thread takes one and waits for the
    // rest. Below that, handing them over costs more than it saves.
    if (count <= 1 || store_.PointCount() < kParallelPoints) {
        for (int i = 0; i < count; ++i)
            job(i);
        return;
    }
    std::latch done(count - 1);
    for (int i = 1; i < count; ++i) {
        QThreadPool::globalInstance()->start([&job, &done, i] {
            job(i);
            done.count_down();
        });
    }
    job(0);
    done.wait();
}

ChartWidget::~ChartWidget() {
    // The plot's signals reach this object's slots; let it go while the store still exists.
    delete plot_;
    plot_ = nullptr;
}

void ChartWidget::SetActive(int series, bool active) {
    if (series < 1 || series > kSeriesCount) return;
    bool& shown = active_[static_cast<std::size_t>(series - 1)];
    if (shown == active) return;  // told again with every live chunk
    shown = active;
    Graph(series).setVisible(active);
    for (QCPGraph* graph : run_graphs_[static_cast<std::size_t>(series - 1)])
        graph->setVisible(active);
    planner_.SetShown(series, active);
    axes_->Follow(active_);
    UpdateLegend();
    whole_ = true;
    MarkDirty(true);
}

void ChartWidget::AddPoint(int series, std::int64_t x, double y) {
    if (series < 1 || series > kSeriesCount) return;
    store_.Series(series).Add(x, y);
    if (!std::isnan(y)) {
        last_point_ms_ = QDateTime::currentMSecsSinceEpoch();
        if (first_point_ms_ == 0) first_point_ms_ = last_point_ms_;
        // A new run where the store begins a new epoch: X not above the last one.
        Runs& runs = runs_[static_cast<std::size_t>(series - 1)];
        if (runs.stores.empty() || x <= runs.last_x) {
            runs.stores.push_back(std::make_unique<chart::SeriesStore>());
            runs.frames.emplace_back();
        }
        runs.stores.back()->Add(x, y);
        runs.last_x = x;
    }
    planner_.Added(x);
    MarkDirty(false);
}

void ChartWidget::RemoveAllPoints(int series) {
    if (series < 1 || series > kSeriesCount) return;
    store_.Series(series).Clear();
    runs_[static_cast<std::size_t>(series - 1)].stores.clear();
    runs_[static_cast<std::size_t>(series - 1)].frames.clear();
    if (store_.PointCount() == 0) first_point_ms_ = last_point_ms_ = 0;
    planner_.Invalidate();
    MarkDirty(true);
}

bool ChartWidget::SeriesActive(int series) const {
    return series >= 1 && series <= kSeriesCount && active_[static_cast<std::size_t>(series - 1)];
}

void ChartWidget::ShowWholeChart() {
    follow_ = true;
    follow_width_ = 0;
    y_auto_ = true;
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void ChartWidget::RedrawNow() {
    planner_.Redraw(CurrentView(), *this);
    ReplotWhole();
    plot_->replot(QCustomPlot::rpImmediateRefresh);
}

void ChartWidget::PrepareFrame() {
    planner_.Redraw(CurrentView(), *this);
}

void ChartWidget::SetRedrawEveryTick(bool every_tick) {
    every_tick_ = every_tick;
    planner_.SetSteadyGrid(!every_tick);
    planner_.Invalidate();
    MarkDirty(true);
}

chart::View ChartWidget::CurrentView() const {
    const int columns = std::max(1, plot_->axisRect()->width());
    const int rows = std::max(1, plot_->axisRect()->height());
    chart::View view;
    view.columns = columns;
    view.rows = rows;
    const auto extent = ShownExtent();
    if (follow_ && (follow_width_ <= 0 || !extent)) {
        view = planner_.FollowingView(columns, rows);
    } else if (follow_) {
        // The newest stretch: its grid moves on in steps of a sixteenth of the width, so
        // between two steps the data grows into it as into the whole chart's.
        const std::int64_t step = std::max<std::int64_t>(1, follow_width_ / 16);
        const std::int64_t newest = extent->second;
        view.x_hi = (newest / step + 1) * step - 1;
        view.x_lo = view.x_hi - follow_width_ + 1;
    } else {
        const QCPRange x = plot_->xAxis->range();
        // Integer X inside the view; where the view lies between two of them, only the points
        // on either side, so the line still crosses it.
        view.x_lo = ViewX(std::ceil(x.lower));
        view.x_hi = ViewX(std::floor(x.upper));
    }
    if (y_auto_) {
        FitValues(view);
    } else {
        for (int a = 0; a < chart::View::kAxes; ++a) {
            const QCPRange y = axes_->Axis(a).range();
            view.y[static_cast<std::size_t>(a)] = {y.lower, y.upper};
        }
    }
    return view;
}

std::optional<std::pair<std::int64_t, std::int64_t>> ChartWidget::ShownExtent() const {
    std::optional<std::pair<std::int64_t, std::int64_t>> extent;
    for (int s = 1; s <= kSeriesCount; ++s) {
        if (!SeriesActive(s)) continue;
        const std::optional<chart::Bounds> b = store_.Series(s).GetBounds();
        if (!b) continue;
        if (!extent) {
            extent = std::pair{b->x_min, b->x_max};
        } else {
            extent->first = std::min(extent->first, b->x_min);
            extent->second = std::max(extent->second, b->x_max);
        }
    }
    return extent;
}

void ChartWidget::FitValues(chart::View& view) const {
    for (int a = 0; a < chart::View::kAxes; ++a) {
        std::optional<chart::ValueSpan> values;
        for (int s = 1; s <= kSeriesCount; ++s) {
            if (!SeriesActive(s) || ClimateAxes::AxisIndex(s) != a) continue;
            const auto span = chart::ValuesIn(store_.Series(s), view.x_lo, view.x_hi);
            if (!span) continue;
            if (!values) {
                values = span;
            } else {
                values->lo = std::min(values->lo, span->lo);
                values->hi = std::max(values->hi, span->hi);
            }
        }
        chart::ValueRange& range = view.y[static_cast<std::size_t>(a)];
        if (!values) {
            range = {};
            continue;
        }
        // Tenths of a degree and whole per cent are what the operator tells apart.
        const chart::ValueSpan fit = chart::AxisRangeFor(*values, a == 0 ? 0.1 : 0.5);
        // The shown range stays while the values keep inside it and fill half of it, so a
        // stream moving a little does not shake the axis.
        const QCPRange shown = axes_->Axis(a).range();
        if (shown.lower <= values->lo && shown.upper >= values->hi &&
            shown.size() <= 2 * (fit.hi - fit.lo)) {
            range = {shown.lower, shown.upper};
        } else {
            range = {fit.lo, fit.hi};
        }
    }
}

void ChartWidget::Draw(const chart::View& view, const chart::FramePoints& points) {
    if (follow_ || y_auto_) {
        setting_range_ = true;
        const QCPRange x(static_cast<double>(view.x_lo), static_cast<double>(view.x_hi));
        if (follow_ && plot_->xAxis->range() != x) {
            plot_->xAxis->setRange(x);
            whole_ = true;
        }
        for (int a = 0; a < chart::View::kAxes && y_auto_; ++a) {
            const chart::ValueRange& r = view.y[static_cast<std::size_t>(a)];
            const QCPRange y(r.lo, r.hi);
            if (axes_->Axis(a).range() != y) {
                axes_->Axis(a).setRange(y);
                whole_ = true;
            }
        }
        setting_range_ = false;
    }
    // The runs' points first, the series side by side as for the frame itself; the graphs
    // take them on this thread.
    std::vector<int> several;
    for (int s = 1; s <= kSeriesCount; ++s) {
        if (SeriesActive(s) && runs_[static_cast<std::size_t>(s - 1)].stores.size() > 1)
            several.push_back(s);
    }
    RunAll(static_cast<int>(several.size()), [&](int i) {
        Runs& runs = runs_[static_cast<std::size_t>(several[static_cast<std::size_t>(i)] - 1)];
        for (std::size_t r = 0; r < runs.stores.size(); ++r)
            runs.frames[r].PointsFor(*runs.stores[r], view.x_lo, view.x_hi, view.columns);
    });
    for (int s = 1; s <= kSeriesCount; ++s) {
        Runs& runs = runs_[static_cast<std::size_t>(s - 1)];
        const auto& stores = runs.stores;
        std::vector<QCPGraph*>& extra = run_graphs_[static_cast<std::size_t>(s - 1)];
        if (!SeriesActive(s) || stores.size() <= 1) {
            // One run: the frame's points are that run's, in its order.
            FillGraph(Graph(s), points[static_cast<std::size_t>(s - 1)]);
            for (QCPGraph* graph : extra)
                graph->data()->clear();
            continue;
        }
        // Several runs: each its own line over the same grid, with the points just outside
        // the view, so the lines still leave it where they do. A run reduces again only what
        // its new points reached; the runs before the newest cost nothing while the view stays.
        for (std::size_t r = 0; r < stores.size(); ++r) {
            FillGraph(RunGraph(s, r),
                      runs.frames[r].PointsFor(*stores[r], view.x_lo, view.x_hi, view.columns));
        }
        for (std::size_t r = stores.size(); r <= extra.size(); ++r) {
            if (r >= 1) extra[r - 1]->data()->clear();
        }
    }
}

void ChartWidget::FillGraph(QCPGraph& graph, const std::vector<chart::Point>& points) {
    // Refilled in place: the container keeps its memory from frame to frame.
    QCPGraphDataContainer& data = *graph.data();
    data.clear();
    for (const chart::Point& p : points)
        data.add(QCPGraphData(static_cast<double>(p.x), p.y));
}

QCPGraph& ChartWidget::RunGraph(int series, std::size_t run) {
    if (run == 0) return Graph(series);
    std::vector<QCPGraph*>& extra = run_graphs_[static_cast<std::size_t>(series - 1)];
    while (extra.size() < run) {
        QCPGraph* graph = plot_->addGraph(plot_->xAxis, &axes_->AxisOf(series));
        StyleSeriesGraph(*graph, series);
        graph->setAdaptiveSampling(false);
        graph->setAntialiased(false);
        graph->setLayer(graph_layer_);
        graph->setVisible(SeriesActive(series));
        graph->removeFromLegend();
        extra.push_back(graph);
    }
    return *extra[run - 1];
}

std::vector<QCPGraph*> ChartWidget::RunGraphs(int series) const {
    std::vector<QCPGraph*> graphs = {graphs_[static_cast<std::size_t>(series - 1)]};
    const auto& extra = run_graphs_[static_cast<std::size_t>(series - 1)];
    const std::size_t runs = runs_[static_cast<std::size_t>(series - 1)].stores.size();
    for (std::size_t r = 1; r < runs && r <= extra.size(); ++r)
        graphs.push_back(extra[r - 1]);
    return graphs;
}

void ChartWidget::MarkDirty(bool soon) {
    dirty_ = true;
    // A chart out of sight draws nothing; showing it draws what changed meanwhile.
    if (!isVisible()) return;
    // The chart as it redrew before looked every 33 ms.
    soon = soon || every_tick_;
    // Called for nearly every byte: what is already due soon enough stays as it is.
    if (redraw_timer_.isActive() && (timer_soon_ || !soon)) return;
    timer_soon_ = soon;
    redraw_timer_.start(soon ? kRedrawIntervalMs : kStreamIntervalMs);
}

void ChartWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Before the first paint, so that it shows the points of now.
    if (dirty_) {
        redraw_timer_.stop();
        Refresh();
    }
}

void ChartWidget::OnTimer() {
    if (!isVisible()) return;  // dirty_ stays for the showEvent
    Refresh();
}

void ChartWidget::Refresh() {
    if (!dirty_) return;
    dirty_ = false;
    if (every_tick_) {
        planner_.Redraw(CurrentView(), *this);
        ReplotWhole();
        return;
    }
    const chart::View view = CurrentView();
    const bool moved = !(view == planner_.DrawnView());
    if (!planner_.Update(view, *this)) return;
    // A layer whose buffer is stale (after a resize, say) has the plot replot whole itself.
    if (moved || whole_) {
        ReplotWhole();
    } else {
        ++graph_repaints_;
        graph_layer_->replot();
    }
}

void ChartWidget::ReplotWhole() {
    ++full_repaints_;
    whole_ = false;
    in_own_replot_ = true;
    plot_->replot(QCustomPlot::rpQueuedRefresh);
    // The replot lays the plot out first: where the legend or the labels changed, its margins
    // moved and the graphs hold points for the old width. Once more at the new one.
    const chart::View view = CurrentView();
    const chart::View& drawn = planner_.DrawnView();
    if (view.columns != drawn.columns || view.rows != drawn.rows) {
        planner_.Update(view, *this);
        plot_->replot(QCustomPlot::rpQueuedRefresh);
    }
    in_own_replot_ = false;
}

void ChartWidget::OnBeforeReplot() {
    // In the compact window's narrow chart five X labels of six digits ran into each other: as
    // many ticks as labels twice their width fit, five at most.
    const int label = QFontMetrics(plot_->xAxis->tickLabelFont()).horizontalAdvance("000000");
    const int ticks = std::clamp(plot_->axisRect()->width() / std::max(1, 2 * label), 2, 5);
    if (plot_->xAxis->ticker()->tickCount() != ticks) plot_->xAxis->ticker()->setTickCount(ticks);
    // Zoom, pan, a new size or ShowWholeChart: the plot replots itself, and the graphs must
    // hold the points of the view it is about to draw.
    if (in_own_replot_) return;
    whole_ = false;
    planner_.Update(CurrentView(), *this);
}

void ChartWidget::OnXRangeChanged() {
    if (!setting_range_) follow_ = false;
}

void ChartWidget::OnYRangeChanged() {
    if (!setting_range_) y_auto_ = false;
}

void ChartWidget::Wheel(const QPoint& at, int angle, bool values) {
    // As QCustomPlot's own wheel: 0.85 a notch, about the cursor.
    const double factor = std::pow(0.85, static_cast<double>(angle) / 120.0);
    if (values) {
        for (QCPAxis* y : {&axes_->Temperatures(), &axes_->Humidity()})
            y->scaleRange(factor, y->pixelToCoord(at.y()));
    } else {
        QCPAxis* x = plot_->xAxis;
        const double centre = x->pixelToCoord(at.x());
        x->scaleRange(factor, centre);
        // Zoomed about the newest points (the cursor at or past them): the view goes on
        // following them at this width; zoomed out past every point, it follows the whole
        // chart again.
        const auto extent = ShownExtent();
        if (extent && centre >= static_cast<double>(extent->second) &&
            x->range().upper >= static_cast<double>(extent->second)) {
            follow_ = true;
            follow_width_ =
                x->range().lower <= extent->first
                    ? 0
                    : std::max<std::int64_t>(
                          2, static_cast<std::int64_t>(std::llround(x->range().size())));
        }
    }
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void ChartWidget::UpdateLegend() {
    // The legend names what is drawn; a hidden series leaves it, in series order.
    plot_->legend->clearItems();
    for (int s = 1; s <= kSeriesCount; ++s) {
        if (SeriesActive(s)) Graph(s).addToLegend();
    }
}

void ChartWidget::ShowReadoutAt(const QPoint& at) {
    if (!plot_->axisRect()->rect().contains(at)) {
        readout_->Hide();
        return;
    }
    const auto x = static_cast<std::int64_t>(
        std::llround(std::clamp(plot_->xAxis->pixelToCoord(at.x()), -kFarthestX, kFarthestX)));
    const QLocale locale =
        decimal_ == ',' ? QLocale(QLocale::Ukrainian, QLocale::Ukraine) : QLocale::c();
    std::vector<ChartReadout::Entry> entries;
    for (int s = 1; s <= kSeriesCount; ++s) {
        if (!SeriesActive(s)) continue;
        // The value the line has there: the last point at or before X.
        const std::optional<chart::Point> p =
            x == INT64_MAX ? std::nullopt : store_.Series(s).LastBefore(x + 1);
        if (!p) continue;
        QString value = locale.toString(p->y, 'f', QLocale::FloatingPointShortest);
        value.remove(locale.groupSeparator());
        entries.push_back({SeriesTitle(s), SeriesColour(s), value});
    }
    readout_->Show(at, FromUtf8(texts::kReadoutX).arg(x), entries);
}

QString ChartWidget::ExportTitle() const {
    QString title = FromUtf8(texts::kChartTitle);
    const QString context = context_ ? context_() : QString();
    if (!context.isEmpty()) title += QStringLiteral(" — ") + context;
    const QString format = QStringLiteral("dd.MM.yyyy HH:mm:ss");
    if (first_point_ms_ != 0) {
        title += u'\n' + QDateTime::fromMSecsSinceEpoch(first_point_ms_).toString(format) +
                 QStringLiteral(" – ") +
                 QDateTime::fromMSecsSinceEpoch(last_point_ms_).toString(format);
    } else {
        title += u'\n' + QDateTime::currentDateTime().toString(format);
    }
    return title;
}

bool ChartWidget::ExportPng(const QString& path) {
    // The picture says what it shows once it has left the window; the chart keeps its title.
    const QString shown = title_->text();
    title_->setText(ExportTitle());
    PrepareFrame();
    in_own_replot_ = true;
    plot_->replot(QCustomPlot::rpImmediateRefresh);
    const bool saved = plot_->savePng(path);
    title_->setText(shown);
    plot_->replot(QCustomPlot::rpImmediateRefresh);
    in_own_replot_ = false;
    return saved;
}

bool ChartWidget::ExportCsv(const QString& path) {
    const chart::View view = planner_.DrawnView();
    std::vector<chart::CsvSeries> series;
    for (int s = 1; s <= kSeriesCount; ++s) {
        if (SeriesActive(s)) series.push_back({readings::OfSeries(s).title, &store_.Series(s)});
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    chart::WritePointsCsv(series, view.x_lo, view.x_hi, decimal_,
                          {texts::kCsvHeaderX, texts::kCsvHeaderSeries, texts::kCsvHeaderY},
                          [&file](std::string_view piece) {
                              file.write(piece.data(), static_cast<qint64>(piece.size()));
                          });
    return file.commit();
}

void ChartWidget::Export(ExportKind kind) {
    const std::optional<QString> path = choose_export_(kind);
    if (!path) return;
    const bool written = kind == ExportKind::kPng ? ExportPng(*path) : ExportCsv(*path);
    if (!written) {
        QMessageBox::critical(this, FromUtf8(texts::kApplicationTitle),
                              FromUtf8(texts::kExportFailed).arg(*path));
    }
}

void ChartWidget::AddContextEntry(const QString& text, std::function<void()> run) {
    context_entries_.emplace_back(text, std::move(run));
}

QMenu* ChartWidget::MakeContextMenu() {
    auto* menu = new QMenu(this);
    QAction* whole = menu->addAction(FromUtf8(texts::kShowWholeChart));
    connect(whole, &QAction::triggered, this, &ChartWidget::ShowWholeChart);
    menu->addSeparator();
    QAction* png = menu->addAction(FromUtf8(texts::kExportPng));
    connect(png, &QAction::triggered, this, [this] { Export(ExportKind::kPng); });
    QAction* csv = menu->addAction(FromUtf8(texts::kExportCsv));
    connect(csv, &QAction::triggered, this, [this] { Export(ExportKind::kCsv); });
    if (!context_entries_.empty()) menu->addSeparator();
    for (const auto& [text, run] : context_entries_)
        connect(menu->addAction(text), &QAction::triggered, this, run);
    return menu;
}

void ChartWidget::ShowContextMenu(const QPoint& at) {
    QMenu* menu = MakeContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(plot_->mapToGlobal(at));
}

void ChartWidget::PanTo(const QPoint& at) {
    QCPAxis* x = plot_->xAxis;
    x->moveRange(x->pixelToCoord(pan_from_.x()) - x->pixelToCoord(at.x()));
    // Values that fit what is in view follow the pan; chosen ones move with the mouse.
    if (!y_auto_) {
        for (QCPAxis* y : {&axes_->Temperatures(), &axes_->Humidity()})
            y->moveRange(y->pixelToCoord(pan_from_.y()) - y->pixelToCoord(at.y()));
    }
    pan_from_ = at;
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

bool ChartWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched != plot_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            press_at_ = mouse->pos();
            readout_->Hide();
            const bool pan =
                mouse->button() == Qt::MiddleButton ||
                (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ControlModifier));
            if (!pan) break;
            panning_ = true;
            pan_from_ = mouse->pos();
            plot_->setCursor(Qt::ClosedHandCursor);
            return true;
        }
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (panning_) {
                PanTo(mouse->pos());
                return true;
            }
            if (mouse->buttons() == Qt::NoButton) ShowReadoutAt(mouse->pos());
            break;
        }
        case QEvent::Leave:
            readout_->Hide();
            break;
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (panning_) {
                panning_ = false;
                plot_->unsetCursor();
                return true;
            }
            // A click is no rectangle: zooming into a few pixels would lose the operator.
            QCPSelectionRect* rect = plot_->selectionRect();
            if (mouse->button() == Qt::LeftButton && rect != nullptr && rect->isActive() &&
                (mouse->pos() - press_at_).manhattanLength() < QApplication::startDragDistance())
                rect->cancel();
            break;
        }
        case QEvent::Wheel: {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            if (wheel->angleDelta().y() == 0) break;
            Wheel(wheel->position().toPoint(), wheel->angleDelta().y(),
                  (wheel->modifiers() & Qt::ControlModifier) != 0);
            return true;
        }
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) break;
            ShowWholeChart();
            return true;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Home) break;
            ShowWholeChart();
            return true;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace ovistat::ui
