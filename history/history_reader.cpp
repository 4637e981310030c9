#include "history/history_reader.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace ovistat::history {

namespace {

// A view reads the finest level that gives at most this many rows per pixel column: a few
// thousand rows at any width a screen has, and enough that a line looks as the rows would draw.
constexpr std::int64_t kRowsPerColumn = 12;

struct Finalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

std::int64_t FloorDiv(std::int64_t value, std::int64_t by) {
    std::int64_t q = value / by;
    if (value % by != 0 && value < 0) --q;
    return q;
}

std::string Column(sqlite3_stmt* statement, int index) {
    const unsigned char* text = sqlite3_column_text(statement, index);
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

std::string SummarySelect(Level level) {
    std::string sql = "SELECT b, s, n, t0, t1, v FROM ";
    sql += SummaryLevelOf(level).table;
    sql += " WHERE b >= ? AND b < ? ORDER BY b, s";
    return sql;
}

bool Wanted(const ViewQuery& query, std::int64_t session) {
    return query.sessions.empty() ||
           std::find(query.sessions.begin(), query.sessions.end(), session) != query.sessions.end();
}

}  // namespace

HistoryReader::HistoryReader(const std::string& path) : path_(path) {
    RefuseSpecialPath(path);
    file_ = FileIdOf(path);
    const int rc =
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw DbError(rc, message);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 1000);
    // A file cut short claims more pages than it holds, and SQLite then refuses all of it; in
    // this mode it reads the pages there are. The connection is read-only, so nothing else of
    // the mode can take effect.
    sqlite3_exec(db_, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
}

HistoryReader::~HistoryReader() {
    sqlite3_close_v2(db_);
}

void HistoryReader::Fail(int code) {
    throw DbError(code, sqlite3_errmsg(db_));
}

bool HistoryReader::Replaced() const {
    return FileIdOf(path_) != file_;
}

void HistoryReader::Check(int rc) {
    if (rc == SQLITE_DONE) return;
    if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB) {
        ++damage_met_;
        return;
    }
    Fail(rc);
}

void HistoryReader::Scan(const std::string& sql, std::int64_t from, std::int64_t to,
                         std::int64_t gap, bool unique,
                         const std::function<bool(sqlite3_stmt*)>& visit) {
    Statement statement(Prepare(sql.c_str()));
    std::int64_t next = from;
    std::int64_t skip = gap;
    while (next < to) {
        sqlite3_reset(statement.get());
        sqlite3_bind_int64(statement.get(), 1, next);
        sqlite3_bind_int64(statement.get(), 2, to);
        int rc;
        std::optional<std::int64_t> last;
        while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
            const std::int64_t key = sqlite3_column_int64(statement.get(), 0);
            // A damaged tree can lead back to keys already passed, round and round: in a sound
            // one they only grow (or repeat, where the key is not unique).
            if (key < next - (last ? 1 : 0) || (unique && last && key == *last)) {
                rc = SQLITE_CORRUPT;
                break;
            }
            last = key;
            if (!visit(statement.get())) return;
            next = key < INT64_MAX ? key + 1 : key;
            skip = gap;
        }
        if (rc == SQLITE_DONE) return;
        Check(rc);
        next = next > to - skip ? to : next + skip;
        skip = skip > INT64_MAX / 2 ? INT64_MAX : skip * 2;
    }
}

sqlite3_stmt* HistoryReader::Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
    if (rc != SQLITE_OK) Fail(rc);
    return statement;
}

std::vector<Session> HistoryReader::Sessions() {
    Statement statement(Prepare(
        "SELECT id, program, port, start_ms, coalesce(end_ms, 0) FROM sessions ORDER BY id"));
    std::vector<Session> sessions;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        Session session;
        session.id = sqlite3_column_int64(statement.get(), 0);
        session.info.program = Column(statement.get(), 1);
        session.info.port = Column(statement.get(), 2);
        session.info.start_ms = sqlite3_column_int64(statement.get(), 3);
        session.end_ms = sqlite3_column_int64(statement.get(), 4);
        sessions.push_back(std::move(session));
    }
    Check(rc);
    return sessions;
}

std::optional<std::pair<std::int64_t, std::int64_t>> HistoryReader::Extent() {
    // Each in a query of its own: SQLite takes min() or max() of a key from the ends of its tree
    // only when it is the query's one aggregate, and would otherwise read every row.
    Statement statement(
        Prepare("SELECT (SELECT min(k) FROM readings), (SELECT max(k) FROM readings)"));
    const int rc = sqlite3_step(statement.get());
    if (rc == SQLITE_ROW) {
        if (sqlite3_column_type(statement.get(), 0) == SQLITE_NULL) return std::nullopt;
        return std::pair{TimeOfKey(sqlite3_column_int64(statement.get(), 0)),
                         TimeOfKey(sqlite3_column_int64(statement.get(), 1))};
    }
    Check(rc);
    // The readings' ends are damaged: the hours they were summarised into still tell the span.
    Statement hours(Prepare("SELECT min(b), max(b) FROM hours"));
    const int hours_rc = sqlite3_step(hours.get());
    if (hours_rc != SQLITE_ROW) {
        Check(hours_rc);
        return std::nullopt;
    }
    if (sqlite3_column_type(hours.get(), 0) == SQLITE_NULL) return std::nullopt;
    return std::pair{sqlite3_column_int64(hours.get(), 0) * kHourMs,
                     sqlite3_column_int64(hours.get(), 1) * kHourMs + kHourMs - 1};
}

void HistoryReader::ForEachRow(std::int64_t from, std::int64_t to,
                               const std::function<bool(const StoredRow&)>& visit) {
    std::string sql = "SELECT k, s";
    for (int r = 1; r <= kReadingCount; ++r)
        sql += ", r" + std::to_string(r);
    sql += " FROM readings WHERE k >= ? AND k < ? ORDER BY k";
    StoredRow stored;
    // A second of rows past a damaged page at first.
    Scan(sql, KeyOf(from), KeyOf(to), 1000 * kKeySlots, true, [&](sqlite3_stmt* statement) {
        stored.row.time_ms = TimeOfKey(sqlite3_column_int64(statement, 0));
        stored.session = sqlite3_column_int64(statement, 1);
        stored.row.raw = {};
        stored.row.stale = 0;
        // A NULL is a reading not received fresh, or past the compact program's seventh: a row
        // with none of 8 to 11 is the compact program's.
        bool running_time = false;
        for (int r = 1; r <= kReadingCount; ++r) {
            if (sqlite3_column_type(statement, r + 1) == SQLITE_NULL) {
                stored.row.MarkStale(r);
                continue;
            }
            stored.row.raw[static_cast<std::size_t>(r)] = sqlite3_column_int(statement, r + 1);
            running_time = running_time || r > kCompactReadingCount;
        }
        stored.row.readings = running_time ? kReadingCount : kCompactReadingCount;
        if (!running_time)
            stored.row.stale = static_cast<std::uint16_t>(stored.row.stale & 0xFF);  // 1 to 7
        return visit(stored);
    });
}

std::vector<StoredRow> HistoryReader::Rows(std::int64_t from, std::int64_t to) {
    std::vector<StoredRow> rows;
    ForEachRow(from, to, [&](const StoredRow& row) {
        rows.push_back(row);
        return true;
    });
    return rows;
}

std::vector<StoredEvent> HistoryReader::Events(std::int64_t from, std::int64_t to) {
    std::vector<StoredEvent> events;
    Scan("SELECT t, s, kind, text, codes FROM events WHERE t >= ? AND t < ? ORDER BY t, id", from,
         to, 1000, false, [&](sqlite3_stmt* statement) {
             StoredEvent stored;
             stored.event.time_ms = sqlite3_column_int64(statement, 0);
             stored.session = sqlite3_column_int64(statement, 1);
             stored.event.kind = static_cast<EventKind>(sqlite3_column_int(statement, 2));
             stored.event.text = Column(statement, 3);
             stored.event.codes = Column(statement, 4);
             events.push_back(std::move(stored));
             return true;
         });
    return events;
}

std::vector<SummaryRow> HistoryReader::Summaries(Level level, std::int64_t from, std::int64_t to) {
    const std::int64_t bucket_ms = SummaryLevelOf(level).bucket_ms;
    std::vector<SummaryRow> rows;
    Scan(SummarySelect(level), FloorDiv(from, bucket_ms), FloorDiv(to - 1, bucket_ms) + 1, 1, false,
         [&](sqlite3_stmt* statement) {
             SummaryRow row;
             row.bucket = sqlite3_column_int64(statement, 0);
             row.session = sqlite3_column_int64(statement, 1);
             row.span = ReadSummary(statement, 2, row.bucket * bucket_ms);
             rows.push_back(row);
             return true;
         });
    return rows;
}

Level HistoryReader::ChooseLevel(const ViewQuery& query) {
    const std::int64_t most = kRowsPerColumn * std::max(query.width, 1);
    const std::int64_t span = std::max<std::int64_t>(query.to - query.from, 1);
    Level level = Level::kHour;
    for (const SummaryLevel& summary : kSummaryLevels) {
        if (span / summary.bucket_ms <= most) {
            level = summary.level;
            break;
        }
    }
    if (span / kMinuteMs > most) return level;
    // The minutes' counts tell how many raw rows the range holds, from no more rows than the
    // view itself may read.
    Statement statement(Prepare("SELECT coalesce(sum(n), 0) FROM minutes WHERE b BETWEEN ? AND ?"));
    sqlite3_bind_int64(statement.get(), 1, FloorDiv(query.from, kMinuteMs));
    sqlite3_bind_int64(statement.get(), 2, FloorDiv(query.to - 1, kMinuteMs));
    const int rc = sqlite3_step(statement.get());
    if (rc != SQLITE_ROW) {
        Check(rc);
        return level;
    }
    return sqlite3_column_int64(statement.get(), 0) <= most ? Level::kRaw : level;
}

View HistoryReader::Query(const ViewQuery& query) {
    View view;
    if (query.to <= query.from || query.width <= 0) return view;
    view.level = ChooseLevel(query);
    const std::int64_t width = query.width;
    const std::int64_t span = query.to - query.from;
    std::vector<Span> columns(static_cast<std::size_t>(width));
    auto add = [&](const Span& part) {
        const std::int64_t at = std::clamp<std::int64_t>(part.t_first, query.from, query.to - 1);
        const auto column = static_cast<std::size_t>((at - query.from) * width / span);
        Merge(columns[column], part);
        ++view.rows_read;
    };
    const std::uint64_t damage_before = damage_met_;
    if (view.level == Level::kRaw) {
        ForEachRow(query.from, query.to, [&](const StoredRow& row) {
            if (Wanted(query, row.session)) add(SpanOf(row.row));
            return true;
        });
    }
    // Rows behind a damaged page are still in their summaries: the finest of those draws the
    // range instead.
    std::vector<Span> raw_columns;
    std::int64_t raw_read = 0;
    if (view.level == Level::kRaw && damage_met_ != damage_before) {
        raw_columns.swap(columns);
        columns.assign(raw_columns.size(), Span{});
        raw_read = std::exchange(view.rows_read, 0);
        view.level = Level::kTenSeconds;
    }
    if (view.level != Level::kRaw) {
        for (const SummaryRow& row : Summaries(view.level, query.from, query.to)) {
            if (Wanted(query, row.session)) add(row.span);
        }
    }
    // The summaries are lost as well: the rows that could be read are all there is.
    if (!raw_columns.empty() && view.rows_read == 0) {
        columns.swap(raw_columns);
        view.rows_read = raw_read;
        view.level = Level::kRaw;
    }
    for (Span& column : columns) {
        if (column.count != 0) view.columns.push_back(column);
    }
    return view;
}

}  // namespace ovistat::history
