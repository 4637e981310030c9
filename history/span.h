// First, minimum, maximum and last of each reading over a stretch of rows: what a summary row
// holds, and what the view draws per pixel column. Plain values; any thread.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <string>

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
        if (row.Fresh(r)) mask = static_cast<std::uint16_t>(mask | (1u << r));
    }
    return mask;
}

inline Span SpanOf(const LiveRow& row) {
    Span span;
    span.t_first = span.t_last = row.time_ms;
    span.count = 1;
    span.first_mask = span.last_mask = span.range_mask = ReadingMask(row);
    for (int r = 1; r <= kReadingCount; ++r) {
        if (!row.Fresh(r)) continue;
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

namespace ovistat::history {

// A summary's masks and values as the file keeps them: the three masks, then per reading present
// its minimum and the distances of maximum, first and last from it, each a zigzag varint. Values
// a few hundredths apart take a byte each, so a summary row costs about a third of what 44 integer
// columns would, and reading it back is one column instead of 44.
inline void PackValues(const Span& span, std::string& out) {
    auto put = [&out](std::int64_t value) {
        auto zigzag =
            static_cast<std::uint64_t>(value) << 1 ^ static_cast<std::uint64_t>(value < 0 ? -1 : 0);
        while (zigzag >= 0x80) {
            out += static_cast<char>(zigzag | 0x80);
            zigzag >>= 7;
        }
        out += static_cast<char>(zigzag);
    };
    out.clear();
    put(span.first_mask);
    put(span.last_mask);
    put(span.range_mask);
    for (int r = 1; r <= kReadingCount; ++r) {
        if (!span.HasRange(r)) continue;
        const auto i = static_cast<std::size_t>(r);
        const std::int64_t min = span.min[i];
        put(min);
        put(span.max[i] - min);
        if (span.HasFirst(r)) put(span.first[i] - min);
        if (span.HasLast(r)) put(span.last[i] - min);
    }
}

// False when the bytes are not what PackValues makes (a damaged file); `span` is then unchanged.
inline bool UnpackValues(const unsigned char* data, std::size_t size, Span& span) {
    std::size_t at = 0;
    bool ok = true;
    auto get = [&]() -> std::int64_t {
        std::uint64_t value = 0;
        for (int shift = 0; ok; shift += 7) {
            if (at >= size || shift > 63) {
                ok = false;
                break;
            }
            const unsigned char byte = data[at++];
            value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
            if ((byte & 0x80) == 0) break;
        }
        return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
    };
    auto value32 = [&](std::int64_t value) {
        if (value < INT32_MIN || value > INT32_MAX) ok = false;
        return static_cast<std::int32_t>(value);
    };
    Span read = span;
    const std::int64_t masks[3] = {get(), get(), get()};
    for (std::int64_t mask : masks) {
        if (mask < 0 || mask > 0xffff || (mask & 1) != 0) ok = false;
    }
    read.first_mask = static_cast<std::uint16_t>(masks[0]);
    read.last_mask = static_cast<std::uint16_t>(masks[1]);
    read.range_mask = static_cast<std::uint16_t>(masks[2]);
    // A first or last without a range cannot be told from the bytes.
    if ((read.first_mask | read.last_mask) & ~read.range_mask) ok = false;
    read.first = read.min = read.max = read.last = {};
    for (int r = 1; ok && r <= kReadingCount; ++r) {
        if (!read.HasRange(r)) continue;
        const auto i = static_cast<std::size_t>(r);
        const std::int64_t min = get();
        read.min[i] = value32(min);
        read.max[i] = value32(min + get());
        if (read.HasFirst(r)) read.first[i] = value32(min + get());
        if (read.HasLast(r)) read.last[i] = value32(min + get());
    }
    if (!ok || at != size) return false;
    span = read;
    return true;
}

}  // namespace ovistat::history
