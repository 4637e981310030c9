// cht1, the chart of the seven live series. Points go into the series store and only mark the
// chart dirty; a coalescing timer redraws at most about 30 times a second from the store's
// per-column reduction of the visible range, so a frame costs the same at any point count.
// Rectangle and wheel zoom, pan, and the whole chart back. UI thread; a child of the chart tab.
#pragma once

#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

#include "chart/series_store.h"
#include "link/engine_ports.h"

class QCustomPlot;
class QCPGraph;
class QCPTextElement;

namespace ovistat::ui {

class ChartWidget : public QWidget, public link::SeriesSet {
    Q_OBJECT

public:
    static constexpr int kSeriesCount = chart::ChartStore::kSeriesCount;
    static constexpr int kRedrawIntervalMs = 33;
    // LeftAxis.StartPosition: the value axis leaves this share of the chart's height free at
    // its start, which for a vertical axis is the top.
    static constexpr double kLeftAxisStart = 0.10;
    // From this many stored points a frame reduces the series on worker threads; below it
    // handing them over costs more than it saves.
    static constexpr std::uint64_t kParallelPoints = 2'000'000;

    explicit ChartWidget(QWidget* parent = nullptr);
    ~ChartWidget() override;

    // link::SeriesSet. The engine calls these for nearly every byte of the live stream; none of
    // them draws.
    void SetActive(int series, bool active) override;
    void AddPoint(int series, std::int64_t x, double y) override;
    void RemoveAllPoints(int series) override;

    bool SeriesActive(int series) const;
    // True while the view follows the data; zooming or panning ends it, ShowWholeChart brings
    // it back.
    bool FollowsData() const { return follow_; }
    void ShowWholeChart();
    // Builds the visible range's points and draws at once, as the timer would.
    void RedrawNow();
    // Builds the graphs' points for the current view without drawing (what a frame needs
    // before the plot paints or renders itself into an image).
    void PrepareFrame();

    const chart::ChartStore& Store() const { return store_; }
    QCustomPlot& Plot() { return *plot_; }
    QCPGraph& Graph(int series) { return *graphs_[static_cast<std::size_t>(series - 1)]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MarkDirty();
    void OnTimer();
    void OnBeforeReplot();
    void OnRangeChanged();
    void ApplyWholeRange();
    void BuildGraphData();
    void UpdateLegend();
    void ShowContextMenu(const QPoint& at);
    void PanTo(const QPoint& at);

    chart::ChartStore store_;
    QCustomPlot* plot_ = nullptr;
    QCPTextElement* title_ = nullptr;
    std::array<QCPGraph*, kSeriesCount> graphs_{};
    std::array<bool, kSeriesCount> active_{};
    std::array<std::vector<chart::Point>, kSeriesCount> points_;  // a frame's, kept for reuse
    QTimer redraw_timer_;

    bool dirty_ = false;  // points changed since the graphs were built
    bool follow_ = true;
    bool setting_range_ = false;  // our own range changes are not the operator's zoom
    // The view the graphs were built for; another one needs them built again.
    double built_lo_ = 0, built_hi_ = -1;
    int built_width_ = -1;

    bool panning_ = false;
    QPoint pan_from_;
    QPoint press_at_;
};

}  // namespace ovistat::ui
