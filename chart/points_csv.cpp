/*
 * Builds the text in one buffer and hands it on in pieces, so the buffer stays small however many
 * points the range holds. Header names and titles are quoted where needed; numbers go in bare,
 * since the separator is chosen never to equal the decimal sign.
 */
#include "chart/points_csv.h"

#include <charconv>
#include <cmath>
#include <string>

namespace ovistat::chart {
namespace {

// A field quoted where it holds the separator, a quote or a line end.
void PutField(std::string& out, std::string_view field, char separator) {
    if (field.find_first_of(std::string{separator} + "\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        // A quote inside a quoted field is doubled: a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// The shortest digits that read back as the same double, with the operator's decimal sign.
void PutNumber(std::string& out, double y, char decimal) {
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, y).ptr;
    for (char* p = digits; p != end; ++p) {
        if (*p == '.') *p = decimal;
    }
    out.append(digits, end);
}

}  // namespace

void WritePointsCsv(std::span<const CsvSeries> series, std::int64_t x_lo, std::int64_t x_hi,
                    char decimal, const CsvHeader& header,
                    const std::function<void(std::string_view)>& write) {
    const char separator = decimal == ',' ? ';' : ',';
    std::string out = "\xEF\xBB\xBF";
    PutField(out, header.x, separator);
    out += separator;
    PutField(out, header.series, separator);
    out += separator;
    PutField(out, header.y, separator);
    out += "\r\n";
    for (const CsvSeries& s : series) {
        std::string title;
        // Quoted once here, as every row of the series repeats it.
        PutField(title, s.title, separator);
        s.points->ForEachPoint(x_lo, x_hi, [&](const Point& p) {
            char digits[24];
            out.append(digits, std::to_chars(digits, digits + sizeof digits, p.x).ptr);
            out += separator;
            out += title;
            out += separator;
            PutNumber(out, p.y, decimal);
            out += "\r\n";
            // Checked after a whole row, so no row is split between pieces.
            if (out.size() >= (std::size_t{1} << 16)) {
                write(out);
                out.clear();
            }
        });
    }
    // The rest, with the header if no piece went before; empty if the last row just filled one.
    write(out);
}

}  // namespace ovistat::chart
