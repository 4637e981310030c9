#include "history/csv_export.h"

#include <algorithm>
#include <array>

#include "history/history_texts.h"

namespace ovistat::history {

std::string ReadingText(int reading, std::int32_t raw, std::string_view decimal) {
    if (reading > 6) return std::to_string(raw);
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
    const bool quote = text.find_first_of("\"\r\n") != std::string_view::npos ||
                       (!separator.empty() && text.find(separator) != std::string_view::npos);
    if (!quote) return std::string(text);
    std::string field = "\"";
    for (char c : text) {
        if (c == '"') field += '"';
        field += c;
    }
    field += '"';
    return field;
}

std::int64_t WriteCsv(HistoryReader& reader, std::int64_t from, std::int64_t to,
                      const CsvExport& how, std::ostream& out) {
    const std::string& sep = how.format.separator;
    if (how.format.byte_order_mark) out << "\xEF\xBB\xBF";
    out << CsvField(texts::kTimeColumn, sep);
    for (std::string_view title : texts::kReadingColumns)
        out << sep << CsvField(title, sep);
    if (how.running_time) out << sep << CsvField(texts::kRunningTimeColumn, sep);
    out << "\r\n";
    std::int64_t written = 0;
    std::string line;
    reader.ForEachRow(from, to, [&](const StoredRow& stored) {
        if (!how.sessions.empty() && std::find(how.sessions.begin(), how.sessions.end(),
                                               stored.session) == how.sessions.end()) {
            return true;
        }
        const LiveRow& row = stored.row;
        line = CsvField(how.time_text(row.time_ms), sep);
        for (int r = 1; r <= kCompactReadingCount; ++r) {
            line += sep;
            line += CsvField(
                ReadingText(r, row.raw[static_cast<std::size_t>(r)], how.format.decimal), sep);
        }
        if (how.running_time) {
            line += sep;
            // As status line 3 shows it: readings 11, 10, 9 and 8.
            if (row.Has(kReadingCount)) {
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
    return written;
}

}  // namespace ovistat::history
