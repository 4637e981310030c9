#include "history/history_reader.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>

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
    sql += " WHERE b BETWEEN ? AND ? ORDER BY b, s";
    return sql;
}

bool Wanted(const ViewQuery& query, std::int64_t session) {
    return query.sessions.empty() ||
           std::find(query.sessions.begin(), query.sessions.end(), session) != query.sessions.end();
}

}  // namespace

HistoryReader::HistoryReader(const std::string& path) {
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
}

HistoryReader::~HistoryReader() {
    sqlite3_close_v2(db_);
}

void HistoryReader::Fail(int code) {
    throw DbError(code, sqlite3_errmsg(db_));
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
    if (rc != SQLITE_DONE) Fail(rc);
    return sessions;
}

std::optional<std::pair<std::int64_t, std::int64_t>> HistoryReader::Extent() {
    // Each in a query of its own: SQLite takes min() or max() of a key from the ends of its tree
    // only when it is the query's one aggregate, and would otherwise read every row.
    Statement statement(
        Prepare("SELECT (SELECT min(k) FROM readings), (SELECT max(k) FROM readings)"));
    const int rc = sqlite3_step(statement.get());
    if (rc != SQLITE_ROW) Fail(rc);
    if (sqlite3_column_type(statement.get(), 0) == SQLITE_NULL) return std::nullopt;
    return std::pair{TimeOfKey(sqlite3_column_int64(statement.get(), 0)),
                     TimeOfKey(sqlite3_column_int64(statement.get(), 1))};
}

void HistoryReader::ForEachRow(std::int64_t from, std::int64_t to,
                               const std::function<bool(const StoredRow&)>& visit) {
    std::string sql = "SELECT k, s";
    for (int r = 1; r <= kReadingCount; ++r)
        sql += ", r" + std::to_string(r);
    sql += " FROM readings WHERE k >= ? AND k < ? ORDER BY k";
    Statement statement(Prepare(sql.c_str()));
    sqlite3_bind_int64(statement.get(), 1, KeyOf(from));
    sqlite3_bind_int64(statement.get(), 2, KeyOf(to));
    int rc;
    StoredRow stored;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        stored.row.time_ms = TimeOfKey(sqlite3_column_int64(statement.get(), 0));
        stored.session = sqlite3_column_int64(statement.get(), 1);
        stored.row.raw = {};
        stored.row.readings = kReadingCount;
        for (int r = 1; r <= kReadingCount; ++r) {
            if (sqlite3_column_type(statement.get(), r + 1) == SQLITE_NULL) {
                // Absent readings are the tail from 8 on (the compact program's messages).
                stored.row.readings = std::min(stored.row.readings, r - 1);
                continue;
            }
            stored.row.raw[static_cast<std::size_t>(r)] =
                sqlite3_column_int(statement.get(), r + 1);
        }
        if (!visit(stored)) return;
    }
    if (rc != SQLITE_DONE) Fail(rc);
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
    Statement statement(Prepare(
        "SELECT t, s, kind, text, codes FROM events WHERE t >= ? AND t < ? ORDER BY t, id"));
    sqlite3_bind_int64(statement.get(), 1, from);
    sqlite3_bind_int64(statement.get(), 2, to);
    std::vector<StoredEvent> events;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        StoredEvent stored;
        stored.event.time_ms = sqlite3_column_int64(statement.get(), 0);
        stored.session = sqlite3_column_int64(statement.get(), 1);
        stored.event.kind = static_cast<EventKind>(sqlite3_column_int(statement.get(), 2));
        stored.event.text = Column(statement.get(), 3);
        stored.event.codes = Column(statement.get(), 4);
        events.push_back(std::move(stored));
    }
    if (rc != SQLITE_DONE) Fail(rc);
    return events;
}

std::vector<SummaryRow> HistoryReader::Summaries(Level level, std::int64_t from, std::int64_t to) {
    const std::string sql = SummarySelect(level);
    Statement statement(Prepare(sql.c_str()));
    const std::int64_t bucket_ms = SummaryLevelOf(level).bucket_ms;
    sqlite3_bind_int64(statement.get(), 1, FloorDiv(from, bucket_ms));
    sqlite3_bind_int64(statement.get(), 2, FloorDiv(to - 1, bucket_ms));
    std::vector<SummaryRow> rows;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        SummaryRow row;
        row.bucket = sqlite3_column_int64(statement.get(), 0);
        row.session = sqlite3_column_int64(statement.get(), 1);
        row.span = ReadSummary(statement.get(), 2, row.bucket * bucket_ms);
        rows.push_back(row);
    }
    if (rc != SQLITE_DONE) Fail(rc);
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
    if (rc != SQLITE_ROW) Fail(rc);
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
    if (view.level == Level::kRaw) {
        ForEachRow(query.from, query.to, [&](const StoredRow& row) {
            if (Wanted(query, row.session)) add(SpanOf(row.row));
            return true;
        });
    } else {
        for (const SummaryRow& row : Summaries(view.level, query.from, query.to)) {
            if (Wanted(query, row.session)) add(row.span);
        }
    }
    for (Span& column : columns) {
        if (column.count != 0) view.columns.push_back(column);
    }
    return view;
}

}  // namespace ovistat::history
