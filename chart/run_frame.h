// One run's points for a view of the chart (a run: the points between a START and the next
// restart, stored on their own and drawn as a line of their own), kept from frame to frame. A
// run only grows at its end, so while the grid stays a frame reduces only the columns its new
// points reached, and a run that no longer grows costs nothing. Standard library only; UI
// thread; owned by the chart widget beside the run's store.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "chart/series_store.h"

namespace ovistat::chart {

class RunFrame {
public:
    // The point just before the view, the reduction of [x_lo, x_hi] at `columns` columns and
    // the point just after it, in X order: what LastBefore, Reduce and FirstAfter give. `run`
    // holds one epoch only and is appended to between calls, never changed otherwise; another
    // store (or the same one cleared) wants Drop first.
    const std::vector<Point>& PointsFor(const SeriesStore& run, std::int64_t x_lo,
                                        std::int64_t x_hi, int columns);
    // The reduction alone, without the points outside the view, as the last PointsFor made it.
    const std::vector<Point>& Inside() const { return inside_; }
    void Drop() { valid_ = false; }

private:
    void Rebuild(const SeriesStore& run);
    void Assemble();

    bool valid_ = false;
    std::int64_t x_lo_ = 0;
    std::int64_t x_hi_ = -1;
    int columns_ = 0;
    std::uint64_t points_ = 0;  // the run's points when last reduced
    std::int64_t last_x_ = 0;   // its highest X then
    std::optional<Point> before_, after_;
    std::vector<Point> inside_;
    std::vector<Point> out_;
};

}  // namespace ovistat::chart
