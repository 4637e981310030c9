// First, minimum, maximum and last of each reading over a stretch of rows: what a summary row
// holds, and what the view draws per pixel column. Plain values; any thread.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "history/history_types.h"

namespace ovistat::history {

struct Span {
    std::int64_t t_first = 0;  // time of the earliest row
    std::int64_t t_last = 0;   // time of the latest row
    std::int64_t count = 0;    // rows in the stretch; 0: empty, the rest means nothing
    // Bit r set: reading r is present in the earliest row / the latest row / in any row.
    std::uint16_t first_mask = 0;
    std::uint16_t last_mask = 0;
    std::uint16_t range_mask = 0;
    std::array<std::int32_t, 12> first{}, min{}, max{}, last{};

    bool HasFirst(int r) const { return (first_mask >> r) & 1u; }
    bool HasLast(int r) const { return (last_mask >> r) & 1u; }
    bool HasRange(int r) const { return (range_mask >> r) & 1u; }
    friend bool operator==(const Span&, const Span&) = default;
};

inline std::uint16_t ReadingMask(const LiveRow& row) {
    std::uint16_t mask = 0;
    for (int r = 1; r <= kReadingCount; ++r) {
        if (row.Has(r)) mask = static_cast<std::uint16_t>(mask | (1u << r));
    }
    return mask;
}

inline Span SpanOf(const LiveRow& row) {
    Span span;
    span.t_first = span.t_last = row.time_ms;
    span.count = 1;
    span.first_mask = span.last_mask = span.range_mask = ReadingMask(row);
    for (int r = 1; r <= kReadingCount; ++r) {
        if (!row.Has(r)) continue;
        const auto i = static_cast<std::size_t>(r);
        span.first[i] = span.min[i] = span.max[i] = span.last[i] = row.raw[i];
    }
    return span;
}

// Adds `more` to `into`. The earlier first and the later last win; on equal times the first
// stays and the last moves on, so merging in time order keeps the order's first and last.
inline void Merge(Span& into, const Span& more) {
    if (more.count == 0) return;
    if (into.count == 0) {
        into = more;
        return;
    }
    if (more.t_first < into.t_first) {
        into.t_first = more.t_first;
        into.first = more.first;
        into.first_mask = more.first_mask;
    }
    if (more.t_last >= into.t_last) {
        into.t_last = more.t_last;
        into.last = more.last;
        into.last_mask = more.last_mask;
    }
    for (int r = 1; r <= kReadingCount; ++r) {
        if (!more.HasRange(r)) continue;
        const auto i = static_cast<std::size_t>(r);
        if (into.HasRange(r)) {
            into.min[i] = std::min(into.min[i], more.min[i]);
            into.max[i] = std::max(into.max[i], more.max[i]);
        } else {
            into.min[i] = more.min[i];
            into.max[i] = more.max[i];
        }
    }
    into.range_mask = static_cast<std::uint16_t>(into.range_mask | more.range_mask);
    into.count += more.count;
}

}  // namespace ovistat::history
