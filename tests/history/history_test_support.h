// Helpers of the history tests: rows with recognisable values, waiting for the writer, and the
// brute-force reduction the summaries are checked against. Test-only; the test's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <thread>
#include <tuple>
#include <vector>

#include "history/history_reader.h"
#include "history/span.h"

namespace ovistat::test_support {

// Readings derived from a sequence number, so any row tells which one it is.
inline history::LiveRow SequenceRow(std::int64_t time_ms, std::int32_t seq, int readings = 11) {
    history::LiveRow row;
    row.time_ms = time_ms;
    row.readings = readings;
    for (int r = 1; r <= readings; ++r) {
        row.raw[static_cast<std::size_t>(r)] = r == 1 ? seq : (seq * 7 + r * 131) % 5000 - 100;
    }
    return row;
}

inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Rows reduced by bucket (of `bucket_ms`) and session, one row at a time in time order.
inline std::map<std::pair<std::int64_t, std::int64_t>, history::Span> BruteForce(
    const std::vector<history::StoredRow>& rows, std::int64_t bucket_ms) {
    std::map<std::pair<std::int64_t, std::int64_t>, history::Span> buckets;
    for (const history::StoredRow& stored : rows) {
        const std::int64_t t = stored.row.time_ms;
        const std::int64_t bucket = t >= 0 ? t / bucket_ms : (t - bucket_ms + 1) / bucket_ms;
        history::Span& span = buckets[{bucket, stored.session}];
        if (span.count == 0) {
            span.t_first = t;
            span.first = stored.row.raw;
            span.first_mask = history::ReadingMask(stored.row);
        }
        span.t_last = t;
        span.last = stored.row.raw;
        span.last_mask = history::ReadingMask(stored.row);
        for (int r = 1; r <= history::kReadingCount; ++r) {
            if (!stored.row.Has(r)) continue;
            const auto i = static_cast<std::size_t>(r);
            const std::int32_t v = stored.row.raw[i];
            if (!span.HasRange(r)) {
                span.min[i] = span.max[i] = v;
                span.range_mask = static_cast<std::uint16_t>(span.range_mask | (1u << r));
            } else {
                span.min[i] = std::min(span.min[i], v);
                span.max[i] = std::max(span.max[i], v);
            }
        }
        ++span.count;
    }
    // Values of absent readings mean nothing; clear them so spans compare by what they hold.
    for (auto& [key, span] : buckets) {
        for (int r = 1; r <= history::kReadingCount; ++r) {
            const auto i = static_cast<std::size_t>(r);
            if (!span.HasFirst(r)) span.first[i] = 0;
            if (!span.HasLast(r)) span.last[i] = 0;
            if (!span.HasRange(r)) span.min[i] = span.max[i] = 0;
        }
    }
    return buckets;
}

}  // namespace ovistat::test_support
