// Reading a history file back: sessions, events, rows, the stored summaries, and the view of a
// time range at a pixel width, drawn from raw rows or summaries so that any range
// costs a few thousand rows. Its own read-only connection, which never holds up the writer; one
// thread at a time (the history view's); owned by its caller.
//
// A damaged file is read as far as it can be: a query that meets a damaged page goes on past it
// with what lies beyond, and damaged() says that something could not be read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "history/history_db.h"
#include "history/span.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ovistat::history {

struct StoredRow {
    LiveRow row;
    std::int64_t session = 0;
    friend bool operator==(const StoredRow&, const StoredRow&) = default;
};

struct StoredEvent {
    Event event;
    std::int64_t session = 0;
    friend bool operator==(const StoredEvent&, const StoredEvent&) = default;
};

struct SummaryRow {
    std::int64_t bucket = 0;  // which ten seconds, minute or hour since 1970
    std::int64_t session = 0;
    Span span;
};

// Times are UTC milliseconds; a range is [from, to).
struct ViewQuery {
    std::int64_t from = 0;
    std::int64_t to = 0;
    int width = 1000;                    // pixel columns
    std::vector<std::int64_t> sessions;  // only these; empty: every session
};

struct View {
    Level level = Level::kRaw;
    std::int64_t rows_read = 0;  // rows or summary rows the view was made from
    // The non-empty pixel columns in time order, each the reduction of what falls into it.
    std::vector<Span> columns;
};

class HistoryReader {
public:
    // Opens the file read-only. Throws DbError (also when there is no file, and with
    // Fault::kNotAFile for a folder or a special file, which is never opened).
    explicit HistoryReader(const std::string& path);
    ~HistoryReader();
    HistoryReader(const HistoryReader&) = delete;
    HistoryReader& operator=(const HistoryReader&) = delete;

    std::vector<Session> Sessions();
    // Time of the first and the last row; nothing while the file holds no row.
    std::optional<std::pair<std::int64_t, std::int64_t>> Extent();
    // Rows in time order; `visit` returns false to stop.
    void ForEachRow(std::int64_t from, std::int64_t to,
                    const std::function<bool(const StoredRow&)>& visit);
    std::vector<StoredRow> Rows(std::int64_t from, std::int64_t to);
    std::vector<StoredEvent> Events(std::int64_t from, std::int64_t to);
    // The stored summaries of one level whose buckets overlap the range.
    std::vector<SummaryRow> Summaries(Level level, std::int64_t from, std::int64_t to);

    // What a query at this width reads from.
    Level ChooseLevel(const ViewQuery& query);
    View Query(const ViewQuery& query);

    // Some read met a damaged page: what was shown is what could be read.
    bool damaged() const { return damage_met_ != 0; }
    // The path names another file than the one open (the writer set this one aside).
    bool Replaced() const;

private:
    sqlite3_stmt* Prepare(const char* sql);
    [[noreturn]] void Fail(int code);
    // Steps `sql` (its first column the key, bound as ?1 <= key < ?2) from `from` to `to`;
    // past a damaged page it starts again further on, `gap` keys at first, twice as far each
    // time the same place fails; `unique` keys never repeat. `visit` returns false to stop.
    void Scan(const std::string& sql, std::int64_t from, std::int64_t to, std::int64_t gap,
              bool unique, const std::function<bool(sqlite3_stmt*)>& visit);
    // A read failed: damage is noted and the read ends with what it has; anything else throws.
    void Check(int rc);

    sqlite3* db_ = nullptr;
    std::string path_;
    FileId file_;
    std::uint64_t damage_met_ = 0;  // reads that met a damaged page
};

}  // namespace ovistat::history
