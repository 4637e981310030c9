// The incubation history as the programs record it: rows, events and sessions go through a
// bounded queue to a writer thread that commits them to one SQLite file a few times a second.
// Record and the session calls run on the caller's (UI) thread and never wait for the disk; the
// status callback runs on the writer thread. Owned by the window for the whole run.
//
// Nothing that happens to the file stops the program: a full disk, a folder without write
// access, a second program holding the write lock keep the rows in the queue (bounded; what does
// not fit is dropped and counted) and the writer tries again by itself. A file that is no history
// file, or one found damaged when opened or while written, is renamed
// NAME.unreadable-YYYYMMDD-HHMMSS with its log, never deleted, and a fresh file is begun with
// what waits in the queue. A path that names a folder or a special file is never opened.
//
// The writer sleeps while nothing waits. Rows that arrive after a quiet spell are committed at
// once; while they keep coming, one commit per commit interval takes all that waits.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "history/history_db.h"
#include "history/history_types.h"

namespace ovistat::history {

// The writer's own record of one commit, for tests and benchmarks: everything recorded before
// `taken` is in this commit or an earlier one, and on disk once the record is made.
struct CommitRecord {
    std::uint64_t committed = 0;                  // items ever committed, these included
    std::chrono::steady_clock::time_point taken;  // the last of them left the queue after this
    std::chrono::steady_clock::time_point done;   // the commit had returned by this
};

struct StoreOptions {
    // Rows and events held in memory at most, queued or waiting for the file: about half an
    // hour at the full line rate.
    std::size_t queue_capacity = 32768;
    // The writer commits this often while rows arrive; a kill loses at most this much.
    std::chrono::milliseconds commit_interval{250};
    // How long one write waits for another program's write lock before it reports and retries.
    std::chrono::milliseconds busy_timeout{1000};
    // Pause before the next attempt after a failed open or write.
    std::chrono::milliseconds retry_interval{1000};
    // How long the destructor goes on trying to write what is queued.
    std::chrono::milliseconds close_timeout{3000};
    std::string vfs;  // empty: the platform's own; tests name one that fails on purpose
    // A session begun again with the same program, port and start time continues the one the
    // file holds (DbOptions::resume_sessions): one store, many sources, a session each.
    bool resume_sessions = false;
    // Called on the writer thread whenever the condition or the count of dropped rows changes.
    std::function<void(const Status&)> on_status;
    // Called on the writer thread after every commit.
    std::function<void(const CommitRecord&)> on_commit;
};

class HistoryStore {
public:
    // Starts the writer, which opens (or creates) the file at `path`. Never throws for the file.
    HistoryStore(std::string path, StoreOptions options = {});
    // Writes what is queued (for at most close_timeout) and stops the writer.
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Every row and event recorded after this belongs to the new session.
    bool BeginSession(SessionInfo session);
    bool EndSession(std::int64_t end_ms);
    // False when the queue is full: the row or event is dropped and counted.
    bool Record(const LiveRow& row);
    bool Record(Event event);

    // Waits until everything recorded before the call is committed; false after `timeout`.
    bool Flush(std::chrono::milliseconds timeout);

    Status status() const;
    // Rows and events recorded and not yet committed.
    std::size_t queued() const;
    std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }
    // How often the writer has woken since the start (its idle cost).
    std::uint64_t wakeups() const { return wakeups_.load(std::memory_order_relaxed); }
    const std::string& path() const { return path_; }

private:
    bool Push(WriteItem item);
    void Run();
    void TryOpen();
    void TryWrite(bool after_set_aside = false);
    // Renames the file aside (unless `expected` no longer names it: then another writer has
    // already done so) and puts the event that says so at the head of the backlog.
    bool SetAside(const FileId& expected, Condition why);
    void Report(Condition condition, std::string detail);

    const std::string path_;
    const StoreOptions options_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;       // the writer: stop or flush
    std::condition_variable committed_;  // Flush callers
    std::vector<WriteItem> pending_;     // recorded, not yet taken by the writer
    std::size_t held_ = 0;               // taken by the writer, not yet committed
    std::uint64_t recorded_ = 0;         // items ever queued
    std::uint64_t written_ = 0;          // items ever committed (or given up at close)
    bool stop_ = false;
    bool flush_wanted_ = false;
    bool idle_ = false;  // the writer sleeps with nothing to do: a recorded item wakes it
    Status status_;
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<std::uint64_t> wakeups_{0};

    // Writer thread only.
    std::vector<WriteItem> incoming_;
    std::vector<WriteItem> backlog_;
    std::size_t own_items_ = 0;  // of the backlog, the writer's own (set-aside events)
    // Long ago: the first rows are committed at once.
    std::chrono::steady_clock::time_point last_take_ = std::chrono::steady_clock::time_point::min();
    std::unique_ptr<HistoryDb> db_;
    WriterSession session_;
    std::chrono::steady_clock::time_point next_attempt_{};
    Condition condition_ = Condition::kWriting;
    bool had_fault_ = false;
    std::uint64_t reported_dropped_ = 0;
    std::string set_aside_name_;
    Condition set_aside_why_ = Condition::kSetAside;
    std::string detail_;  // SQLite's message for the last failure

    std::thread writer_;
};

// The name a file is set aside under: `path` + ".unreadable-YYYYMMDD-HHMMSS" in local time, with
// "-2", "-3", ... when that name is taken.
std::string SetAsideName(const std::string& path, std::chrono::system_clock::time_point now);

}  // namespace ovistat::history
