/*
 * Writes stored readings as CSV lines ending in CRLF, followed on request by a section of events.
 * WriteCsv sends the header, then a line for each row the reader hands over that passes the
 * session filter; both sections use the same filter and the same optional incubator column.
 * Numbers go through ReadingText and CsvField, texts from outside through TextField, which ends in
 * CsvField as well. Times come from the caller's time_text; IsoTime is not called here.
 */
#include "history/csv_export.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "history/history_texts.h"

namespace ovistat::history {

// Readings up to 6 are held in hundredths, later ones as whole numbers. Trailing zeros are
// dropped: with a decimal comma 3750 gives 37,5, 3705 gives 37,05 and 3700 gives 37. The sign is
// written separately, since -5 divided by 100 is 0 and would lose it: the result is -0,05.
std::string ReadingText(int reading, std::int32_t raw, std::string_view decimal) {
    if (reading > 6) return std::to_string(raw);
    // Widened first, because negating the lowest 32-bit value would overflow.
    const std::int64_t value = raw;
    const std::int64_t magnitude = value < 0 ? -value : value;
    std::string text = value < 0 ? "-" : "";
    text += std::to_string(magnitude / 100);
    const std::int64_t hundredths = magnitude % 100;
    if (hundredths != 0) {
        text += decimal;
        text += static_cast<char>('0' + hundredths / 10);
        if (hundredths % 10 != 0) text += static_cast<char>('0' + hundredths % 10);
    }
    return text;
}

std::string CsvField(std::string_view text, std::string_view separator) {
    // An empty separator is found in every text, so without the check for it every field would be
    // quoted.
    const bool quote = text.find_first_of("\"\r\n") != std::string_view::npos ||
                       (!separator.empty() && text.find(separator) != std::string_view::npos);
    if (!quote) return std::string(text);
    std::string field = "\"";
    for (char c : text) {
        // A quote inside a quoted field is doubled: a"b becomes "a""b".
        if (c == '"') field += '"';
        field += c;
    }
    field += '"';
    return field;
}

namespace {

// A text from outside (a port name, an error message) that a spreadsheet would take for a
// formula is kept as text.
std::string TextField(std::string_view text, std::string_view separator) {
    // The apostrophe goes in before quoting, so it ends up inside the quotes: =1+1 becomes '=1+1.
    // Readings skip this step, as a leading minus there belongs to a number.
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
        return CsvField("'" + std::string(text), separator);
    return CsvField(text, separator);
}

}  // namespace

std::string IsoTime(std::int64_t utc_ms, int offset_seconds) {
    using namespace std::chrono;
    const sys_time<milliseconds> local{milliseconds{utc_ms + std::int64_t{offset_seconds} * 1000}};
    // Rounds down rather than towards zero, so the time of day is never negative before 1970: -1
    // ms at offset 0 gives 1969-12-31T23:59:59.999Z.
    const sys_days day = floor<days>(local);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> clock{local - day};
    const auto two = [](long long n) {
        std::string text = std::to_string(n);
        return text.size() < 2 ? "0" + text : text;
    };
    std::string text = std::to_string(static_cast<int>(date.year())) + "-" +
                       two(static_cast<unsigned>(date.month())) + "-" +
                       two(static_cast<unsigned>(date.day())) + "T" + two(clock.hours().count()) +
                       ":" + two(clock.minutes().count()) + ":" + two(clock.seconds().count()) +
                       ".";
    const std::string millis = std::to_string(clock.subseconds().count());
    // Pads to three digits, as 7 ms must read .007 and not .7.
    text += std::string(3 - millis.size(), '0') + millis;
    if (offset_seconds == 0) return text + "Z";
    // Works on the magnitude so that the remainder stays positive: -12600 seconds gives -03:30.
    const int magnitude = offset_seconds < 0 ? -offset_seconds : offset_seconds;
    return text + (offset_seconds < 0 ? "-" : "+") + two(magnitude / 3600) + ":" +
           two(magnitude / 60 % 60);
}

// Returns the number of reading rows written; headers and events are not counted.
std::int64_t WriteCsv(HistoryReader& reader, std::int64_t from, std::int64_t to,
                      const CsvExport& how, std::ostream& out) {
    const std::string& sep = how.format.separator;
    // The UTF-8 byte order mark counts as one only at the very start, so it precedes the header.
    if (how.format.byte_order_mark) out << "\xEF\xBB\xBF";
    out << CsvField(texts::kTimeColumn, sep);
    if (how.incubator) out << sep << CsvField(texts::kIncubatorColumn, sep);
    // Needs one title for each reading from 1 to kCompactReadingCount, or the values below would
    // stand under the wrong headings.
    for (std::string_view title : texts::kReadingColumns)
        out << sep << CsvField(title, sep);
    if (how.running_time) out << sep << CsvField(texts::kRunningTimeColumn, sep);
    out << "\r\n";
    std::int64_t written = 0;
    std::string line;
    reader.ForEachRow(from, to, [&](const StoredRow& stored) {
        // An empty session list lets every session through.
        if (!how.sessions.empty() && std::find(how.sessions.begin(), how.sessions.end(),
                                               stored.session) == how.sessions.end()) {
            return true;
        }
        const LiveRow& row = stored.row;
        line = CsvField(how.time_text(row.time_ms), sep);
        if (how.incubator) {
            line += sep;
            line += TextField(how.incubator(stored.session), sep);
        }
        for (int r = 1; r <= kCompactReadingCount; ++r) {
            // Written before the freshness check, so a missing reading leaves an empty field and
            // later values keep their columns.
            line += sep;
            // A reading not received fresh is an empty field, as the file holds it.
            if (row.Fresh(r)) {
                // Quoting matters for numbers too: with a comma as both separator and decimal
                // mark, 37,5 would split into two fields.
                line += CsvField(
                    ReadingText(r, row.raw[static_cast<std::size_t>(r)], how.format.decimal), sep);
            }
        }
        if (how.running_time) {
            line += sep;
            // As status line 3 shows it: readings 11, 10, 9 and 8.
            if (row.Fresh(8) && row.Fresh(9) && row.Fresh(10) && row.Fresh(11)) {
                std::string clock;
                for (int r = 11; r >= 8; --r) {
                    if (r != 11) clock += ':';
                    clock += std::to_string(row.raw[static_cast<std::size_t>(r)]);
                }
                line += CsvField(clock, sep);
            }
        }
        line += "\r\n";
        out << line;
        ++written;
        return true;
    });
    if (how.events) {
        // The empty line and the title set the events apart from the readings, as their columns
        // differ.
        out << "\r\n" << CsvField(texts::kEventsSection, sep) << "\r\n";
        out << CsvField(texts::kTimeColumn, sep);
        if (how.incubator) out << sep << CsvField(texts::kIncubatorColumn, sep);
        out << sep << CsvField(texts::kEventColumn, sep) << "\r\n";
        for (const StoredEvent& stored : reader.Events(from, to)) {
            if (!how.sessions.empty() && std::find(how.sessions.begin(), how.sessions.end(),
                                                   stored.session) == how.sessions.end()) {
                continue;
            }
            line = CsvField(how.time_text(stored.event.time_ms), sep);
            if (how.incubator) {
                line += sep;
                line += TextField(how.incubator(stored.session), sep);
            }
            line += sep;
            line += TextField(stored.event.text, sep);
            out << line << "\r\n";
        }
    }
    return written;
}

}  // namespace ovistat::history
