#include "chart/series_store.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>

namespace ovistat::chart {
namespace {

__extension__ using Wide = __int128;

// A point's place in the series' order.
struct Candidate {
    std::int64_t x;
    std::uint32_t epoch;
    double y;
};

bool Before(const Candidate& a, const Candidate& b) {
    return a.x != b.x ? a.x < b.x : a.epoch < b.epoch;
}

// The four points of one pixel column, gathered over all levels; the comparisons are total
// orders, so the levels may come in any order.
struct Column {
    bool any = false;
    Candidate first, last, low, high;

    void Take(const Candidate& first_in, const Candidate& last_in) {
        if (!any) {
            any = true;
            first = low = high = first_in;
            last = last_in;
            return;
        }
        if (Before(first_in, first)) first = first_in;
        if (Before(last, last_in)) last = last_in;
        TakeLow(first_in);
        TakeHigh(first_in);
    }
    // Only after Take: a column's extremes never come without its first and last point.
    void TakeLow(const Candidate& c) {
        if (c.y < low.y || (c.y == low.y && Before(c, low))) low = c;
    }
    void TakeHigh(const Candidate& c) {
        if (c.y > high.y || (c.y == high.y && Before(c, high))) high = c;
    }
    // Its points in the series' order, each once.
    void Emit(std::vector<Point>& out) const {
        if (!any) return;
        std::array<Candidate, 4> picks{first, low, high, last};
        std::sort(picks.begin(), picks.end(), Before);
        for (std::size_t i = 0; i < picks.size(); ++i) {
            if (i > 0 && picks[i].x == picks[i - 1].x && picks[i].epoch == picks[i - 1].epoch)
                continue;
            out.push_back({picks[i].x, picks[i].y});
        }
    }
};

// Pixel columns over [x_lo, x_hi]; column c starts at x_lo + floor(c * span / count).
class ColumnGrid {
public:
    ColumnGrid(std::int64_t x_lo, std::int64_t x_hi, int count)
        : x_lo_(x_lo), span_(Wide{x_hi} - x_lo + 1), count_(count) {}
    Wide Start(int c) const { return Wide{x_lo_} + Wide{c} * span_ / count_; }
    // The column holding x (count or more when x lies beyond the grid).
    int Of(std::int64_t x) const {
        const Wide c = ((Wide{x} - x_lo_ + 1) * count_ - 1) / span_;
        return c > count_ ? count_ : static_cast<int>(c);
    }
    int Count() const { return count_; }

private:
    std::int64_t x_lo_;
    Wide span_;
    int count_;
};

// The first block at or after `from` that `reached` accepts, `reached` being false up to some
// block and true from there on. Galloping first: the answer usually lies close to `from`.
template <typename Reached>
std::size_t FirstFrom(const RunLevel& level, std::size_t from, Reached reached) {
    const std::size_t n = level.BlockCount();
    if (from >= n || reached(from)) return from;
    std::size_t lo = from;  // !reached(lo)
    std::size_t step = 1;
    std::size_t hi = from + 1;
    while (hi < n && !reached(hi)) {
        lo = hi;
        step *= 2;
        hi = lo + step;
    }
    hi = std::min(hi, n);
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        (reached(mid) ? hi : lo) = mid;
    }
    return hi;
}

// The first block at or after `from` whose highest X reaches x.
std::size_t FirstReaching(const RunLevel& level, std::size_t from, std::int64_t x) {
    return FirstFrom(level, from, [&](std::size_t b) { return level.BlockHi(b) >= x; });
}

// The first block at or after `from` whose lowest X lies above x.
std::size_t FirstAbove(const RunLevel& level, std::size_t from, std::int64_t x) {
    return FirstFrom(level, from, [&](std::size_t b) { return level.BlockLo(b) > x; });
}

// FirstAbove, starting from a guess at or after `from`: neighbouring columns span about as
// many blocks, so the answer is usually a probe or two away from the guess.
std::size_t FirstAboveNear(const RunLevel& level, std::size_t from, std::size_t guess,
                           std::int64_t x) {
    const std::size_t n = level.BlockCount();
    guess = std::clamp(guess, from, n - 1);
    if (level.BlockLo(guess) <= x) return FirstAbove(level, guess, x);
    // BlockLo(guess) > x: step back until a block at or below x, or `from`.
    std::size_t hi = guess;
    std::size_t step = 1;
    while (hi > from) {
        const std::size_t probe = hi - std::min(step, hi - from);
        if (level.BlockLo(probe) <= x) return FirstAbove(level, probe, x);
        hi = probe;
        step *= 2;
    }
    return from;
}

// The last two decoded blocks: a column's last block is usually the next column's first.
class DecodeCache {
public:
    explicit DecodeCache(const RunLevel& level) : level_(level) {}
    const std::vector<Run>& Get(std::size_t block) {
        for (int i = 0; i < 2; ++i) {
            Slot& slot = slots_[static_cast<std::size_t>(i)];
            if (slot.runs != nullptr && slot.block == block) {
                victim_ = i ^ 1;
                return *slot.runs;
            }
        }
        Slot& slot = slots_[static_cast<std::size_t>(victim_)];
        victim_ ^= 1;
        slot.block = block;
        slot.runs = &level_.Decode(block, slot.scratch);
        return *slot.runs;
    }

private:
    struct Slot {
        std::size_t block = 0;
        const std::vector<Run>* runs = nullptr;
        std::vector<Run> scratch;
    };
    const RunLevel& level_;
    std::array<Slot, 2> slots_;
    int victim_ = 0;
};

// Runs of several epochs may overlap; those that can reach the column all start at or below hi.
void ScanOverlapping(const std::vector<Run>& runs, std::int64_t lo, std::int64_t hi,
                     Column& column) {
    for (const Run& run : runs) {
        if (run.x0 > hi) break;
        const std::int64_t from = std::max(run.x0, lo);
        const std::int64_t to = std::min(run.end(), hi);
        if (from > to) continue;
        column.Take({from, run.epoch, run.y}, {to, run.epoch, run.y});
    }
}

// Runs of one epoch are disjoint and ascending: those in the column are one stretch.
void ScanDisjoint(const std::vector<Run>& runs, std::int64_t lo, std::int64_t hi, Column& column) {
    const auto begin =
        std::partition_point(runs.begin(), runs.end(), [lo](const Run& r) { return r.end() < lo; });
    const auto end =
        std::partition_point(begin, runs.end(), [hi](const Run& r) { return r.x0 <= hi; });
    if (begin == end) return;
    const std::size_t first = static_cast<std::size_t>(begin - runs.begin());
    const std::size_t count = static_cast<std::size_t>(end - begin);
    FirstExtremes<double, std::size_t> extremes(runs[first].y, first);
    for (std::size_t i = first + 1; i < first + count; ++i)
        extremes.See(runs[i].y, i);
    const Run& last = *(end - 1);
    const Run& low = runs[extremes.low_at];
    const Run& high = runs[extremes.high_at];
    column.Take({std::max(begin->x0, lo), begin->epoch, begin->y},
                {std::min(last.end(), hi), last.epoch, last.y});
    column.TakeLow({std::max(low.x0, lo), low.epoch, low.y});
    column.TakeHigh({std::max(high.x0, lo), high.epoch, high.y});
}

// Columns first to last of the grid; columns[0] is the first's.
void SweepLevel(const RunLevel& level, const ColumnGrid& grid, int first, int last,
                std::vector<Column>& columns) {
    const std::size_t n = level.BlockCount();
    const auto scan = level.MinEpoch() == level.MaxEpoch() ? ScanDisjoint : ScanOverlapping;
    DecodeCache cache(level);
    StretchCursor cursor;
    std::size_t a = 0;
    std::size_t span = 0;  // blocks the previous column reached over
    for (int c = first; c <= last;) {
        const Wide lo_wide = grid.Start(c);
        const Wide hi_wide = grid.Start(c + 1) - 1;
        if (lo_wide > hi_wide) {
            ++c;
            continue;
        }
        const auto lo = static_cast<std::int64_t>(lo_wide);
        const auto hi = static_cast<std::int64_t>(hi_wide);
        a = FirstReaching(level, a, lo);
        if (a == n) return;
        const std::int64_t block_lo = level.BlockLo(a);
        if (block_lo > hi) {
            c = std::max(c + 1, grid.Of(block_lo));
            continue;
        }
        const std::size_t b = FirstAboveNear(level, a, a + span + 1, hi) - 1;
        span = b - a;
        level.PrefetchBlock(b + span);
        level.PrefetchHeader(b + 2 * span);
        Column& column = columns[static_cast<std::size_t>(c - first)];
        const auto scan_block = [&](std::size_t block) {
            BlockStretch part;
            if (!level.Stretch(block, lo, hi, part, cursor)) {
                scan(cache.Get(block), lo, hi, column);
            } else if (part.any) {
                column.Take({part.first_x, part.epoch, part.first_y},
                            {part.last_x, part.epoch, part.last_y});
                column.TakeLow({part.low_x, part.epoch, part.low_y});
                column.TakeHigh({part.high_x, part.epoch, part.high_y});
            }
        };
        scan_block(a);
        if (b > a) {
            // Blocks a and b both reach into the column (a's highest X lies below b's lowest),
            // so its first and last points come from them; the blocks between add extremes.
            scan_block(b);
            if (b > a + 1) {
                const Extremes e = level.Aggregate(a + 1, b - 1);
                column.TakeLow({e.min_x, e.min_epoch, e.min_y});
                column.TakeHigh({e.max_x, e.max_epoch, e.max_y});
            }
        }
        a = b;  // the next column starts in this column's last block or after it
        ++c;
    }
}

// Generations are unique in the process, so a FrozenColumns never mistakes another store, or
// this one before a Clear, for the one it kept.
std::uint64_t NextGeneration() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

std::mutex& MergeGate() {
    static std::mutex gate;
    return gate;
}

}  // namespace

struct FrozenColumns::Kept {
    std::uint64_t generation = 0;
    std::int64_t x_lo = 0;
    std::int64_t x_hi = -1;
    int count = 0;
    std::vector<Column> columns;
};

FrozenColumns::FrozenColumns() = default;
FrozenColumns::~FrozenColumns() = default;
FrozenColumns::FrozenColumns(FrozenColumns&&) noexcept = default;
FrozenColumns& FrozenColumns::operator=(FrozenColumns&&) noexcept = default;

void FrozenColumns::Drop() {
    kept_.reset();
}

SeriesStore::SeriesStore()
    : active_(std::make_unique<RunLevel>()), frozen_generation_(NextGeneration()) {}
SeriesStore::~SeriesStore() {
    // The worker reads levels in frozen_, which the members' own order would free before merge_
    // waits for it: wait first.
    merge_.reset();
}

template <class F>
void SeriesStore::ForEachLevel(F&& f) const {
    for (const auto& level : frozen_)
        f(*level);
    if (!active_->Empty()) f(*active_);
}

void SeriesStore::Clear() {
    merge_.reset();  // waits: the worker reads levels about to go
    frozen_.clear();
    active_ = std::make_unique<RunLevel>();
    epoch_ = 0;
    last_x_ = 0;
    points_ = 0;
    frozen_generation_ = NextGeneration();
}

void SeriesStore::StartEpoch() {
    active_->Seal();
    frozen_.push_back(std::move(active_));
    active_ = std::make_unique<RunLevel>();
    ++epoch_;
    frozen_generation_ = NextGeneration();
    Compact();
}

void SeriesStore::Compact() {
    // Size-tiered, as a log-structured store does it: merging the two smallest keeps the work
    // per point logarithmic and a big old level is rewritten only once others have caught up.
    // One merge at a time; levels frozen meanwhile wait for the next.
    if (merge_ || frozen_.size() <= kMaxFrozenLevels) return;
    std::vector<std::size_t> order(frozen_.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::partial_sort(order.begin(), order.begin() + 2, order.end(),
                      [&](std::size_t l, std::size_t r) {
                          return frozen_[l]->RunCount() < frozen_[r]->RunCount();
                      });
    merge_ = std::make_unique<Merge>();
    Merge* merge = merge_.get();
    merge->inputs[0] = frozen_[order[0]].get();
    merge->inputs[1] = frozen_[order[1]].get();
    merge->result = std::async(std::launch::async, [merge] {
        // Whatever the outcome, `done` is the last this task touches of *merge.
        std::unique_ptr<RunLevel> merged;
        try {
            // One merge at a time in the whole program: the seven series freeze together at
            // START, and seven merged copies at once would double the memory for a moment.
            const std::lock_guard<std::mutex> one_at_a_time(MergeGate());
            merged = MergeLevels(merge->inputs);
        } catch (...) {
            merge->done.store(true, std::memory_order_release);
            throw;
        }
        merge->done.store(true, std::memory_order_release);
        return merged;
    });
}

void SeriesStore::FinishMerge() {
    // Out of merge_ first: should the merge have failed, the levels stay as they are and the
    // next restart tries again.
    std::future<std::unique_ptr<RunLevel>> result = std::move(merge_->result);
    const RunLevel* first = merge_->inputs[0];
    const RunLevel* second = merge_->inputs[1];
    merge_.reset();
    std::unique_ptr<RunLevel> merged = result.get();
    std::size_t keep = frozen_.size();
    for (std::size_t i = 0; i < frozen_.size(); ++i) {
        if (frozen_[i].get() == first || frozen_[i].get() == second) {
            keep = i;
            break;
        }
    }
    frozen_[keep] = std::move(merged);
    for (std::size_t i = keep + 1; i < frozen_.size(); ++i) {
        if (frozen_[i].get() == first || frozen_[i].get() == second) {
            frozen_.erase(frozen_.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    Compact();
}

void SeriesStore::FinishCompaction() {
    while (merge_) {
        merge_->result.wait();
        FinishMerge();
    }
}

std::optional<Bounds> SeriesStore::GetBounds() const {
    std::optional<Bounds> bounds;
    ForEachLevel([&](const RunLevel& level) {
        const Bounds b{level.MinX(), level.MaxX(), level.MinY(), level.MaxY()};
        if (!bounds) {
            bounds = b;
            return;
        }
        bounds->x_min = std::min(bounds->x_min, b.x_min);
        bounds->x_max = std::max(bounds->x_max, b.x_max);
        bounds->y_min = std::min(bounds->y_min, b.y_min);
        bounds->y_max = std::max(bounds->y_max, b.y_max);
    });
    return bounds;
}

void SeriesStore::Reduce(std::int64_t x_lo, std::int64_t x_hi, int columns, std::vector<Point>& out,
                         FrozenColumns* keep) const {
    ReduceColumns(x_lo, x_hi, columns, 0, columns - 1, out, keep);
}

void SeriesStore::ReduceColumns(std::int64_t x_lo, std::int64_t x_hi, int columns, int first,
                                int last, std::vector<Point>& out, FrozenColumns* keep) const {
    first = std::max(first, 0);
    last = std::min(last, columns - 1);
    if (columns <= 0 || x_lo > x_hi || first > last || points_ == 0) return;
    const ColumnGrid grid(x_lo, x_hi, columns);
    std::vector<Column> reduced;
    if (keep != nullptr && !frozen_.empty()) {
        FrozenColumns::Kept* kept = keep->kept_.get();
        if (kept == nullptr || kept->generation != frozen_generation_ || kept->x_lo != x_lo ||
            kept->x_hi != x_hi || kept->count != columns) {
            // The whole grid at once: the frame that follows asks for the other columns.
            if (kept == nullptr) {
                keep->kept_ = std::make_unique<FrozenColumns::Kept>();
                kept = keep->kept_.get();
            }
            kept->generation = frozen_generation_;
            kept->x_lo = x_lo;
            kept->x_hi = x_hi;
            kept->count = columns;
            kept->columns.assign(static_cast<std::size_t>(columns), Column{});
            for (const auto& level : frozen_)
                SweepLevel(*level, grid, 0, columns - 1, kept->columns);
        }
        reduced.assign(kept->columns.begin() + first, kept->columns.begin() + last + 1);
    } else {
        reduced.assign(static_cast<std::size_t>(last - first + 1), Column{});
        for (const auto& level : frozen_)
            SweepLevel(*level, grid, first, last, reduced);
    }
    if (!active_->Empty()) SweepLevel(*active_, grid, first, last, reduced);

    for (const Column& column : reduced)
        column.Emit(out);
}

void MergeReductions(std::int64_t x_lo, std::int64_t x_hi, int columns,
                     std::span<const std::vector<Point>* const> runs, std::vector<Point>& out) {
    if (columns <= 0 || x_lo > x_hi) return;
    const ColumnGrid grid(x_lo, x_hi, columns);
    std::vector<std::size_t> at(runs.size(), 0);
    for (int c = 0; c < columns; ++c) {
        const Wide next = grid.Start(c + 1);
        Column column;
        for (std::size_t e = 0; e < runs.size(); ++e) {
            // An epoch's reduction holds its column's first, lowest, highest and last point, so
            // the earliest of the lowest among them is the epoch's lowest, and so on: what the
            // series' column takes from that epoch.
            const std::vector<Point>& points = *runs[e];
            std::size_t end = at[e];
            while (end < points.size() && points[end].x < next)
                ++end;
            if (end == at[e]) continue;
            const auto epoch = static_cast<std::uint32_t>(e);
            const auto candidate = [&](std::size_t i) {
                return Candidate{points[i].x, epoch, points[i].y};
            };
            column.Take(candidate(at[e]), candidate(end - 1));
            for (std::size_t i = at[e] + 1; i < end; ++i) {
                column.TakeLow(candidate(i));
                column.TakeHigh(candidate(i));
            }
            at[e] = end;
        }
        column.Emit(out);
    }
}

std::optional<Point> SeriesStore::LastBefore(std::int64_t x) const {
    std::optional<Candidate> best;
    std::vector<Run> scratch;
    if (x == INT64_MIN) return std::nullopt;
    ForEachLevel([&](const RunLevel& level) {
        const std::size_t after = FirstAbove(level, 0, x - 1);
        if (after == 0) return;
        for (const Run& run : level.Decode(after - 1, scratch)) {
            if (run.x0 >= x) continue;
            const Candidate c{std::min(run.end(), x - 1), run.epoch, run.y};
            if (!best || Before(*best, c)) best = c;
        }
    });
    if (!best) return std::nullopt;
    return Point{best->x, best->y};
}

std::optional<Point> SeriesStore::FirstAfter(std::int64_t x) const {
    std::optional<Candidate> best;
    std::vector<Run> scratch;
    if (x == INT64_MAX) return std::nullopt;
    ForEachLevel([&](const RunLevel& level) {
        const std::size_t at = FirstReaching(level, 0, x + 1);
        if (at == level.BlockCount()) return;
        for (const Run& run : level.Decode(at, scratch)) {
            if (run.end() <= x) continue;
            const Candidate c{std::max(run.x0, x + 1), run.epoch, run.y};
            if (!best || Before(c, *best)) best = c;
        }
    });
    if (!best) return std::nullopt;
    return Point{best->x, best->y};
}

void SeriesStore::ForEachPoint(std::int64_t x_lo, std::int64_t x_hi,
                               const std::function<void(const Point&)>& take) const {
    if (x_lo > x_hi) return;
    // Each level gives its runs in (x0, epoch) order; runs of several epochs that cover the
    // same X take turns point by point, so the runs under way wait in a heap by (x, epoch).
    struct Cursor {
        const RunLevel* level;
        std::size_t block;
        std::size_t run = 0;
        std::vector<Run> scratch;
        const std::vector<Run>* runs = nullptr;
    };
    std::vector<Cursor> cursors;
    ForEachLevel([&](const RunLevel& level) {
        const std::size_t at = FirstReaching(level, 0, x_lo);
        if (at < level.BlockCount()) cursors.push_back({&level, at, 0, {}, nullptr});
    });
    for (Cursor& c : cursors)
        c.runs = &c.level->Decode(c.block, c.scratch);
    // The cursor's next run that reaches x_lo, or nothing once it is past x_hi.
    const auto peek = [&](Cursor& c) -> const Run* {
        while (c.runs != nullptr) {
            if (c.run == c.runs->size()) {
                c.run = 0;
                c.runs = ++c.block < c.level->BlockCount() ? &c.level->Decode(c.block, c.scratch)
                                                           : nullptr;
                continue;
            }
            const Run& run = (*c.runs)[c.run];
            if (run.x0 > x_hi) {
                c.runs = nullptr;
                return nullptr;
            }
            if (run.end() >= x_lo) return &run;
            ++c.run;
        }
        return nullptr;
    };
    struct Under {
        Candidate at;
        std::int64_t last;
    };
    const auto later = [](const Under& a, const Under& b) { return Before(b.at, a.at); };
    std::vector<Under> heap;
    for (;;) {
        Cursor* next = nullptr;
        const Run* next_run = nullptr;
        for (Cursor& c : cursors) {
            const Run* r = peek(c);
            if (r != nullptr &&
                (next_run == nullptr ||
                 Before({r->x0, r->epoch, r->y}, {next_run->x0, next_run->epoch, next_run->y}))) {
                next = &c;
                next_run = r;
            }
        }
        if (next_run != nullptr) {
            const Candidate start{std::max(next_run->x0, x_lo), next_run->epoch, next_run->y};
            // Runs that begin before x_lo all start at x_lo once cut, whatever their x0: every
            // one of them waits in the heap before the first point goes out.
            if (heap.empty() || next_run->x0 <= x_lo || !Before(heap.front().at, start)) {
                heap.push_back({start, std::min(next_run->end(), x_hi)});
                std::push_heap(heap.begin(), heap.end(), later);
                ++next->run;
                continue;
            }
        }
        if (heap.empty()) return;
        std::pop_heap(heap.begin(), heap.end(), later);
        Under& u = heap.back();
        take(Point{u.at.x, u.at.y});
        if (u.at.x < u.last) {
            ++u.at.x;
            std::push_heap(heap.begin(), heap.end(), later);
        } else {
            heap.pop_back();
        }
    }
}

std::size_t SeriesStore::LevelCount() const {
    return frozen_.size() + (active_->Empty() ? 0 : 1);
}

std::uint64_t SeriesStore::RunCount() const {
    std::uint64_t runs = 0;
    ForEachLevel([&](const RunLevel& level) { runs += level.RunCount(); });
    return runs;
}

std::size_t SeriesStore::MemoryBytes() const {
    std::size_t bytes = sizeof(*this) + frozen_.capacity() * sizeof(frozen_[0]);
    for (const auto& level : frozen_)
        bytes += level->MemoryBytes();
    return bytes + active_->MemoryBytes();
}

std::uint64_t ChartStore::PointCount() const {
    std::uint64_t points = 0;
    for (const SeriesStore& s : series_)
        points += s.PointCount();
    return points;
}

std::uint64_t ChartStore::RunCount() const {
    std::uint64_t runs = 0;
    for (const SeriesStore& s : series_)
        runs += s.RunCount();
    return runs;
}

std::size_t ChartStore::MemoryBytes() const {
    std::size_t bytes = 0;
    for (const SeriesStore& s : series_)
        bytes += s.MemoryBytes();
    return bytes;
}

}  // namespace ovistat::chart
