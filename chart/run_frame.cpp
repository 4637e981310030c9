/*
 * Keeps the last view's reduction and, when only newer points arrived, redoes just the columns
 * from the one holding the old last point. Rebuild makes the parts afresh and Assemble joins them
 * into out_, whose reference callers get, so a later call may change what they hold.
 */
#include "chart/run_frame.h"

#include <algorithm>

#include "chart/frame_planner.h"

namespace ovistat::chart {

const std::vector<Point>& RunFrame::PointsFor(const SeriesStore& run, std::int64_t x_lo,
                                              std::int64_t x_hi, int columns) {
    const std::optional<Bounds> bounds = run.GetBounds();
    const bool same_grid = valid_ && x_lo == x_lo_ && x_hi == x_hi_ && columns == columns_;
    if (same_grid && run.PointCount() == points_) return out_;
    x_lo_ = x_lo;
    x_hi_ = x_hi;
    columns_ = columns;
    // Extending needs the old last point at or past x_lo, otherwise before_ could change, and the
    // newest point above it.
    if (!same_grid || !bounds || run.PointCount() < points_ || bounds->x_max <= last_x_ ||
        points_ == 0 || last_x_ < x_lo || x_lo > x_hi) {
        Rebuild(run);
        return out_;
    }
    // Every new point lies above last_x_: the columns before the one holding it stay.
    points_ = run.PointCount();
    const std::int64_t old_last = last_x_;
    last_x_ = bounds->x_max;
    if (old_last > x_hi) return out_;  // all of them after the view, behind `after_`
    View view;
    view.x_lo = x_lo;
    view.x_hi = x_hi;
    view.columns = columns;
    const int first = ColumnOf(view, old_last);
    const std::int64_t from = ColumnStart(view, first);
    // The old last point's column may have gained points, so its kept ones go before it is reduced
    // again.
    inside_.erase(std::lower_bound(inside_.begin(), inside_.end(), from,
                                   [](const Point& p, std::int64_t x) { return p.x < x; }),
                  inside_.end());
    run.ReduceColumns(x_lo, x_hi, columns, first, columns - 1, inside_);
    // Once found it stays the nearest, as later points lie higher.
    if (!after_) after_ = run.FirstAfter(x_hi);
    Assemble();
    return out_;
}

void RunFrame::Rebuild(const SeriesStore& run) {
    valid_ = true;
    points_ = run.PointCount();
    const std::optional<Bounds> bounds = run.GetBounds();
    // The 0 of an empty run decides nothing: points_ == 0 forces a rebuild.
    last_x_ = bounds ? bounds->x_max : 0;
    inside_.clear();
    before_ = run.LastBefore(x_lo_);
    after_ = run.FirstAfter(x_hi_);
    if (x_lo_ <= x_hi_) run.Reduce(x_lo_, x_hi_, columns_, inside_);
    Assemble();
}

void RunFrame::Assemble() {
    out_.clear();
    if (before_) out_.push_back(*before_);
    out_.insert(out_.end(), inside_.begin(), inside_.end());
    if (after_) out_.push_back(*after_);
}

}  // namespace ovistat::chart
