// The values a stretch of a series holds, for scaling a value axis to what is in view: the
// lowest and the highest value of the points whose X lies in a range. Standard library only;
// any thread that may read the store (the UI thread for the chart's).
#pragma once

#include <cstdint>
#include <optional>

#include "chart/series_store.h"

namespace ovistat::chart {

struct ValueSpan {
    double lo = 0;
    double hi = 0;
    friend bool operator==(const ValueSpan&, const ValueSpan&) = default;
};

// Lowest and highest value of the points with X in [x_lo, x_hi]; nothing when none lies there.
// Costs what one pixel column of a frame costs, whatever the number of points.
std::optional<ValueSpan> ValuesIn(const SeriesStore& series, std::int64_t x_lo, std::int64_t x_hi);

// The range a value axis shows for `values`: a tenth of their span above and below, at least
// `least_margin`, so a flat line sits in the middle and 37.5 and 38.0 lie far apart.
ValueSpan AxisRangeFor(const ValueSpan& values, double least_margin);

}  // namespace ovistat::chart
