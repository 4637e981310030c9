// The points of the chart's visible range as CSV for a spreadsheet: one row per point, X, the
// series' title and Y, series after series. The decimal sign is the operator's; where it is a
// comma the fields are parted by semicolons, as spreadsheets in such locales expect. Standard
// library only; any thread; a plain function the chart widget calls on export.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "chart/series_store.h"

namespace ovistat::chart {

struct CsvSeries {
    std::string_view title;  // UTF-8
    const SeriesStore* points;
};

struct CsvHeader {
    std::string_view x, series, y;  // UTF-8
};

// Hands the text to `write` piece by piece: a UTF-8 byte order mark (so that a spreadsheet
// reads the titles as UTF-8), the header, then the points with X in [x_lo, x_hi]; CR LF ends
// each row.
void WritePointsCsv(std::span<const CsvSeries> series, std::int64_t x_lo, std::int64_t x_hi,
                    char decimal, const CsvHeader& header,
                    const std::function<void(std::string_view)>& write);

}  // namespace ovistat::chart
