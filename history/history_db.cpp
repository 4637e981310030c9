/*
 * Opens a history database, makes sure it is one and is sound before changing it, and then appends
 * batches of rows, events and sessions. The constructor settles identity, integrity, journal mode
 * and schema in that order, and prepares the statements the later writes reuse. WriteBatch works
 * in one transaction: it inserts the items, gathers summaries in memory by level, bucket and
 * session, and merges them with the stored ones before it commits. SQLite failures leave as
 * DbError, with an open transaction rolled back by Fail, and condition() turns code and fault into
 * the reported state.
 */
#include "history/history_db.h"

#include <sqlite3.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <filesystem>
#include <map>
#include <tuple>

#include "history/history_texts.h"
#include "history/span.h"

namespace ovistat::history {

namespace {

// Rounds down where C++ division rounds toward zero, so a time before 1970 falls in the bucket
// that starts at or before it: -1 by 10000 gives -1, not 0. Without this, bucket 0 would span
// twice its length. `by` must be positive.
std::int64_t FloorDiv(std::int64_t value, std::int64_t by) {
    std::int64_t q = value / by;
    if (value % by != 0 && value < 0) --q;
    return q;
}

// The rows carry the session's id (0 and 1 cost no byte) and one integer per reading; an absent
// reading is NULL, which costs nothing either. The time is in the row's key, so it takes no index.
std::string SchemaSql() {
    std::string sql =
        "CREATE TABLE sessions(id INTEGER PRIMARY KEY, program TEXT NOT NULL, port TEXT NOT NULL,"
        " start_ms INTEGER NOT NULL, end_ms INTEGER);"
        "CREATE TABLE readings(k INTEGER PRIMARY KEY, s INTEGER NOT NULL";
    // The columns are named r1, r2 and so on; the insert statement and the integrity check build
    // the same names from the same count.
    for (int r = 1; r <= kReadingCount; ++r)
        sql += ", r" + std::to_string(r) + " INTEGER";
    sql +=
        ");"
        "CREATE TABLE events(id INTEGER PRIMARY KEY, t INTEGER NOT NULL, s INTEGER NOT NULL,"
        " kind INTEGER NOT NULL, text TEXT NOT NULL, codes TEXT NOT NULL);"
        "CREATE INDEX events_by_time ON events(t);";
    // A summary row: its bucket, the session, the count, the first and last time as offsets
    // (from the bucket's start, from the first), and the values packed (PackValues).
    for (const SummaryLevel& level : kSummaryLevels) {
        sql += "CREATE TABLE ";
        sql += level.table;
        sql +=
            "(b INTEGER NOT NULL, s INTEGER NOT NULL, n INTEGER NOT NULL, t0 INTEGER NOT NULL,"
            " t1 INTEGER NOT NULL, v BLOB NOT NULL, PRIMARY KEY(b, s)) WITHOUT ROWID;";
    }
    // Both marks are set by the same transaction that makes the tables, so another program finds
    // either an empty file or a complete, marked one.
    sql += "PRAGMA application_id=" + std::to_string(kApplicationId) + ";";
    sql += "PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
    return sql;
}

}  // namespace

// The statement must stand on a row. Times are rebuilt from offsets: with a bucket starting at
// 60000, t0 = 250 and t1 = 9000 give a first time of 60250 and a last one of 69250.
Span ReadSummary(sqlite3_stmt* statement, int first_column, std::int64_t bucket_start) {
    Span span;
    span.count = sqlite3_column_int64(statement, first_column);
    span.t_first = bucket_start + sqlite3_column_int64(statement, first_column + 1);
    span.t_last = span.t_first + sqlite3_column_int64(statement, first_column + 2);
    const auto* data =
        static_cast<const unsigned char*>(sqlite3_column_blob(statement, first_column + 3));
    // The size is asked after the blob, the order SQLite advises, since a conversion could change
    // the length. The pointer holds until the statement is stepped or reset, so the values are
    // unpacked at once.
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, first_column + 3));
    // A damaged summary counts its rows and times but shows no values.
    if (!UnpackValues(data, size, span)) span.first_mask = span.last_mask = span.range_mask = 0;
    return span;
}

const SummaryLevel& SummaryLevelOf(Level level) {
    for (const SummaryLevel& summary : kSummaryLevels) {
        if (summary.level == level) return summary;
    }
    // kRaw has no summary table; asked for it, this falls back to the last level, the hours.
    return kSummaryLevels[std::size(kSummaryLevels) - 1];
}

// The fault goes before the code because it is more exact: a folder is thrown with
// SQLITE_CANTOPEN, which by itself would read as kNoAccess.
Condition DbError::condition() const {
    switch (fault_) {
        case Fault::kForeign:
            return Condition::kSetAside;
        case Fault::kDamaged:
            return Condition::kDamaged;
        case Fault::kNotAFile:
            return Condition::kNotAFile;
        case Fault::kNone:
            break;
    }
    // The low byte of an extended code is its primary code: SQLITE_READONLY_DIRECTORY is 1544, and
    // 1544 & 0xff is 8, SQLITE_READONLY.
    switch (code_ & 0xff) {
        case SQLITE_FULL:
            return Condition::kDiskFull;
        case SQLITE_CANTOPEN:
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return Condition::kNoAccess;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return Condition::kBusy;
        case SQLITE_NOTADB:
            return Condition::kSetAside;
        // Met while writing: a page read back is not what SQLite wrote, and never will be.
        case SQLITE_CORRUPT:
            return Condition::kDamaged;
        default:
            return Condition::kFailed;
    }
}

// A full disk, a lock or refused access says nothing about the file's content, so those conditions
// give false and the file stays in place.
bool DbError::unreadable() const {
    const Condition c = condition();
    return c == Condition::kSetAside || c == Condition::kDamaged;
}

std::filesystem::path FileSystemPathOf(const std::string& utf8_path) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8_path.data()), utf8_path.size()));
}

PathKind KindOfPath(const std::string& path) {
    std::error_code ignored;
    // status() follows links, so a link to a folder counts as a folder. The error_code form does
    // not throw; a missing path or a failed lookup ends in the default case, and SQLite's own open
    // reports the trouble.
    switch (std::filesystem::status(FileSystemPathOf(path), ignored).type()) {
        case std::filesystem::file_type::directory:
            return PathKind::kFolder;
        case std::filesystem::file_type::character:
        case std::filesystem::file_type::block:
            return PathKind::kDevice;
        case std::filesystem::file_type::fifo:
            return PathKind::kPipe;
        case std::filesystem::file_type::socket:
            return PathKind::kSocket;
        case std::filesystem::file_type::unknown:
            return PathKind::kOther;
        default:
            return PathKind::kFileOrNone;
    }
}

void RefuseSpecialPath(const std::string& path) {
    const PathKind kind = KindOfPath(path);
    if (kind == PathKind::kFileOrNone) return;
    std::string line = "«" + path;
    if (kind == PathKind::kFolder) {
        line += texts::kFolderSuffix;
    } else {
        line += texts::kSpecialMiddle;
        line += kind == PathKind::kDevice   ? texts::kDeviceKind
                : kind == PathKind::kPipe   ? texts::kPipeKind
                : kind == PathKind::kSocket ? texts::kSocketKind
                                            : texts::kOtherKind;
        line += texts::kSpecialSuffix;
    }
    // The fault makes condition() answer kNotAFile, and unreadable() then stays false, so the
    // folder or device is not taken for a file to set aside.
    throw DbError(SQLITE_CANTOPEN, line, Fault::kNotAFile);
}

// Links are followed, so a link and its target give the same id. Failures give {0, 0}, which means
// two paths that name nothing compare equal.
FileId FileIdOf(const std::string& path) {
#if defined(_WIN32)
    // Windows' stat has no inode; the volume and the file's index tell files apart. Opened for
    // no access and shared every way, so no writer or reader of the file is disturbed.
    const HANDLE file = ::CreateFileW(FileSystemPathOf(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL got = ::GetFileInformationByHandle(file, &info);
    ::CloseHandle(file);
    if (!got) return {};
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
#else
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
#endif
}

namespace {

// Lets the checks below return or throw midway without leaving a statement open, which would keep
// a later sqlite3_close from closing the connection.
struct Finalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

bool Damaged(int rc) {
    return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
}

// Steps the statement to its end; the first line other than "ok" is a problem. An error code
// that means damage is one too; any other error (busy, no memory) is thrown as itself.
std::optional<std::string> Run(sqlite3* db, const std::string& sql, bool check_rows) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr);
    Statement statement(raw);
    // A failed prepare skips the loop and is judged below like a failed step. With check_rows
    // false the rows' content is ignored: that they can be stepped through is the test.
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(statement.get());
        if (rc == SQLITE_ROW && check_rows) {
            const auto* text =
                reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
            // A NULL becomes an empty line, which is not "ok" and so counts as a problem.
            const std::string line = text ? text : "";
            if (line != "ok") return line;
        }
    }
    if (rc == SQLITE_DONE) return std::nullopt;
    if (Damaged(rc)) return std::string(sqlite3_errmsg(db));
    throw DbError(rc, sqlite3_errmsg(db));
}

}  // namespace

// Damage comes back as text, which the constructor turns into Fault::kDamaged; other errors are
// thrown, so a busy file is not mistaken for a broken one.
std::optional<std::string> CheckIntegrity(sqlite3* db) {
    std::int64_t pages = 0;
    {
        sqlite3_stmt* raw = nullptr;
        int rc = sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &raw, nullptr);
        Statement statement(raw);
        if (rc == SQLITE_OK) rc = sqlite3_step(statement.get());
        if (rc == SQLITE_ROW) {
            pages = sqlite3_column_int64(statement.get(), 0);
        } else if (Damaged(rc)) {
            return std::string(sqlite3_errmsg(db));
        } else {
            throw DbError(rc, sqlite3_errmsg(db));
        }
    }
    if (pages <= kWholeCheckPages) return Run(db, "PRAGMA quick_check", true);
    for (const char* table : {"sessions", "events", "tens", "minutes", "hours"}) {
        if (auto problem = Run(db, std::string("PRAGMA quick_check(") + table + ")", true)) {
            return problem;
        }
    }
    // Reading a page checks its header and cells; the last rows lie on the path from the root
    // that every insert takes, the first ones on the path a view of the whole range starts on.
    std::string columns = "k, s";
    // Naming all the columns makes SQLite decode the rows instead of walking the keys alone.
    for (int r = 1; r <= kReadingCount; ++r)
        columns += ", r" + std::to_string(r);
    for (const char* order : {"DESC", "ASC"}) {
        if (auto problem =
                Run(db, "SELECT " + columns + " FROM readings ORDER BY k " + order + " LIMIT 1000",
                    false)) {
            return problem;
        }
    }
    return std::nullopt;
}

// A constructor that throws gets no destructor call, so the failure paths here close the
// connection themselves.
HistoryDb::HistoryDb(const std::string& path, const DbOptions& options)
    : resume_sessions_(options.resume_sessions) {
    // Comes before the open, which with SQLITE_OPEN_CREATE could already touch what the path
    // names.
    RefuseSpecialPath(path);
    // With NOMUTEX SQLite does not serialize calls on this connection, so two threads must not use
    // it at once.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags,
                                   options.vfs.empty() ? nullptr : options.vfs.c_str());
    if (rc != SQLITE_OK) {
        // A failed open usually still hands back a handle, which holds the message and has to be
        // closed; it is null when SQLite had no memory for one.
        const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw DbError(rc, message);
    }
    // Taken after the open, which creates a missing file; before it, a new file would give {0, 0}.
    file_ = FileIdOf(path);
    // Until the file has proved ours and sound, closing must not fold its log into it: a file
    // that is set aside keeps its bytes and its log as they were.
    KeepLogOnClose(true);
    try {
        // InsertRow needs the extended codes: a taken key must arrive as
        // SQLITE_CONSTRAINT_PRIMARYKEY, or it would give up instead of trying the next slot.
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, options.busy_timeout_ms);
        // Reading the header is what tells a file that is no database at all; nothing is
        // written into a database that is not ours (the store renames it aside, bytes intact),
        // so this comes before anything is changed.
        auto is_ours_or_empty = [this] {
            sqlite3_stmt* probe = Prepare(
                "SELECT (SELECT application_id FROM pragma_application_id),"
                " (SELECT count(*) FROM sqlite_master)");
            const int rc = sqlite3_step(probe);
            const std::int64_t application_id = sqlite3_column_int64(probe, 0);
            const std::int64_t objects = sqlite3_column_int64(probe, 1);
            sqlite3_finalize(probe);
            if (rc != SQLITE_ROW) {
                if (Damaged(rc)) {
                    // Either way the file counts as unreadable: corruption becomes kDamaged, while
                    // SQLITE_NOTADB becomes kSetAside by its code alone.
                    throw DbError(rc, sqlite3_errmsg(db_),
                                  (rc & 0xff) == SQLITE_CORRUPT ? Fault::kDamaged : Fault::kNone);
                }
                Fail(rc);
            }
            // A new file and a database with nothing in it look the same here, and both get the
            // schema. An id of 0 beside existing tables is refused below.
            if (application_id == 0 && objects == 0) return false;
            if (application_id != kApplicationId) {
                throw DbError(SQLITE_NOTADB, "not a history file", Fault::kForeign);
            }
            return true;
        };
        // The check runs before the switch to WAL, which writes to the file's header; a damaged
        // file must keep its bytes.
        if (is_ours_or_empty()) {
            if (auto problem = CheckIntegrity(db_)) {
                throw DbError(SQLITE_CORRUPT, *problem, Fault::kDamaged);
            }
        }
        // This and the synchronous setting stand before BEGIN because SQLite changes neither
        // inside a transaction.
        Exec("PRAGMA journal_mode=WAL");
        // WAL with FULL syncs the log at every commit, so a power cut loses nothing committed;
        // the writer commits a few times a second, so the cost is a few syncs a second.
        Exec(options.durability == Durability::kFull ? "PRAGMA synchronous=FULL"
                                                     : "PRAGMA synchronous=OFF");
        // Asked again inside the write lock, so two programs opening one new file make its
        // schema once.
        Exec("BEGIN IMMEDIATE");
        if (!is_ours_or_empty()) Exec(SchemaSql().c_str());
        Exec("COMMIT");
        // Parameters 1 and 2 are the key and the session, so reading r is parameter r + 2;
        // InsertRow binds by that rule.
        std::string insert = "INSERT INTO readings(k, s";
        for (int r = 1; r <= kReadingCount; ++r)
            insert += ", r" + std::to_string(r);
        insert += ") VALUES(?, ?";
        for (int r = 1; r <= kReadingCount; ++r)
            insert += ", ?";
        insert += ")";
        // Statements can be prepared only now, since preparing fails while the tables are missing.
        insert_row_ = Prepare(insert);
        insert_event_ =
            Prepare("INSERT INTO events(t, s, kind, text, codes) VALUES(?, ?, ?, ?, ?)");
        insert_session_ = Prepare("INSERT INTO sessions(program, port, start_ms) VALUES(?, ?, ?)");
        end_session_ = Prepare("UPDATE sessions SET end_ms = ? WHERE id = ?");
        // Without resuming, several sessions may share program, port and start; the highest id,
        // the latest one added, is taken.
        find_session_ = Prepare(
            "SELECT id FROM sessions WHERE program = ? AND port = ? AND start_ms = ?"
            " ORDER BY id DESC LIMIT 1");
        for (std::size_t l = 0; l < merge_.size(); ++l) {
            const std::string table = kSummaryLevels[l].table;
            find_[l] = Prepare("SELECT n, t0, t1, v FROM " + table + " WHERE b = ? AND s = ?");
            // REPLACE swaps the whole summary row, so the stored values must be merged in before
            // this runs or they are lost.
            merge_[l] = Prepare("INSERT OR REPLACE INTO " + table +
                                "(b, s, n, t0, t1, v) VALUES(?, ?, ?, ?, ?, ?)");
        }
        KeepLogOnClose(false);
    } catch (...) {
        // On a failure before the line above, the log is still marked to be kept, so this close
        // leaves it beside the file.
        Close();
        throw;
    }
}

void HistoryDb::KeepLogOnClose(bool keep) {
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, keep ? 1 : 0, nullptr);
}

HistoryDb::~HistoryDb() {
    Close();
}

void HistoryDb::Close() {
    // Makes a second call harmless: the handle is null after the first.
    if (db_ == nullptr) return;
    // Every statement goes, so the close is a real one: the last connection to leave a file
    // checkpoints it and removes its log.
    while (sqlite3_stmt* statement = sqlite3_next_stmt(db_, nullptr))
        sqlite3_finalize(statement);
    sqlite3_close(db_);
    db_ = nullptr;
}

void HistoryDb::Fail(int code) {
    // The message is copied first, because the ROLLBACK would replace it with its own result.
    const std::string message = sqlite3_errmsg(db_);
    // Autocommit is off while a transaction is open. SQLite ends some transactions itself on
    // errors such as a full disk, and then there is nothing left to roll back.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw DbError(code, message);
}

void HistoryDb::Exec(const char* sql) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) Fail(rc);
}

// The caller need not keep track of the statement for cleanup: Close finalizes whatever the
// connection still holds.
sqlite3_stmt* HistoryDb::Prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (rc != SQLITE_OK) Fail(rc);
    return statement;
}

// A successful statement is left unreset, so its next user must reset it before binding; SQLite
// refuses to bind to one that has been stepped and not reset.
void HistoryDb::Step(sqlite3_stmt* statement) {
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        sqlite3_reset(statement);
        Fail(rc);
    }
}

// Start, program and port are compared as well as the id, because ids are counted per file and
// another file may use the same number for a different session.
bool HistoryDb::HasSession(const WriterSession& session) {
    if (!session.info || session.id == 0) return false;
    sqlite3_stmt* probe = Prepare(
        "SELECT 1 FROM sessions WHERE id = ? AND start_ms = ? AND program = ? AND port = ?");
    sqlite3_bind_int64(probe, 1, session.id);
    sqlite3_bind_int64(probe, 2, session.info->start_ms);
    sqlite3_bind_text(probe, 3, session.info->program.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(probe, 4, session.info->port.c_str(), -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(probe);
    sqlite3_finalize(probe);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(rc);
    return rc == SQLITE_ROW;
}

// Writes the session's row on first need, so a session whose id was cleared for a new file appears
// there with its first item. With no session begun it returns 0, and rows and events are stored
// under 0.
std::int64_t HistoryDb::SessionId(WriterSession& session) {
    if (!session.info || session.id != 0) return session.id;
    sqlite3_reset(insert_session_);
    sqlite3_bind_text(insert_session_, 1, session.info->program.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert_session_, 2, session.info->port.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert_session_, 3, session.info->start_ms);
    Step(insert_session_);
    // Must be read right after the insert: the next insert on this connection, into whatever
    // table, replaces it.
    session.id = sqlite3_last_insert_rowid(db_);
    return session.id;
}

std::int64_t HistoryDb::FindSession(const SessionInfo& info) {
    const auto known = known_sessions_.find({info.program, info.port, info.start_ms});
    if (known != known_sessions_.end()) return known->second;
    sqlite3_reset(find_session_);
    sqlite3_bind_text(find_session_, 1, info.program.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(find_session_, 2, info.port.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(find_session_, 3, info.start_ms);
    const int rc = sqlite3_step(find_session_);
    // 0 stands for not found, which SessionId then takes as a session still to be inserted.
    const std::int64_t id = rc == SQLITE_ROW ? sqlite3_column_int64(find_session_, 0) : 0;
    sqlite3_reset(find_session_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(rc);
    return id;
}

std::int64_t HistoryDb::InsertRow(const LiveRow& row, std::int64_t session) {
    // Walks up from the first slot of the millisecond. A row 10 ms after the key epoch tries 40 to
    // 43, then 44, which already belongs to millisecond 11.
    for (std::int64_t key = KeyOf(row.time_ms);; ++key) {
        sqlite3_reset(insert_row_);
        sqlite3_bind_int64(insert_row_, 1, key);
        sqlite3_bind_int64(insert_row_, 2, session);
        for (int r = 1; r <= kReadingCount; ++r) {
            if (row.Fresh(r)) {
                sqlite3_bind_int(insert_row_, r + 2, row.raw[static_cast<std::size_t>(r)]);
            } else {
                sqlite3_bind_null(insert_row_, r + 2);
            }
        }
        const int rc = sqlite3_step(insert_row_);
        // The time is that of the key really used, which may be later than the row's own.
        if (rc == SQLITE_DONE) return TimeOfKey(key);
        sqlite3_reset(insert_row_);
        // A taken key undoes just this one insert and leaves the transaction open, so the loop can
        // go on; other errors end the batch.
        if (rc != SQLITE_CONSTRAINT_PRIMARYKEY) Fail(rc);
    }
}

void HistoryDb::WriteBatch(const std::vector<WriteItem>& items, WriterSession& session) {
    if (items.empty()) return;
    // Changes go to a copy, so after a rollback the caller does not hold the id of a session row
    // that no longer exists.
    WriterSession next = session;
    // Sessions begun or found in this batch: known for good once it is committed.
    std::map<std::tuple<std::string, std::string, std::int64_t>, std::int64_t> resumed;
    // Partial summaries of this batch by level, bucket and session.
    std::map<std::tuple<int, std::int64_t, std::int64_t>, Span> partial;
    // IMMEDIATE takes the write lock at once, so no other program can change a summary between its
    // reading and its replacement below.
    Exec("BEGIN IMMEDIATE");
    for (const WriteItem& item : items) {
        if (const auto* row = std::get_if<LiveRow>(&item)) {
            const std::int64_t s = SessionId(next);
            LiveRow written = *row;
            // Summaries follow the stored time: a row moved from 9999 to 10000 counts in the next
            // ten-second bucket, where readers find it.
            written.time_ms = InsertRow(*row, s);
            const Span span = SpanOf(written);
            // One row enters a bucket at each level: time 125000 goes to bucket 12 of the tens, 2
            // of the minutes and 0 of the hours.
            for (std::size_t l = 0; l < merge_.size(); ++l) {
                Merge(partial[{static_cast<int>(l),
                               FloorDiv(written.time_ms, kSummaryLevels[l].bucket_ms), s}],
                      span);
            }
        } else if (const auto* event = std::get_if<Event>(&item)) {
            const std::int64_t s = SessionId(next);
            sqlite3_reset(insert_event_);
            sqlite3_bind_int64(insert_event_, 1, event->time_ms);
            sqlite3_bind_int64(insert_event_, 2, s);
            sqlite3_bind_int(insert_event_, 3, static_cast<int>(event->kind));
            sqlite3_bind_text(insert_event_, 4, event->text.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert_event_, 5, event->codes.c_str(), -1, SQLITE_TRANSIENT);
            Step(insert_event_);
        } else if (const auto* info = std::get_if<SessionInfo>(&item)) {
            // A repeated start of the session in force changes nothing and needs no lookup.
            if (resume_sessions_ && next.info == *info && next.id != 0) continue;
            next.info = *info;
            // Clearing the id is what makes SessionId insert a row; otherwise the new session
            // would go on under the old one's id.
            next.id = 0;
            if (resume_sessions_) {
                const std::tuple<std::string, std::string, std::int64_t> key{
                    info->program, info->port, info->start_ms};
                const auto found = resumed.find(key);
                // Ids met earlier in this batch are held apart from known_sessions_, which must
                // not learn ids that a rollback would undo.
                next.id = found != resumed.end() ? found->second : FindSession(*info);
                resumed[key] = SessionId(next);
            } else {
                SessionId(next);
            }
        } else if (const auto* end = std::get_if<SessionEnd>(&item)) {
            // An end with no session begun is dropped. After an end the session stays in force, so
            // later items still belong to it until another start.
            if (next.info) {
                sqlite3_reset(end_session_);
                sqlite3_bind_int64(end_session_, 1, end->end_ms);
                sqlite3_bind_int64(end_session_, 2, SessionId(next));
                Step(end_session_);
            }
        }
    }
    // Each partial summary joins the stored one of its bucket.
    std::string packed;
    // The map's order groups the writes by level and then by bucket and session, the order of the
    // tables' keys.
    for (auto& [key, span] : partial) {
        const auto& [level, bucket, s] = key;
        const auto l = static_cast<std::size_t>(level);
        // The reverse of FloorDiv, also below zero: bucket -1 of the tens starts at -10000.
        const std::int64_t bucket_start = bucket * kSummaryLevels[l].bucket_ms;
        sqlite3_stmt* find = find_[l];
        sqlite3_reset(find);
        sqlite3_bind_int64(find, 1, bucket);
        sqlite3_bind_int64(find, 2, s);
        const int found = sqlite3_step(find);
        if (found == SQLITE_ROW) {
            const Span stored = ReadSummary(find, 0, bucket_start);
            // The copy is needed because `span` is about to take the stored summary, onto which
            // the batch's part is then merged.
            const Span added = span;
            span = stored;
            Merge(span, added);
        } else if (found != SQLITE_DONE) {
            sqlite3_reset(find);
            Fail(found);
        }
        // The stored blob has been unpacked by now, so the read can end before the same table is
        // written.
        sqlite3_reset(find);
        sqlite3_stmt* merge = merge_[l];
        sqlite3_reset(merge);
        sqlite3_bind_int64(merge, 1, bucket);
        sqlite3_bind_int64(merge, 2, s);
        sqlite3_bind_int64(merge, 3, span.count);
        // The form ReadSummary undoes: in the minute bucket starting at 120000, times 125000 to
        // 131000 are stored as 5000 and 6000.
        sqlite3_bind_int64(merge, 4, span.t_first - bucket_start);
        sqlite3_bind_int64(merge, 5, span.t_last - span.t_first);
        PackValues(span, packed);
        // SQLITE_STATIC makes no copy, so `packed` must stay unchanged until Step has run.
        sqlite3_bind_blob(merge, 6, packed.data(), static_cast<int>(packed.size()), SQLITE_STATIC);
        Step(merge);
    }
    Exec("COMMIT");
    // Reached only when the commit succeeded; if it throws, the caller's session and the known ids
    // stay as they were.
    session = next;
    known_sessions_.merge(resumed);
}

}  // namespace ovistat::history
