/*
 * Keeps the last drawn picture of every shown series as points plus, for each pixel column, the
 * rows its line touches, and redraws only when those rows would differ. A new view, or anything
 * that sets the invalid flag, goes through Build, which reduces each shown series whole and may do
 * so in parallel. Otherwise Update takes the X range gathered by Added, has Changed reduce just
 * those columns, and Splice puts the result into the kept points if a series looks different.
 * FollowingView reads the drawn view to hold its value ranges steady, so its answer depends on the
 * last frame built.
 */
#include "chart/frame_planner.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace ovistat::chart {
namespace {

// The difference of two 64-bit X values times a column count can exceed 64 bits, so the grid
// arithmetic is done in 128.
__extension__ using Wide = __int128;

// A column's last point shows only as the start of the line to the next point: where none
// follows, its row is no part of the picture.
constexpr int kUnseen = INT_MIN;

}  // namespace

// Exact inverse of ColumnStart: the +1 and -1 turn the division into the last column whose start
// is at or below x. With X from 0 to 9 in 4 columns the starts are 0, 2, 5 and 7; x = 4 gives (5 *
// 4 - 1) / 10 = 1 and x = 5 gives 23 / 10 = 2. An x outside the view is clamped to the nearest
// edge column.
int ColumnOf(const View& view, std::int64_t x) {
    const Wide span = Wide{view.x_hi} - view.x_lo + 1;
    const Wide c = ((Wide{x} - view.x_lo + 1) * view.columns - 1) / span;
    return static_cast<int>(std::clamp<Wide>(c, 0, view.columns - 1));
}

// Multiplies before dividing, so rounding does not add up across columns. With more columns than X
// values, neighbours share a start, and the earlier of them holds no points.
std::int64_t ColumnStart(const View& view, int column) {
    const Wide span = Wide{view.x_hi} - view.x_lo + 1;
    return static_cast<std::int64_t>(Wide{view.x_lo} + Wide{column} * span / view.columns);
}

FramePlanner::FramePlanner(const ChartStore& store, RunAll run_all)
    : store_(store), run_all_(std::move(run_all)) {
    shown_.fill(true);
}

// An unknown series is ignored and the axis is clamped to an existing one. Rows are measured
// against the axis's range, so the kept looks cannot be reused and the next Update builds a whole
// frame.
void FramePlanner::SetAxis(int series, int axis) {
    if (series < 1 || series > kSeriesCount) return;
    axis_[static_cast<std::size_t>(series - 1)] = std::clamp(axis, 0, View::kAxes - 1);
    invalid_ = true;
}

// Setting the value a series already has returns early, which spares a whole rebuild.
void FramePlanner::SetShown(int series, bool shown) {
    if (series < 1 || series > kSeriesCount) return;
    bool& s = shown_[static_cast<std::size_t>(series - 1)];
    if (s == shown) return;
    s = shown;
    invalid_ = true;
}

// Bounds come from shown series that hold points; hidden and empty ones affect neither X nor the
// value axes. The view always has at least one column and one row.
View FramePlanner::FollowingView(int columns, int rows) const {
    View view;
    view.columns = std::max(1, columns);
    view.rows = std::max(1, rows);
    std::optional<Bounds> all;
    std::array<std::optional<Bounds>, View::kAxes> axes;
    for (int s = 1; s <= kSeriesCount; ++s) {
        if (!Shown(s)) continue;
        const std::optional<Bounds> b = store_.Series(s).GetBounds();
        if (!b) continue;
        // The same bounds widen both the X range shared by all series and the range of the series'
        // own axis.
        for (std::optional<Bounds>* into : {&all, &axes[static_cast<std::size_t>(AxisOf(s))]}) {
            if (!*into) {
                *into = b;
                continue;
            }
            (*into)->x_min = std::min((*into)->x_min, b->x_min);
            (*into)->x_max = std::max((*into)->x_max, b->x_max);
            (*into)->y_min = std::min((*into)->y_min, b->y_min);
            (*into)->y_max = std::max((*into)->y_max, b->y_max);
        }
    }
    if (all) {
        view.x_lo = all->x_min;
        if (steady_grid_) {
            // X per column from a rising scale, the smallest that holds the data: while the
            // data grows into the width, the grid and everything drawn on it stay put.
            const Wide span = Wide{all->x_max} - all->x_min + 1;
            // The steps run 1, 2, 3, 4, 5, 7, 9, 12 and so on. For 1000 columns and a span of
            // 5500, 5 is too small (5000) and 7 is taken, so the view is 7000 wide and stays so
            // until the span passes 7000.
            std::int64_t per_column = 1;
            while (Wide{per_column} * view.columns < span) {
                per_column = std::max(
                    per_column + 1, static_cast<std::int64_t>(
                                        std::ceil(static_cast<double>(per_column) * kGridGrowth)));
            }
            view.x_hi = all->x_min + per_column * view.columns - 1;
        } else {
            view.x_hi = all->x_max;
        }
    } else {
        // Without data the grid is one X per column, which keeps the span above zero for the
        // column arithmetic.
        view.x_lo = 0;
        view.x_hi = view.columns - 1;
    }
    for (int a = 0; a < View::kAxes; ++a) {
        const std::optional<Bounds>& b = axes[static_cast<std::size_t>(a)];
        ValueRange& range = view.y[static_cast<std::size_t>(a)];
        // Before the first frame this is the default range of 0 to 10, so values that fit it
        // closely enough start on it.
        const ValueRange& drawn = drawn_view_.y[static_cast<std::size_t>(a)];
        if (!b) {
            range = ValueRange{};
            continue;
        }
        // Values from 0 to 10 get a margin of 1 and the range -1 to 11. That width of 12 is kept
        // until a value leaves it or the span drops below 5, where twice the span with margins is
        // under 12. Equal values get 1 on each side, so the range is never empty.
        const double span = b->y_max - b->y_min;
        const double margin = span > 0 ? span * 0.1 : 1.0;
        // The drawn range stays while the values keep inside it and still fill half of it.
        if (steady_grid_ && drawn.lo <= b->y_min && drawn.hi >= b->y_max &&
            drawn.hi - drawn.lo <= 2 * (span + 2 * margin)) {
            range = drawn;
            continue;
        }
        range = {b->y_min - margin, b->y_max + margin};
    }
    return view;
}

// Rows count up from the low end: in a range of -1 to 11 over 240 rows, 5 falls in row 120. Values
// below the range give -1 and values at or above its top give view.rows, so points out of sight on
// the same side compare equal. Clamping happens before the cast, while the number is still a
// double.
int FramePlanner::Row(const View& view, int series, double y) const {
    const ValueRange& r = view.y[static_cast<std::size_t>(AxisOf(series))];
    if (!(r.hi > r.lo)) return 0;
    const double row = std::floor((y - r.lo) / (r.hi - r.lo) * view.rows);
    return static_cast<int>(std::clamp(row, -1.0, static_cast<double>(view.rows)));
}

// `begins` is both input and output: begins[0] says where to start and is read before the vector
// is resized. Points in rows 5, 9, 2 and 4 give the look {5, 2, 9, 4}.
void FramePlanner::Looks(const View& view, int series, const std::vector<Point>& points, int first,
                         int last, std::vector<std::size_t>& begins,
                         std::vector<ColumnLook>& looks) const {
    // `points` holds columns first to last in order, from begins[0] on.
    const auto count = static_cast<std::size_t>(last - first + 1);
    looks.assign(count, ColumnLook{});
    std::size_t i = begins[0];
    begins.resize(count + 1);
    const std::size_t end = points.size();
    for (int c = first; c <= last; ++c) {
        const auto k = static_cast<std::size_t>(c - first);
        begins[k] = i;
        // The last column ends just past x_hi.
        const std::int64_t next = c + 1 < view.columns ? ColumnStart(view, c + 1) : view.x_hi + 1;
        ColumnLook& look = looks[k];
        for (; i < end && points[i].x < next; ++i) {
            const int row = Row(view, series, points[i].y);
            if (!look.any) {
                look.any = true;
                look.rows = {row, row, row, row};
            }
            look.rows[1] = std::min(look.rows[1], row);
            look.rows[2] = std::max(look.rows[2], row);
            look.rows[3] = row;
        }
    }
    begins[count] = i;
}

// Writes only the entries of its own series in points_, frames_ and kept_, which is what lets
// Build run it for several series at once.
void FramePlanner::BuildSeries(int series, const View& view) {
    const auto index = static_cast<std::size_t>(series - 1);
    std::vector<Point>& points = points_[index];
    SeriesFrame& frame = frames_[index];
    points.clear();
    frame.before.reset();
    frame.after.reset();
    frame.looks.clear();
    frame.column_begin.clear();
    if (!Shown(series)) {
        kept_[index].Drop();
        return;
    }
    const SeriesStore& store = store_.Series(series);
    // The points just outside the view carry the line to its edges.
    frame.before = store.LastBefore(view.x_lo);
    frame.after = store.FirstAfter(view.x_hi);
    if (frame.before) points.push_back(*frame.before);
    // Column 0 starts at offset 1 when a point before the view exists and at 0 otherwise. Both
    // reductions below append after that point.
    const std::size_t inside = points.size();
    if (view.x_lo <= view.x_hi) {
        std::vector<const std::vector<Point>*> runs;
        if (run_reductions_ && run_reductions_(series, view, runs)) {
            MergeReductions(view.x_lo, view.x_hi, view.columns, runs, points);
        } else {
            store.Reduce(view.x_lo, view.x_hi, view.columns, points, &kept_[index]);
        }
    }
    frame.column_begin.assign(1, inside);
    Looks(view, series, points, 0, view.columns - 1, frame.column_begin, frame.looks);
    if (frame.after) {
        // Added only after Looks has run, so it belongs to no column and lies past the final
        // offset.
        points.push_back(*frame.after);
    } else {
        for (auto it = frame.looks.rbegin(); it != frame.looks.rend(); ++it) {
            if (!it->any) continue;
            it->rows[3] = kUnseen;
            break;
        }
    }
}

void FramePlanner::Build(const View& view) {
    drawn_view_ = view;
    invalid_ = false;
    ResetTouched();
    std::vector<int> shown;
    for (int s = 1; s <= kSeriesCount; ++s) {
        if (Shown(s)) {
            shown.push_back(s);
        } else {
            BuildSeries(s, view);  // empties it
        }
    }
    // Captures locals by reference, which holds because run_all_ returns only when all jobs are
    // done.
    const auto build = [&](int i) { BuildSeries(shown[static_cast<std::size_t>(i)], view); };
    if (run_all_ && shown.size() > 1) {
        run_all_(static_cast<int>(shown.size()), build);
    } else {
        for (int i = 0; i < static_cast<int>(shown.size()); ++i)
            build(i);
    }
}

void FramePlanner::Redraw(const View& view, FrameTarget& target) {
    Build(view);
    target.Draw(drawn_view_, points_);
}

// Compares rows, not points: a reduction with different points in the same rows counts as
// unchanged. It leaves the drawn frame alone, and the caller decides whether to splice.
bool FramePlanner::Changed(int series, const View& view, int first, int last,
                           std::vector<Point>& reduced, std::vector<std::size_t>& begins,
                           std::vector<ColumnLook>& looks) const {
    const SeriesStore& store = store_.Series(series);
    const SeriesFrame& frame = frames_[static_cast<std::size_t>(series - 1)];
    reduced.clear();
    store.ReduceColumns(view.x_lo, view.x_hi, view.columns, first, last, reduced,
                        &kept_[static_cast<std::size_t>(series - 1)]);
    begins.assign(1, 0);
    Looks(view, series, reduced, first, last, begins, looks);
    // The series' last column hides its last row, unless a point follows outside the view.
    if (!frame.after) {
        // Columns right of `last` were not reached by new points, so their kept looks still tell
        // whether the series goes on.
        bool later = false;
        for (std::size_t c = static_cast<std::size_t>(last) + 1; c < frame.looks.size(); ++c)
            later = later || frame.looks[c].any;
        for (auto it = looks.rbegin(); !later && it != looks.rend(); ++it) {
            if (!it->any) continue;
            it->rows[3] = kUnseen;
            break;
        }
    }
    return !std::equal(looks.begin(), looks.end(),
                       frame.looks.begin() + static_cast<std::ptrdiff_t>(first));
}

// Replaces the points of columns first to last and shifts the offsets after them. With offsets {1,
// 3, 5, 8} and column 1 going from two points to four, `moved` is 2 and the offsets become {1, 3,
// 7, 10}. Both old bounds must be read before the offsets are rewritten.
void FramePlanner::Splice(int series, int first, int last, const std::vector<Point>& reduced,
                          const std::vector<std::size_t>& begins,
                          const std::vector<ColumnLook>& looks) {
    const auto index = static_cast<std::size_t>(series - 1);
    std::vector<Point>& points = points_[index];
    SeriesFrame& frame = frames_[index];
    const auto from =
        static_cast<std::ptrdiff_t>(frame.column_begin[static_cast<std::size_t>(first)]);
    const auto to =
        static_cast<std::ptrdiff_t>(frame.column_begin[static_cast<std::size_t>(last) + 1]);
    points.erase(points.begin() + from, points.begin() + to);
    points.insert(points.begin() + from, reduced.begin(), reduced.end());
    const std::ptrdiff_t moved = static_cast<std::ptrdiff_t>(reduced.size()) - (to - from);
    for (int c = first; c <= last; ++c) {
        frame.column_begin[static_cast<std::size_t>(c)] =
            static_cast<std::size_t>(from) + begins[static_cast<std::size_t>(c - first)];
    }
    for (std::size_t c = static_cast<std::size_t>(last) + 1; c < frame.column_begin.size(); ++c)
        frame.column_begin[c] =
            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(frame.column_begin[c]) + moved);
    std::copy(looks.begin(), looks.end(), frame.looks.begin() + first);
}

bool FramePlanner::Update(const View& view, FrameTarget& target) {
    if (invalid_ || !(view == drawn_view_)) {
        Redraw(view, target);
        return true;
    }
    if (touched_lo_ > touched_hi_) return false;
    // When the touched range misses the view, the two columns below are merely clamped to an edge
    // and go unused; only the points just outside the view are then checked.
    const bool inside = touched_hi_ >= view.x_lo && touched_lo_ <= view.x_hi;
    const int first = ColumnOf(view, std::max(touched_lo_, view.x_lo));
    const int last = ColumnOf(view, std::min(touched_hi_, view.x_hi));

    struct Change {
        int series;
        int first;
        std::vector<Point> reduced;
        std::vector<std::size_t> begins;
        std::vector<ColumnLook> looks;
        bool changed;
    };
    std::vector<Change> changes;
    bool rebuild = false;
    for (int s = 1; s <= kSeriesCount && !rebuild; ++s) {
        if (!Shown(s)) continue;
        const SeriesFrame& frame = frames_[static_cast<std::size_t>(s - 1)];
        const SeriesStore& store = store_.Series(s);
        // Points outside the view move the line into it only through the nearest one.
        if (touched_lo_ < view.x_lo && store.LastBefore(view.x_lo) != frame.before) rebuild = true;
        if (touched_hi_ > view.x_hi && store.FirstAfter(view.x_hi) != frame.after) rebuild = true;
        if (!inside || rebuild) continue;
        // Points past the series' last column make that column's last point show.
        int from = first;
        for (int c = first - 1; c >= 0; --c) {
            if (!frame.looks[static_cast<std::size_t>(c)].any) continue;
            if (frame.looks[static_cast<std::size_t>(c)].rows[3] == kUnseen) from = c;
            break;
        }
        Change change{s, from, {}, {}, {}, false};
        change.changed = Changed(s, view, from, last, change.reduced, change.begins, change.looks);
        changes.push_back(std::move(change));
    }
    // A changed neighbour outside the view alters the line at the edge, which Splice does not
    // handle, so the reductions collected so far are dropped.
    if (rebuild) {
        Redraw(view, target);
        return true;
    }
    // Nothing shows differently: the columns are looked at again next time, with whatever
    // arrives meanwhile. Otherwise every series reduced again goes in, changed or not, so a
    // frame holds what a whole new reduction would.
    if (std::none_of(changes.begin(), changes.end(), [](const Change& c) { return c.changed; }))
        return false;
    for (const Change& c : changes)
        Splice(c.series, c.first, last, c.reduced, c.begins, c.looks);
    ResetTouched();
    target.Draw(drawn_view_, points_);
    return true;
}

}  // namespace ovistat::chart
