// One SQLite connection to a history file: the schema, the batch write that keeps the minute and
// hour summaries in step with the rows, and the classification of SQLite's errors into the
// conditions the store reports. Used by one thread at a time (the store's writer thread, or a
// benchmark's bulk loader); owned by whoever opened it.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "history/history_types.h"
#include "history/span.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ovistat::history {

// What the writer queue carries. A session start makes every later row and event its own; a
// session end stamps the session's end time.
struct SessionEnd {
    std::int64_t end_ms = 0;
};
using WriteItem = std::variant<LiveRow, Event, SessionInfo, SessionEnd>;

// The session rows and events belong to, kept by the writer across batches and files.
struct WriterSession {
    std::optional<SessionInfo> info;
    std::int64_t id = 0;  // its row in the open file; 0 until written there
};

// Why a file was refused, beyond SQLite's own code.
enum class Fault {
    kNone,
    kForeign,   // a database that is not ours
    kDamaged,   // ours (or no telling), and its integrity check or a write found it damaged
    kNotAFile,  // the path names a folder, a device, a pipe or a socket (or a link to one)
};

// SQLite's error code (extended) and message, and the fault it stands for.
class DbError : public std::runtime_error {
public:
    DbError(int code, const std::string& message, Fault fault = Fault::kNone)
        : std::runtime_error(message), code_(code), fault_(fault) {}
    int code() const { return code_; }
    Fault fault() const { return fault_; }
    // The condition the store reports for it.
    Condition condition() const;
    // The file can never be written as it is: set it aside rather than retry.
    bool unreadable() const;

private:
    int code_;
    Fault fault_;
};

// Where a path leads when SQLite must not open it: writing into a device or a pipe, or waiting
// for a pipe's writer, is never what keeping a history means, and SQLite would make its journal
// beside a device. A regular file, a missing one and a link to either are all fine.
enum class PathKind { kFileOrNone, kFolder, kDevice, kPipe, kSocket, kOther };
PathKind KindOfPath(const std::string& path);
// Throws DbError (Fault::kNotAFile) with the line that names the reason, unless the path is fine.
void RefuseSpecialPath(const std::string& path);

// The file system's path for a UTF-8 one: on Windows a narrow path would be read in the
// system's ANSI code page, and a user folder in Cyrillic would name no file.
std::filesystem::path FileSystemPathOf(const std::string& utf8_path);

// Which file a path names right now: device and inode (on Windows the volume and the file's
// index); {0, 0} when none. A file renamed by another program (or another writer setting it
// aside) no longer matches its path.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};
FileId FileIdOf(const std::string& path);

// Summary levels: the span of one summary row.
// Summaries per ten seconds, minute and hour, so that a view of an hour, a week or three weeks
// each reads a few thousand rows.
enum class Level { kRaw = 0, kTenSeconds = 1, kMinute = 2, kHour = 3 };
inline constexpr std::int64_t kTenSecondsMs = 10'000;
inline constexpr std::int64_t kMinuteMs = 60'000;
inline constexpr std::int64_t kHourMs = 3'600'000;
struct SummaryLevel {
    Level level;
    const char* table;
    std::int64_t bucket_ms;
};
inline constexpr SummaryLevel kSummaryLevels[] = {
    {Level::kTenSeconds, "tens", kTenSecondsMs},
    {Level::kMinute, "minutes", kMinuteMs},
    {Level::kHour, "hours", kHourMs},
};
// The table and bucket of a summary level (not kRaw).
const SummaryLevel& SummaryLevelOf(Level level);

enum class Durability {
    kFull,  // every commit reaches the disk before it returns (the store)
    kBulk,  // no syncing at all: generating test and benchmark files only
};

struct DbOptions {
    std::string vfs;  // empty: the platform's own
    int busy_timeout_ms = 1000;
    Durability durability = Durability::kFull;
    // A session start the file already holds (the same program, port and start time) continues
    // that session instead of beginning another: a recorder of many sources at once switches
    // between their sessions so.
    bool resume_sessions = false;
};

// The application id marks a file as ours ("OVST"); a database without it that holds tables
// belongs to someone else and is never written into.
// A row's key is its time as milliseconds since 2020 times four, plus a slot for rows that share
// a millisecond (two programs on one file, a clock set back). Keys until 2054 fit the six-byte
// form in which SQLite stores a key of this size anyway.
inline constexpr std::int64_t kKeyEpochMs = 1'577'836'800'000;  // 2020-01-01 00:00 UTC
inline constexpr std::int64_t kKeySlots = 4;
// Saturates, so that any range of times is a range of keys.
inline std::int64_t KeyOf(std::int64_t time_ms) {
    constexpr std::int64_t kLimit = INT64_MAX / kKeySlots;
    if (time_ms > kLimit + kKeyEpochMs) return INT64_MAX;
    if (time_ms < -kLimit + kKeyEpochMs) return INT64_MIN;
    return (time_ms - kKeyEpochMs) * kKeySlots;
}
inline std::int64_t TimeOfKey(std::int64_t key) {
    const std::int64_t q = key / kKeySlots - (key % kKeySlots < 0 ? 1 : 0);
    return q + kKeyEpochMs;
}

inline constexpr std::int32_t kApplicationId = 0x4F565354;
inline constexpr int kSchemaVersion = 1;

class HistoryDb {
public:
    // Opens or creates the file and its schema, in WAL mode, after its integrity check (a file
    // that fails it throws DbError with Fault::kDamaged). Throws DbError.
    HistoryDb(const std::string& path, const DbOptions& options);
    ~HistoryDb();
    HistoryDb(const HistoryDb&) = delete;
    HistoryDb& operator=(const HistoryDb&) = delete;

    // Writes the items in one transaction with their summaries; all or nothing. A row whose
    // millisecond is taken takes the next free slot of it, and only when all four are taken the
    // next millisecond. `session` is the session in force; it is updated only
    // when the batch is committed. Throws DbError; then nothing of the batch is written.
    void WriteBatch(const std::vector<WriteItem>& items, WriterSession& session);

    // A damaged file is closed as it is: its log is not folded into it (nor removed).
    void KeepLogOnClose(bool keep);

    // The file holds this session's row (the writer reopened the same file).
    bool HasSession(const WriterSession& session);

    sqlite3* handle() const { return db_; }
    // The file this connection has open, as it was named when opened.
    const FileId& file() const { return file_; }

private:
    void Close();
    void Exec(const char* sql);
    sqlite3_stmt* Prepare(const std::string& sql);
    void Step(sqlite3_stmt* statement);
    std::int64_t SessionId(WriterSession& session);
    // The id of the session the file holds for `info`, or 0.
    std::int64_t FindSession(const SessionInfo& info);
    std::int64_t InsertRow(const LiveRow& row, std::int64_t session);
    [[noreturn]] void Fail(int code);

    sqlite3* db_ = nullptr;
    FileId file_;
    sqlite3_stmt* insert_row_ = nullptr;
    sqlite3_stmt* insert_event_ = nullptr;
    sqlite3_stmt* insert_session_ = nullptr;
    sqlite3_stmt* end_session_ = nullptr;
    std::array<sqlite3_stmt*, std::size(kSummaryLevels)> find_{};
    std::array<sqlite3_stmt*, std::size(kSummaryLevels)> merge_{};
    bool resume_sessions_ = false;
    sqlite3_stmt* find_session_ = nullptr;
    // With resume_sessions: the sessions committed to this file, by program, port and start.
    std::map<std::tuple<std::string, std::string, std::int64_t>, std::int64_t> known_sessions_;
};

// The first problem a bounded integrity check finds in an open history file, or nothing. Every
// table but the readings is checked whole; the readings whole while the file is small, else
// their first and last pages, which are all a write touches and all that must be sound for
// recording to go on (a damaged page elsewhere is met, and skipped, by whoever reads it).
std::optional<std::string> CheckIntegrity(sqlite3* db);
// Files up to this many pages are checked whole (64 MiB at SQLite's usual 4 KiB pages).
inline constexpr std::int64_t kWholeCheckPages = 16384;

// A summary from the columns n, t0, t1, v of a statement, the first of them at `first_column`.
Span ReadSummary(sqlite3_stmt* statement, int first_column, std::int64_t bucket_start);

}  // namespace ovistat::history
