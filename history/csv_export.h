// A range of the history as a table a spreadsheet opens directly: one line per row, the time as
// the caller words it (the window: ISO 8601 local time with its offset), the incubator the row
// came from, each reading as the status lines show it, with the separator and the decimal sign
// the caller gives; after the rows, a section of the range's events. UTF-8 with a byte-order
// mark, which is what makes spreadsheets read it as UTF-8. Any one thread; the caller owns the
// stream.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_reader.h"

namespace ovistat::history {

struct CsvFormat {
    std::string separator = ";";
    std::string decimal = ",";
    bool byte_order_mark = true;
};

// The general number form of the status lines: hundredths for readings 1 to 6 (2537 "25.37",
// 2540 "25.4", 2500 "25"), the integer itself for 7 to 11; `decimal` stands for the point.
std::string ReadingText(int reading, std::int32_t raw, std::string_view decimal);

// One field, quoted when it holds the separator, a quote or a line end.
std::string CsvField(std::string_view text, std::string_view separator);

// ISO 8601 with milliseconds and the offset from UTC in force at that time, the same in every
// locale: "2026-12-25T14:03:05.120+02:00" (offset 0 gives "Z").
std::string IsoTime(std::int64_t utc_ms, int offset_seconds);

struct CsvExport {
    CsvFormat format;
    // Words a UTC millisecond time for the first column.
    std::function<std::string(std::int64_t)> time_text;
    // Names the incubator of a session (a column after the time); empty: no such column.
    std::function<std::string(std::int64_t session)> incubator;
    // After the rows, a blank line and the events of the range with their time and incubator.
    bool events = true;
    // The running time column comes only where a row has readings 8 to 11.
    bool running_time = true;
    std::vector<std::int64_t> sessions;  // only these; empty: every session
};

// Writes the header and every row of [from, to); returns the number of rows written.
std::int64_t WriteCsv(HistoryReader& reader, std::int64_t from, std::int64_t to,
                      const CsvExport& how, std::ostream& out);

}  // namespace ovistat::history
