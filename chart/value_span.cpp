/*
 * Gets the lowest and highest value in an X range from a one-column reduction, and widens such a
 * pair into an axis range.
 */
#include "chart/value_span.h"

#include <algorithm>
#include <vector>

namespace ovistat::chart {

std::optional<ValueSpan> ValuesIn(const SeriesStore& series, std::int64_t x_lo, std::int64_t x_hi) {
    if (x_hi < x_lo) return std::nullopt;
    // One column's reduction holds the lowest and the highest point of the range.
    std::vector<Point> points;
    series.Reduce(x_lo, x_hi, 1, points);
    if (points.empty()) return std::nullopt;
    // Seeded from a real point, as zeros would pull the span of 37 to 38 down to 0.
    ValueSpan span{points.front().y, points.front().y};
    for (const Point& p : points) {
        span.lo = std::min(span.lo, p.y);
        span.hi = std::max(span.hi, p.y);
    }
    return span;
}

ValueSpan AxisRangeFor(const ValueSpan& values, double least_margin) {
    // Values 20 and 30 with a least margin of 0.5 give 19 to 31; a flat 37.5 gives 37 to 38.
    const double margin = std::max((values.hi - values.lo) * 0.1, least_margin);
    return {values.lo - margin, values.hi + margin};
}

}  // namespace ovistat::chart
