// When the live chart has to be drawn again, and with which points: the per-column picture of
// every shown series is kept, the columns that new points reach are reduced again, and a frame
// is handed over only when the picture changed or the view moved. Also the view that follows
// the data, on a grid that stays put while the data grows into it. Standard library only; UI
// thread; owned by the chart widget (or a test) for the whole run, over the widget's store.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "chart/series_store.h"

namespace ovistat::chart {

// One value axis: its range, and which series it carries.
struct ValueRange {
    double lo = 0;
    double hi = 10;
    friend bool operator==(const ValueRange&, const ValueRange&) = default;
};

// What a frame shows: X from x_lo to x_hi (integers inside the axis range), `columns` pixel
// columns wide and `rows` rows high, and the range of each value axis.
struct View {
    static constexpr int kAxes = 2;
    std::int64_t x_lo = 0;
    std::int64_t x_hi = -1;
    int columns = 1;
    int rows = 1;
    std::array<ValueRange, kAxes> y{};
    friend bool operator==(const View&, const View&) = default;
};

// The points a frame draws: per series (index 0 for Series1) the store's reduction of the view
// with the points just outside it, in the series' order; empty for a hidden series.
using FramePoints = std::array<std::vector<Point>, ChartStore::kSeriesCount>;

class FrameTarget {
public:
    virtual ~FrameTarget() = default;
    virtual void Draw(const View& view, const FramePoints& points) = 0;
};

class FramePlanner {
public:
    static constexpr int kSeriesCount = ChartStore::kSeriesCount;
    // Each step of the following view's X per column is at least this much above the last, so
    // the data fills at least 1 / kGridGrowth of the width and the grid is laid anew rarely.
    static constexpr double kGridGrowth = 1.25;

    // Runs job(0) to job(count - 1), in any order and on any threads, and returns when all
    // are done: the series are reduced side by side with it when a frame is built whole.
    using RunAll = std::function<void(int count, const std::function<void(int)>& job)>;

    explicit FramePlanner(const ChartStore& store, RunAll run_all = {});

    // For a series drawn as several runs, each run's reduction of a view's grid, earliest run
    // first (a run: the points of one of the series' epochs): fills `runs` and returns true, or
    // returns false where the series is one run. A frame built whole then merges these
    // (MergeReductions) instead of sweeping the series' levels, which hold the same points:
    // with restarts that sweep was half of a new view's work. Called for several series at
    // once from the threads of RunAll, each series from one.
    using RunReductions = std::function<bool(int series, const View& view,
                                             std::vector<const std::vector<Point>*>& runs)>;
    void SetRunReductions(RunReductions reductions) { run_reductions_ = std::move(reductions); }

    // Off: the following view ends exactly at the last point, and its grid moves with every
    // point (how the chart followed the data before; kept for comparison).
    void SetSteadyGrid(bool steady) { steady_grid_ = steady; }

    // Which value axis (0 or 1) carries a series.
    void SetAxis(int series, int axis);
    int AxisOf(int series) const { return axis_[static_cast<std::size_t>(series - 1)]; }
    void SetShown(int series, bool shown);
    bool Shown(int series) const { return shown_[static_cast<std::size_t>(series - 1)]; }

    // A point was added at x: the columns holding x are reduced again at the next Update.
    void Added(std::int64_t x) {
        touched_lo_ = std::min(touched_lo_, x);
        touched_hi_ = std::max(touched_hi_, x);
    }
    // Points were removed, or anything else the picture cannot follow column by column.
    void Invalidate() { invalid_ = true; }

    // The view that shows every shown point: the X grid starts at the lowest X and keeps its
    // X per column until the data outgrows it; each axis's range holds its shown series with
    // a margin and stays while they keep inside it.
    View FollowingView(int columns, int rows) const;

    // Hands `target` a frame when the view differs from the last one drawn, or when the columns
    // that points reached since then now look different; returns whether it did.
    bool Update(const View& view, FrameTarget& target);
    // Hands a frame over whatever changed.
    void Redraw(const View& view, FrameTarget& target);

    const View& DrawnView() const { return drawn_view_; }
    const FramePoints& DrawnPoints() const { return points_; }

private:
    // A column of one series as drawn: rows of its first, lowest, highest and last point.
    struct ColumnLook {
        std::array<int, 4> rows{};
        bool any = false;
        friend bool operator==(const ColumnLook&, const ColumnLook&) = default;
    };
    // What was drawn of one series: the points, where each column's begin, and their look.
    struct SeriesFrame {
        std::vector<std::size_t> column_begin;  // columns + 1 offsets into the points
        std::vector<ColumnLook> looks;
        std::optional<Point> before, after;  // the points just outside the view
    };

    void Build(const View& view);
    void BuildSeries(int series, const View& view);
    // Columns [first, last] of `series` reduced again, with their looks; false when the series
    // looks as drawn.
    bool Changed(int series, const View& view, int first, int last, std::vector<Point>& reduced,
                 std::vector<std::size_t>& begins, std::vector<ColumnLook>& looks) const;
    void Splice(int series, int first, int last, const std::vector<Point>& reduced,
                const std::vector<std::size_t>& begins, const std::vector<ColumnLook>& looks);
    // The looks of columns [first, last] from their points, begins[c - first] the offset of
    // column c's first point in `points` (and one more, the end).
    void Looks(const View& view, int series, const std::vector<Point>& points, int first, int last,
               std::vector<std::size_t>& begins, std::vector<ColumnLook>& looks) const;
    int Row(const View& view, int series, double y) const;
    void ResetTouched() {
        touched_lo_ = std::numeric_limits<std::int64_t>::max();
        touched_hi_ = std::numeric_limits<std::int64_t>::min();
    }

    const ChartStore& store_;
    std::array<int, kSeriesCount> axis_{};
    std::array<bool, kSeriesCount> shown_{};
    bool invalid_ = true;
    std::int64_t touched_lo_ = std::numeric_limits<std::int64_t>::max();
    std::int64_t touched_hi_ = std::numeric_limits<std::int64_t>::min();
    bool steady_grid_ = true;
    RunAll run_all_;
    RunReductions run_reductions_;

    View drawn_view_;
    FramePoints points_;
    std::array<SeriesFrame, kSeriesCount> frames_;
    // Per series, the frozen levels' reduction of the drawn grid: a frame after restarts then
    // sweeps only the level being appended to, as a continuous one does.
    mutable std::array<FrozenColumns, kSeriesCount> kept_;
};

// The pixel-column grid over [x_lo, x_hi]: column c starts at x_lo + floor(c * n / columns),
// n = x_hi - x_lo + 1, as the store's reduction lays it.
int ColumnOf(const View& view, std::int64_t x);
std::int64_t ColumnStart(const View& view, int column);

}  // namespace ovistat::chart
