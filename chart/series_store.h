// The points of the chart's line series, kept so that a frame costs the same at ten thousand and
// at a hundred million points: runs instead of points, epochs instead of inserts, and a
// first/min/max/last reduction per pixel column. Standard library only; UI thread; owned by the
// chart widget (or by a test or benchmark) for the whole run.
//
// Compaction runs on a worker thread of its own, so pressing START after weeks of data does not
// stall the stream; everything else stays on the UI thread.
//
// Order: a point goes after the last point whose X is not greater. Between two resets of the
// point counter X only grows, so each such stretch (an epoch) is appended to; the series' order
// is the merge of its epochs by X, ties going to the earlier epoch.
#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "chart/run_level.h"

namespace ovistat::chart {

struct Point {
    std::int64_t x;
    double y;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Bounds {
    std::int64_t x_min;
    std::int64_t x_max;
    double y_min;
    double y_max;
};

class SeriesStore;

// The frozen levels' share of one pixel-column grid's reduction, kept by whoever draws the same
// view frame after frame. Frozen levels never change (a merge of two holds the same points), so
// while the grid stays only the level being appended to is swept again; a restart, a Clear or
// another grid drops what is kept. Holds one grid of one store; used on one thread at a time.
class FrozenColumns {
public:
    FrozenColumns();
    ~FrozenColumns();
    FrozenColumns(FrozenColumns&&) noexcept;
    FrozenColumns& operator=(FrozenColumns&&) noexcept;
    // Forgets the grid (and gives its memory back).
    void Drop();

private:
    friend class SeriesStore;
    struct Kept;
    std::unique_ptr<Kept> kept_;
};

class SeriesStore {
public:
    // Frozen epochs kept apart before the smallest two are merged: a query visits at most this
    // many levels plus the one being appended to.
    static constexpr std::size_t kMaxFrozenLevels = 3;

    SeriesStore();
    ~SeriesStore();
    SeriesStore(const SeriesStore&) = delete;
    SeriesStore& operator=(const SeriesStore&) = delete;

    // A NaN has no place on a line and is not stored. An X not above the last one added starts
    // a new epoch.
    void Add(std::int64_t x, double y) {
        if (std::isnan(y)) return;
        if (merge_ && merge_->done.load(std::memory_order_acquire)) FinishMerge();
        if (points_ != 0 && x <= last_x_) StartEpoch();
        active_->AppendPoint(x, y, epoch_);
        last_x_ = x;
        ++points_;
    }
    // Waits for a merge under way, if any.
    void Clear();
    // Waits until compaction has brought the frozen levels down to kMaxFrozenLevels; the points
    // and every query answer are the same before and after.
    void FinishCompaction();

    std::uint64_t PointCount() const { return points_; }
    std::optional<Bounds> GetBounds() const;

    // The reduction of [x_lo, x_hi] at `columns` pixel columns, appended to `out` in the series'
    // order: per column its first, lowest, highest and last point (the earliest point of the
    // lowest and of the highest value), each point once. Column c holds the X from
    // x_lo + floor(c * n / columns) up to the next column's start, n = x_hi - x_lo + 1.
    // With `keep`, the frozen levels' share comes from it when it holds this grid of this store
    // as it is, and goes into it otherwise.
    void Reduce(std::int64_t x_lo, std::int64_t x_hi, int columns, std::vector<Point>& out,
                FrozenColumns* keep = nullptr) const;
    // Columns first to last of that grid, exactly as Reduce gives them.
    void ReduceColumns(std::int64_t x_lo, std::int64_t x_hi, int columns, int first, int last,
                       std::vector<Point>& out, FrozenColumns* keep = nullptr) const;
    // The last point whose X is below x, and the first whose X is above x: where the line
    // leaves a zoomed view.
    std::optional<Point> LastBefore(std::int64_t x) const;
    std::optional<Point> FirstAfter(std::int64_t x) const;
    // Every point with X in [x_lo, x_hi], in the series' order.
    void ForEachPoint(std::int64_t x_lo, std::int64_t x_hi,
                      const std::function<void(const Point&)>& take) const;

    std::size_t LevelCount() const;
    std::uint64_t RunCount() const;
    std::size_t MemoryBytes() const;

private:
    // Two frozen levels being merged on a worker thread. They stay in frozen_, and queries go on
    // reading them (frozen levels never change), until the merged level takes their place on
    // this thread.
    struct Merge {
        const RunLevel* inputs[2];
        std::atomic<bool> done{false};
        std::future<std::unique_ptr<RunLevel>> result;  // after `done`: waited for first
    };

    void StartEpoch();
    void Compact();
    void FinishMerge();
    template <class F>
    void ForEachLevel(F&& f) const;

    std::unique_ptr<Merge> merge_;
    std::vector<std::unique_ptr<RunLevel>> frozen_;
    std::unique_ptr<RunLevel> active_;
    // Changes whenever the frozen levels' points do (a restart, Clear), and never to a value
    // another store or an earlier state had: what FrozenColumns keeps is checked against it.
    std::uint64_t frozen_generation_;
    std::uint32_t epoch_ = 0;
    std::int64_t last_x_ = 0;
    std::uint64_t points_ = 0;
};

// What SeriesStore::Reduce of [x_lo, x_hi] at `columns` columns gives for a series, made from
// the same reduction of each of its epochs on its own: runs[e] holds it for the series' e-th
// epoch (earliest first), and together they hold every point. A chart that reduces each run of
// a series anyway (it draws them as lines of their own) need not sweep the series' levels,
// which hold the same points, once more.
void MergeReductions(std::int64_t x_lo, std::int64_t x_hi, int columns,
                     std::span<const std::vector<Point>* const> runs, std::vector<Point>& out);

// The seven series of the chart, numbered 1 to 7 as Series1 to Series7.
class ChartStore {
public:
    static constexpr int kSeriesCount = 7;

    SeriesStore& Series(int number) { return series_[static_cast<std::size_t>(number - 1)]; }
    const SeriesStore& Series(int number) const {
        return series_[static_cast<std::size_t>(number - 1)];
    }
    void Clear() {
        for (SeriesStore& s : series_)
            s.Clear();
    }
    std::uint64_t PointCount() const;
    std::uint64_t RunCount() const;
    std::size_t MemoryBytes() const;

private:
    std::array<SeriesStore, kSeriesCount> series_;
};

}  // namespace ovistat::chart
