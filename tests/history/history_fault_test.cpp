// What the store does when the file cannot be written: a full disk, a folder without write
// access, another program holding the write lock, a file that is not a history file, a queue
// that overflows; and two programs writing one file at once.
#include <gtest/gtest.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#include "history/history_reader.h"
#include "history/history_store.h"
#include "history/history_texts.h"
#include "tests/history/failing_vfs.h"
#include "tests/history/history_test_support.h"
#include "tests/support/temp_folder.h"

namespace ovistat::history {
namespace {

using test_support::SequenceRow;
using test_support::TempFolder;
using test_support::WaitFor;

// Drives a real HistoryStore into trouble, waits until its status names the condition, lifts the
// obstacle where there is one to lift, and reads the file back through HistoryReader. Rows carry a
// running number in raw[1], so comparing Sequences with Iota exposes a lost, repeated or reordered
// row. Recorder supplies the short intervals and has to outlive the store that calls back into it.
// The disk-full tests flip SetDiskFull, which is not tied to one store, so each turns it off
// before its last Flush. Where a test forks, the stores are created only after the fork.
constexpr std::int64_t kT0 = 1'766'000'000'000;
// An upper bound for Flush, not a pause: Flush reports false if the rows are still unwritten when
// the time is up.
constexpr auto kWait = std::chrono::seconds(10);

// The store's options for a test: quick turns, and every status it reports kept.
struct Recorder {
    std::mutex mutex;
    std::vector<Status> seen;
    StoreOptions Options() {
        StoreOptions options;
        options.commit_interval = std::chrono::milliseconds(10);
        options.retry_interval = std::chrono::milliseconds(20);
        options.busy_timeout = std::chrono::milliseconds(50);
        // The callback holds a pointer to this Recorder, so the tests declare the recorder before
        // the store and it is destroyed after it. The lock is there because the store may report
        // from its writer's thread while the test's own thread is running.
        options.on_status = [this](const Status& status) {
            std::lock_guard lock(mutex);
            seen.push_back(status);
        };
        return options;
    }
    bool Saw(Condition condition) {
        std::lock_guard lock(mutex);
        for (const Status& s : seen) {
            if (s.condition == condition) return true;
        }
        return false;
    }
};

// Returns the numbers in the order the reader yields the rows, unsorted, so a comparison also
// checks order. Rows of different sessions come out mixed together.
std::vector<std::int32_t> Sequences(const std::string& path) {
    std::vector<std::int32_t> seqs;
    HistoryReader reader(path);
    for (const StoredRow& row : reader.Rows(0, INT64_MAX))
        seqs.push_back(row.row.raw[1]);
    return seqs;
}

// Half-open like the reader's ranges: Iota(0, 3) gives 0, 1, 2, and from >= to gives an empty
// list.
std::vector<std::int32_t> Iota(int from, int to) {
    std::vector<std::int32_t> v;
    for (int i = from; i < to; ++i)
        v.push_back(i);
    return v;
}

// Binary mode keeps line ends from being translated, so the comparison is byte for byte. A file
// that cannot be opened gives an empty string.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(HistoryFaults, FullDiskHoldsRowsAndResumes) {
    TempFolder folder("history-fault");
    const std::string path = (folder.path() / "h.sqlite").string();
    Recorder recorder;
    StoreOptions options = recorder.Options();
    options.vfs = test_support::FailingVfs();
    HistoryStore store(path, options);
    store.BeginSession({"ovistat", "p", kT0});
    // These ten rows are committed while the disk still has room, so the failure strikes a file
    // that already holds a session and rows.
    for (int i = 0; i < 10; ++i)
        store.Record(SequenceRow(kT0 + i, i));
    ASSERT_TRUE(store.Flush(kWait));
    test_support::SetDiskFull(true);
    // These 390 rows arrive while nothing can be written and must all fit in the queue at its
    // default capacity, because 0 to 399 are expected in the file afterwards.
    for (int i = 10; i < 400; ++i)
        store.Record(SequenceRow(kT0 + i * 10, i));
    EXPECT_TRUE(WaitFor([&] { return store.status().condition == Condition::kDiskFull; }));
    EXPECT_EQ(store.status().text, texts::kDiskFull);
    // With the disk still full, Flush has to give up after its 100 ms and say so, rather than
    // block or claim success.
    EXPECT_FALSE(store.Flush(std::chrono::milliseconds(100)));
    test_support::SetDiskFull(false);
    ASSERT_TRUE(store.Flush(kWait));
    EXPECT_EQ(store.status().condition, Condition::kWriting);
    // The condition is back to plain writing; only the text still tells that there was an
    // interruption.
    EXPECT_EQ(store.status().text, texts::kResumed);
    EXPECT_EQ(Sequences(path), Iota(0, 400));
    HistoryReader reader(path);
    // The times span under four seconds and kT0 lies about 33 minutes into its hour, so a single
    // hourly summary covers them. A count of 400 shows that retried batches were added to the
    // summary exactly once.
    EXPECT_EQ(reader.Summaries(Level::kHour, 0, INT64_MAX).at(0).span.count, 400);
}

TEST(HistoryFaults, OverflowDropsCountsAndSays) {
    TempFolder folder("history-fault");
    const std::string path = (folder.path() / "h.sqlite").string();
    Recorder recorder;
    StoreOptions options = recorder.Options();
    options.vfs = test_support::FailingVfs();
    options.queue_capacity = 64;
    {
        HistoryStore store(path, options);
        ASSERT_TRUE(store.Flush(kWait));  // the file exists before the disk fills
        test_support::SetDiskFull(true);
        int accepted = 0;
        // Rows whose commit fails keep their places in the queue, so 64 of the 100 are accepted
        // and the other 36 are refused. The refused ones are the latest, which is why the file
        // ends up with 0 to 63.
        for (int i = 0; i < 100; ++i)
            accepted += store.Record(SequenceRow(kT0 + i, i)) ? 1 : 0;
        EXPECT_EQ(accepted, 64);
        EXPECT_EQ(store.dropped(), 36u);
        // dropped() is read directly above, but the status may catch up later, so this one is
        // waited for.
        EXPECT_TRUE(WaitFor([&] { return store.status().dropped == 36; }));
        EXPECT_EQ(store.status().text,
                  std::string(texts::kDiskFull) + " " + std::string(texts::kDroppedPrefix) + "36.");
        test_support::SetDiskFull(false);
        ASSERT_TRUE(store.Flush(kWait));
    }
    EXPECT_EQ(Sequences(path), Iota(0, 64));
}

// Root writes into any folder; the store then runs in a child that has given up root.
TEST(HistoryFaults, FolderWithoutWriteAccessWaitsAndResumes) {
    TempFolder folder("history-fault");
    const std::filesystem::path data = folder.path() / "data";
    // The parent folder is opened to other users so that the child can reach data after changing
    // its user. Mode 0555 on data then lets it enter but not create the file.
    std::filesystem::create_directory(data);
    ::chmod(folder.path().c_str(), 0755);
    ::chmod(data.c_str(), 0555);
    const std::string path = (data / "h.sqlite").string();
    // The up pipe carries the child's word that it has seen the refusal; the down pipe carries the
    // parent's word that access is restored.
    int up[2], down[2];
    ASSERT_EQ(::pipe(up), 0);
    ASSERT_EQ(::pipe(down), 0);
    // The fork comes before any store exists, since only the calling thread lives on in a child
    // and a writer thread would be missing there.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user is no longer root, the process may not change its
        // group.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
        // Test assertions made in the child would not reach the parent's results, so the exit code
        // names the step that failed, from 10 to 15.
        int code = 0;
        {
            Recorder recorder;
            HistoryStore store(path, recorder.Options());
            for (int i = 0; i < 20; ++i)
                store.Record(SequenceRow(kT0 + i, i));
            if (!WaitFor([&] { return store.status().condition == Condition::kNoAccess; }))
                code = 11;
            const std::string expected =
                std::string(texts::kNoAccessPrefix) + path + std::string(texts::kNoAccessSuffix);
            if (code == 0 && store.status().text != expected) code = 12;
            char go = 0;
            // Sent even after code 11 or 12, so that the parent does not sit out its poll. The
            // read then holds the child until the folder is writable.
            if (::write(up[1], "R", 1) != 1 || ::read(down[0], &go, 1) != 1) code = 13;
            if (code == 0 && !store.Flush(kWait)) code = 14;
            if (code == 0 && store.status().text != texts::kResumed) code = 15;
        }
        ::_exit(code);
    }
    pollfd ready{up[0], POLLIN, 0};
    // Bounds the wait at ten seconds, as a plain read would hang if the child never reported: the
    // parent itself keeps the pipe's write end open.
    ASSERT_EQ(::poll(&ready, 1, 10'000), 1);
    char byte;
    ASSERT_EQ(::read(up[0], &byte, 1), 1);
    ::chmod(data.c_str(), 0777);
    ASSERT_EQ(::write(down[1], "G", 1), 1);
    int status = 0;
    // The child's store is closed before it exits, so after this wait the file is complete and can
    // be read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (int fd : {up[0], up[1], down[0], down[1]})
        ::close(fd);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Sequences(path), Iota(0, 20));
}

TEST(HistoryFaults, FileLockedByAnotherProgramWaitsAndResumes) {
    TempFolder folder("history-fault");
    const std::string path = (folder.path() / "h.sqlite").string();
    Recorder recorder;
    HistoryStore store(path, recorder.Options());
    store.Record(SequenceRow(kT0, 0));
    ASSERT_TRUE(store.Flush(kWait));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // IMMEDIATE takes SQLite's write lock at once, without writing anything. The Flush above
    // matters: it leaves the file in existence and the store with no rows to commit, so the lock
    // is free to take.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    for (int i = 1; i < 200; ++i)
        store.Record(SequenceRow(kT0 + i, i));
    EXPECT_TRUE(WaitFor([&] { return store.status().condition == Condition::kBusy; }));
    EXPECT_EQ(store.status().text, texts::kBusy);
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    ASSERT_TRUE(store.Flush(kWait));
    EXPECT_EQ(store.status().text, texts::kResumed);
    EXPECT_EQ(Sequences(path), Iota(0, 200));
}

// A file that is no history file is renamed with its bytes untouched, and a fresh one begun.
TEST(HistoryFaults, FileThatIsNoHistoryIsSetAside) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"not a database",
         [](const std::string& path) {
             std::ofstream(path, std::ios::binary) << std::string(5000, 'x') << "\n\x01\x02";
         }},
        {"another program's database",
         [](const std::string& path) {
             // A valid SQLite file, so opening it succeeds; the store has to tell from its
             // contents that it is no history.
             sqlite3* db = nullptr;
             sqlite3_open(path.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE notes(text); INSERT INTO notes VALUES('keep me')",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder("history-fault");
        const std::string path = (folder.path() / "h.sqlite").string();
        c.make(path);
        const std::string before = Bytes(path);
        Recorder recorder;
        {
            HistoryStore store(path, recorder.Options());
            for (int i = 0; i < 30; ++i)
                store.Record(SequenceRow(kT0 + i, i));
            ASSERT_TRUE(store.Flush(kWait));
            // The condition stays kSetAside even after a successful flush, unlike a resumed store,
            // which returns to kWriting.
            EXPECT_EQ(store.status().condition, Condition::kSetAside);
            EXPECT_NE(store.status().text.find(".unreadable-"), std::string::npos);
        }
        std::vector<std::string> aside;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            const std::string name = entry.path().filename().string();
            // rfind with position 0 tests for a prefix, which passes over the fresh h.sqlite
            // itself.
            if (name.rfind("h.sqlite.unreadable-", 0) == 0) aside.push_back(entry.path().string());
        }
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(Bytes(aside[0]) == before) << "the set-aside file keeps its bytes";
        EXPECT_EQ(Sequences(path), Iota(0, 30));
    }
}

TEST(HistoryFaults, SetAsideNameNeverTakesAnExistingFile) {
    TempFolder folder("history-fault");
    const std::string path = (folder.path() / "h.sqlite").string();
    // One fixed time for both calls forces the same name twice; with two clock readings the second
    // might fall in the next second and never collide.
    const auto now = std::chrono::system_clock::now();
    const std::string first = SetAsideName(path, now);
    EXPECT_EQ(first.rfind(path + ".unreadable-", 0), 0u);
    EXPECT_EQ(first.size(), path.size() + std::string(".unreadable-YYYYMMDD-HHMMSS").size());
    // SetAsideName only proposes a name, so the test creates the file itself to make that name
    // taken.
    std::ofstream(first) << "taken";
    const std::string second = SetAsideName(path, now);
    EXPECT_EQ(second, first + "-2");
}

// Two programs on one file, both as fast as they can and on the very same milliseconds: each
// keeps every row of its own, in its order, with its times.
TEST(HistoryFaults, TwoProgramsOnOneFileKeepEveryRow) {
    TempFolder folder("history-fault");
    const std::string path = (folder.path() / "h.sqlite").string();
    constexpr int kRows = 3000;
    auto record = [&](const char* port) {
        Recorder recorder;
        HistoryStore store(path, recorder.Options());
        store.BeginSession({"ovistat", port, kT0});
        for (int i = 0; i < kRows; ++i) {
            // Record returns false when the queue is full; trying the same row again keeps the
            // sequence free of gaps.
            while (!store.Record(SequenceRow(kT0 + i, i)))
                std::this_thread::yield();
        }
        return store.Flush(kWait);
    };
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    // _exit ends the child here, without running the destructors of its copies of the parent's
    // objects or the remaining tests.
    if (other == 0) ::_exit(record("B") ? 0 : 1);
    EXPECT_TRUE(record("A"));
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    HistoryReader reader(path);
    const std::vector<Session> sessions = reader.Sessions();
    ASSERT_EQ(sessions.size(), 2u);
    std::map<std::int64_t, std::vector<std::int32_t>> by_session;
    for (const StoredRow& row : reader.Rows(0, INT64_MAX)) {
        by_session[row.session].push_back(row.row.raw[1]);
        // Rebuilds the row from its number alone: number 5 must lie at kT0 + 5. Each millisecond
        // gets just two rows, one per program, and four can share one, so no time should have been
        // shifted.
        EXPECT_EQ(row.row, SequenceRow(kT0 + row.row.raw[1], row.row.raw[1])) << "time and values";
    }
    // A session without rows would give an empty list here and fail against the 3000 numbers
    // expected.
    for (const Session& session : sessions)
        EXPECT_EQ(by_session[session.id], Iota(0, kRows));
}

}  // namespace
}  // namespace ovistat::history
