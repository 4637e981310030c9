#include "ui/chart_widget.h"

#include "ui/cp1251_text.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QThreadPool>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <latch>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/ui_texts.h"

namespace ovistat::ui {
namespace {

// Series1 to Series7: red, green, lime, blue, RGB(255, 128, 192), gray, black.
const std::array<QColor, ChartWidget::kSeriesCount> kSeriesColours = {
    QColor(255, 0, 0),     QColor(0, 128, 0),     QColor(0, 255, 0), QColor(0, 0, 255),
    QColor(255, 128, 192), QColor(128, 128, 128), QColor(0, 0, 0)};

// Far inside int64 and still exact as a double, so a view scrolled off to the far right or
// left asks the store for a range it can hold.
constexpr double kFarthestX = 4.0e18;

std::int64_t ViewX(double x) {
    return static_cast<std::int64_t>(std::clamp(x, -kFarthestX, kFarthestX));
}

}  // namespace

ChartWidget::ChartWidget(QWidget* parent) : QWidget(parent) {
    setObjectName("cht1");
    const QString title = FromUtf8(texts::kChartTitle);
    setAccessibleName(title);
    setAccessibleDescription(FromUtf8(texts::kChartHelp));
    active_.fill(true);  // until the first live byte every series is shown

    plot_ = new QCustomPlot(this);
    plot_->setAccessibleName(title);
    plot_->setAccessibleDescription(FromUtf8(texts::kChartHelp));
    plot_->setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot_);

    plot_->setBackground(Qt::white);
    plot_->xAxis->setNumberFormat("f");  // X counts points: whole numbers, no powers of ten
    plot_->xAxis->setNumberPrecision(0);
    plot_->axisRect()->setBackground(Qt::white);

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

    for (int i = 0; i < kSeriesCount; ++i) {
        QCPGraph* graph = plot_->addGraph();
        graph->setName(FromUtf8(texts::kSeriesTitles[static_cast<std::size_t>(i)]));
        graph->setPen(QPen(kSeriesColours[static_cast<std::size_t>(i)], 1));
        graph->setLineStyle(QCPGraph::lsLine);
        graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
        // The store hands over at most four points a pixel column already.
        graph->setAdaptiveSampling(false);
        graph->setAntialiased(false);
        graphs_[static_cast<std::size_t>(i)] = graph;
    }
    UpdateLegend();

    // Left drag draws a rectangle to zoom into, the wheel zooms about the cursor; panning and
    // the whole chart back are ours (eventFilter), as is the context menu.
    plot_->setInteractions(QCP::iRangeZoom);
    plot_->axisRect()->setRangeZoom(Qt::Horizontal | Qt::Vertical);
    plot_->setSelectionRectMode(QCP::srmZoom);
    plot_->setContextMenuPolicy(Qt::CustomContextMenu);
    plot_->installEventFilter(this);
    connect(plot_, &QCustomPlot::customContextMenuRequested, this, &ChartWidget::ShowContextMenu);
    connect(plot_, &QCustomPlot::beforeReplot, this, &ChartWidget::OnBeforeReplot);
    connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &ChartWidget::OnRangeChanged);
    connect(plot_->yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &ChartWidget::OnRangeChanged);

    redraw_timer_.setSingleShot(true);
    redraw_timer_.setInterval(kRedrawIntervalMs);
    connect(&redraw_timer_, &QTimer::timeout, this, &ChartWidget::OnTimer);
    ApplyWholeRange();
}

ChartWidget::~ChartWidget() {
    // The plot's signals reach this object's slots; let it go while the store still exists.
    delete plot_;
    plot_ = nullptr;
}

void ChartWidget::SetActive(int series, bool active) {
    if (series < 1 || series > kSeriesCount) return;
    bool& shown = active_[static_cast<std::size_t>(series - 1)];
    if (shown == active) return;  // the engine repeats this for every byte
    shown = active;
    Graph(series).setVisible(active);
    UpdateLegend();
    MarkDirty();
}

void ChartWidget::AddPoint(int series, std::int64_t x, double y) {
    if (series < 1 || series > kSeriesCount) return;
    store_.Series(series).Add(x, y);
    MarkDirty();
}

void ChartWidget::RemoveAllPoints(int series) {
    if (series < 1 || series > kSeriesCount) return;
    store_.Series(series).Clear();
    MarkDirty();
}

bool ChartWidget::SeriesActive(int series) const {
    return series >= 1 && series <= kSeriesCount && active_[static_cast<std::size_t>(series - 1)];
}

void ChartWidget::ShowWholeChart() {
    follow_ = true;
    dirty_ = true;
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void ChartWidget::RedrawNow() {
    dirty_ = true;
    plot_->replot(QCustomPlot::rpImmediateRefresh);
}

void ChartWidget::PrepareFrame() {
    dirty_ = true;
    OnBeforeReplot();
}

void ChartWidget::MarkDirty() {
    if (dirty_) return;
    dirty_ = true;
    if (!redraw_timer_.isActive()) redraw_timer_.start();
}

void ChartWidget::OnTimer() {
    if (dirty_) plot_->replot(QCustomPlot::rpQueuedRefresh);
}

void ChartWidget::OnBeforeReplot() {
    if (follow_ && dirty_) ApplyWholeRange();
    const QCPRange range = plot_->xAxis->range();
    const int width = std::max(1, plot_->axisRect()->width());
    if (dirty_ || range.lower != built_lo_ || range.upper != built_hi_ || width != built_width_)
        BuildGraphData();
}

void ChartWidget::OnRangeChanged() {
    if (!setting_range_) follow_ = false;
}

void ChartWidget::ApplyWholeRange() {
    std::optional<chart::Bounds> all;
    for (int s = 1; s <= kSeriesCount; ++s) {
        if (!SeriesActive(s)) continue;
        const std::optional<chart::Bounds> b = store_.Series(s).GetBounds();
        if (!b) continue;
        if (!all) {
            all = b;
            continue;
        }
        all->x_min = std::min(all->x_min, b->x_min);
        all->x_max = std::max(all->x_max, b->x_max);
        all->y_min = std::min(all->y_min, b->y_min);
        all->y_max = std::max(all->y_max, b->y_max);
    }
    QCPRange x(0, 10);
    QCPRange y(0, 10);
    if (all) {
        x = QCPRange(static_cast<double>(all->x_min), static_cast<double>(all->x_max));
        if (x.size() <= 0) x = QCPRange(x.lower - 1, x.upper + 1);
        const double margin = all->y_max > all->y_min ? (all->y_max - all->y_min) * 0.05 : 1.0;
        y = QCPRange(all->y_min - margin, all->y_max + margin);
    }
    setting_range_ = true;
    plot_->xAxis->setRange(x);
    plot_->yAxis->setRange(y);
    setting_range_ = false;
}

void ChartWidget::BuildGraphData() {
    const QCPRange range = plot_->xAxis->range();
    const int width = std::max(1, plot_->axisRect()->width());
    // Integer X inside the view; where the view lies between two of them, only the points on
    // either side, so the line still crosses it.
    const std::int64_t lo = ViewX(std::ceil(range.lower));
    const std::int64_t hi = ViewX(std::floor(range.upper));
    const auto reduce = [this, lo, hi, width](int s) {
        std::vector<chart::Point>& points = points_[static_cast<std::size_t>(s - 1)];
        const chart::SeriesStore& series = store_.Series(s);
        points.clear();
        // The points just outside the view carry the line to its edges.
        if (const auto before = series.LastBefore(lo)) points.push_back(*before);
        if (lo <= hi) series.Reduce(lo, hi, width, points);
        if (const auto after = series.FirstAfter(hi)) points.push_back(*after);
    };
    std::vector<int> shown;
    for (int s = 1; s <= kSeriesCount; ++s) {
        if (SeriesActive(s)) {
            shown.push_back(s);
        } else {
            Graph(s).data()->clear();
        }
    }
    // The series are independent and the store is only read here, so with many points they
    // are reduced side by side; the UI thread takes one and waits for the rest.
    if (shown.size() > 1 && store_.PointCount() >= kParallelPoints) {
        std::latch done(static_cast<std::ptrdiff_t>(shown.size() - 1));
        for (std::size_t i = 1; i < shown.size(); ++i) {
            const int s = shown[i];
            QThreadPool::globalInstance()->start([&reduce, &done, s] {
                reduce(s);
                done.count_down();
            });
        }
        reduce(shown[0]);
        done.wait();
    } else {
        for (const int s : shown)
            reduce(s);
    }
    QVector<QCPGraphData> data;
    for (const int s : shown) {
        const std::vector<chart::Point>& points = points_[static_cast<std::size_t>(s - 1)];
        data.resize(static_cast<qsizetype>(points.size()));
        for (std::size_t i = 0; i < points.size(); ++i)
            data[static_cast<qsizetype>(i)] =
                QCPGraphData(static_cast<double>(points[i].x), points[i].y);
        // Already in the series' order, which keeps ties across restarts in place.
        Graph(s).data()->set(data, true);
    }
    built_lo_ = range.lower;
    built_hi_ = range.upper;
    built_width_ = width;
    dirty_ = false;
}

void ChartWidget::UpdateLegend() {
    // The legend names what is drawn; a hidden series leaves it, in series order.
    plot_->legend->clearItems();
    for (int s = 1; s <= kSeriesCount; ++s) {
        if (SeriesActive(s)) Graph(s).addToLegend();
    }
}

void ChartWidget::ShowContextMenu(const QPoint& at) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* whole = menu->addAction(FromUtf8(texts::kShowWholeChart));
    connect(whole, &QAction::triggered, this, &ChartWidget::ShowWholeChart);
    menu->popup(plot_->mapToGlobal(at));
}

void ChartWidget::PanTo(const QPoint& at) {
    QCPAxis* x = plot_->xAxis;
    QCPAxis* y = plot_->yAxis;
    x->moveRange(x->pixelToCoord(pan_from_.x()) - x->pixelToCoord(at.x()));
    y->moveRange(y->pixelToCoord(pan_from_.y()) - y->pixelToCoord(at.y()));
    pan_from_ = at;
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

bool ChartWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched != plot_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            press_at_ = mouse->pos();
            const bool pan =
                mouse->button() == Qt::MiddleButton ||
                (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ControlModifier));
            if (!pan) break;
            panning_ = true;
            pan_from_ = mouse->pos();
            plot_->setCursor(Qt::ClosedHandCursor);
            return true;
        }
        case QEvent::MouseMove:
            if (!panning_) break;
            PanTo(static_cast<QMouseEvent*>(event)->pos());
            return true;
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
