// cht1, the chart of the seven live series. Points go into the series store and only note
// where they landed; a coalescing timer (five times a second while points stream) asks the frame
// planner whether the picture changed, and only then hands the graphs their points and
// repaints: the graphs' layer alone while the view stays, the whole plot when it moved. Out of
// sight (another tab, a hidden window) it draws nothing until it is shown again. The
// temperatures have the left value axis, humidity the right one. Rectangle and wheel zoom, pan,
// the whole chart back, a readout at the mouse, and a PNG or the visible points as CSV from the
// context menu. UI thread; a child of the chart tab.
#pragma once

#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "chart/frame_planner.h"
#include "chart/run_frame.h"
#include "chart/series_store.h"

class QMenu;
class QCustomPlot;
class QCPGraph;
class QCPLayer;
class QCPTextElement;

namespace ovistat::ui {

class ClimateAxes;
class ChartReadout;

class ChartWidget : public QWidget, private chart::FrameTarget {
    Q_OBJECT

public:
    static constexpr int kSeriesCount = chart::ChartStore::kSeriesCount;
    // A series shown or hidden, or the points cleared, show within this time.
    static constexpr int kRedrawIntervalMs = 33;
    // New points are looked at this often: five frames a second follow the stream closely
    // enough on a chart of days, at a fraction of the cost of thirty.
    static constexpr int kStreamIntervalMs = 200;
    // LeftAxis.StartPosition: the value axis leaves this share of the chart's height free at
    // its start, which for a vertical axis is the top.
    static constexpr double kLeftAxisStart = 0.10;
    // From this many stored points a frame reduces the series on worker threads; below it
    // handing them over costs more than it saves.
    static constexpr std::uint64_t kParallelPoints = 2'000'000;

    enum class ExportKind { kPng, kCsv };
    // Asks for the name to export to; nothing when the operator cancels.
    using ExportChooser = std::function<std::optional<QString>(ExportKind)>;

    explicit ChartWidget(QWidget* parent = nullptr);
    ~ChartWidget() override;

    // The series 1 to 7 (Series1 to Series7), as the engine's live points reach the window:
    // nearly one point for every byte of the stream, so none of these draws. A point goes after
    // the last one whose X is not greater.
    void SetActive(int series, bool active);
    void AddPoint(int series, std::int64_t x, double y);
    void RemoveAllPoints(int series);

    bool SeriesActive(int series) const;
    // True while the view follows the data: all of it, or (after the wheel zoomed in at the
    // newest points) the newest stretch of that width. Other zooming and panning end it;
    // ShowWholeChart brings back the whole.
    bool FollowsData() const { return follow_; }
    // The width of X the view follows the newest points with; 0 while it shows all of them.
    std::int64_t FollowWidth() const { return follow_width_; }
    // True while the value axes fit the shown series' values in the visible X range; zooming
    // or dragging a value axis ends it, ShowWholeChart brings it back.
    bool FitsValues() const { return y_auto_; }
    void ShowWholeChart();
    // Builds the visible range's points and draws at once, as the timer would.
    void RedrawNow();
    // Builds the graphs' points for the current view without drawing (what a frame needs
    // before the plot paints or renders itself into an image).
    void PrepareFrame();
    // How the chart redrew before the frame planner: the view ends at the last point, and every
    // timer tick with new points rebuilds and repaints the whole plot. For benchmarks that
    // compare the two.
    void SetRedrawEveryTick(bool every_tick);

    // The decimal sign of exported numbers and the readout (the operator's locale's at start).
    void SetDecimalSeparator(char separator) { decimal_ = separator; }
    void SetExportChooser(ExportChooser chooser) { choose_export_ = std::move(chooser); }
    // Names the incubator for a saved picture ("ovistat, /dev/ttyUSB0, «incubator-7»").
    void SetExportContext(std::function<QString()> context) { context_ = std::move(context); }
    // The title a saved picture carries: the chart's, the incubator, and when its points came.
    QString ExportTitle() const;
    // Writes the chart as shown (under ExportTitle), or the points of the visible range; false
    // when the file could not be written.
    bool ExportPng(const QString& path);
    bool ExportCsv(const QString& path);
    // The readout for the plot's position `at`, as moving the mouse there shows it.
    void ShowReadoutAt(const QPoint& at);

    // Another entry of the context menu, below the chart's own.
    void AddContextEntry(const QString& text, std::function<void()> run);
    // The menu a right click shows; the caller owns it.
    QMenu* MakeContextMenu();

    const chart::ChartStore& Store() const { return store_; }
    QCustomPlot& Plot() { return *plot_; }
    QCPGraph& Graph(int series) { return *graphs_[static_cast<std::size_t>(series - 1)]; }
    // The lines of a series, one per run (the points between a START and the next restart of
    // X): the first is Graph(series); a run has its own line, so runs are never joined.
    std::vector<QCPGraph*> RunGraphs(int series) const;
    std::size_t RunCount(int series) const {
        return runs_[static_cast<std::size_t>(series - 1)].stores.size();
    }
    // One run's points alone, as its line is drawn from them.
    const chart::SeriesStore& RunStore(int series, std::size_t run) const {
        return *runs_[static_cast<std::size_t>(series - 1)].stores[run];
    }
    const ClimateAxes& Axes() const { return *axes_; }
    const ChartReadout& Readout() const { return *readout_; }
    // Repaints so far: the whole plot, and the graphs' layer alone.
    int FullRepaints() const { return full_repaints_; }
    int GraphRepaints() const { return graph_repaints_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Draw(const chart::View& view, const chart::FramePoints& points) override;
    // Runs job(0) to job(count - 1), on worker threads too when the chart holds many points.
    void RunAll(int count, const std::function<void(int)>& job);
    chart::View CurrentView() const;
    // `soon`: within kRedrawIntervalMs, else within kStreamIntervalMs.
    void MarkDirty(bool soon);
    void OnTimer();
    // What the timer does once the chart is in sight.
    void Refresh();
    void OnBeforeReplot();
    void OnXRangeChanged();
    void OnYRangeChanged();
    // The view's value ranges from the points of the shown series between its X edges.
    void FitValues(chart::View& view) const;
    // The newest X of the shown series, and the oldest; nothing without points.
    std::optional<std::pair<std::int64_t, std::int64_t>> ShownExtent() const;
    void Wheel(const QPoint& at, int angle, bool values);
    void ReplotWhole();
    void UpdateLegend();
    void ShowContextMenu(const QPoint& at);
    void Export(ExportKind kind);
    void PanTo(const QPoint& at);

    chart::ChartStore store_;
    chart::FramePlanner planner_;
    QCustomPlot* plot_ = nullptr;
    QCPTextElement* title_ = nullptr;
    QCPLayer* graph_layer_ = nullptr;
    std::unique_ptr<ClimateAxes> axes_;
    ChartReadout* readout_ = nullptr;
    std::array<QCPGraph*, kSeriesCount> graphs_{};
    // Each series' runs kept apart for drawing (the store keeps them merged, in the series'
    // order, for everything else), and the lines of runs after the first.
    struct Runs {
        std::vector<std::unique_ptr<chart::SeriesStore>> stores;
        std::vector<chart::RunFrame> frames;  // one a store: its points of the drawn view
        std::int64_t last_x = 0;
    };
    std::array<Runs, kSeriesCount> runs_;
    std::array<std::vector<QCPGraph*>, kSeriesCount> run_graphs_;
    QCPGraph& RunGraph(int series, std::size_t run);
    void FillGraph(QCPGraph& graph, const std::vector<chart::Point>& points);
    std::array<bool, kSeriesCount> active_{};
    QTimer redraw_timer_;

    bool follow_ = true;
    std::int64_t follow_width_ = 0;
    bool y_auto_ = true;
    bool every_tick_ = false;
    bool dirty_ = false;          // points or settings changed since the last timer tick
    bool timer_soon_ = false;     // the timer runs for kRedrawIntervalMs
    bool whole_ = true;           // the next repaint must be the whole plot's
    bool in_own_replot_ = false;  // the graphs already hold this replot's points
    bool setting_range_ = false;  // our own range changes are not the operator's zoom
    char decimal_ = '.';
    ExportChooser choose_export_;
    std::function<QString()> context_;
    // When the first point since the chart was empty came, and the newest (UTC ms; 0: none).
    qint64 first_point_ms_ = 0;
    qint64 last_point_ms_ = 0;
    int full_repaints_ = 0;
    int graph_repaints_ = 0;

    bool panning_ = false;
    QPoint pan_from_;
    QPoint press_at_;

    std::vector<std::pair<QString, std::function<void()>>> context_entries_;
};

}  // namespace ovistat::ui
