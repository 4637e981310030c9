// Damaged history files, made by the test from sound ones: a table's root page, an index, a page
// in the middle of the readings, a file cut off mid-page, a log damaged or left from a crash
// beside a database that replaced its own. Each is opened by the store (it must set a damaged
// file aside and go on recording) and by the reader (it must show what can be read and say the
// file is damaged); and paths that are no file at all.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>

#include "history/history_reader.h"
#include "history/history_store.h"
#include "history/history_texts.h"
#include "tests/history/damaged_files.h"
#include "tests/history/history_test_support.h"
#include "tests/support/temp_folder.h"

namespace ovistat::history {
namespace {

namespace fs = std::filesystem;
using test_support::AsideFiles;
using test_support::FileBytes;
using test_support::RootPage;
using test_support::SequenceRow;
using test_support::SqlInteger;
using test_support::TempFolder;
using test_support::WaitFor;

constexpr std::int64_t kT0 = 1'766'000'000'000;
constexpr auto kWait = std::chrono::seconds(10);
constexpr int kRows = 6000;  // a readings tree of two levels, so a leaf can fail alone

StoreOptions Quick() {
    StoreOptions options;
    options.commit_interval = std::chrono::milliseconds(10);
    options.retry_interval = std::chrono::milliseconds(20);
    return options;
}

// Rows [from, to), one every 100 ms, with an event every hundredth row.
void Write(HistoryStore& store, int from, int to) {
    for (int i = from; i < to; ++i) {
        while (!store.Record(SequenceRow(kT0 + i * 100LL, i)))
            std::this_thread::yield();
        if (i % 100 == 0) store.Record(Event{kT0 + i * 100LL, EventKind::kStart, "START", ""});
    }
}

// A sound history of kRows rows, closed (its log folded in).
void MakeHistory(const std::string& path) {
    HistoryStore store(path, Quick());
    store.BeginSession({"ovistat", "p", kT0});
    Write(store, 0, kRows);
    ASSERT_TRUE(store.Flush(kWait));
}

// The same, from a program killed after its last commit: the log is left beside the file.
void MakeCrashedHistory(const std::string& path, int from, int to) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto* store = new HistoryStore(path, Quick());  // never destroyed: no close, no fold
        store->BeginSession({"ovistat", "crashed", kT0});
        for (int part = from; part < to; part += 500) {
            Write(*store, part, std::min(part + 500, to));
            if (!store->Flush(kWait)) ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(fs::exists(path + "-wal"));
}

std::string IntegrityOf(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr);
    const std::string result =
        sqlite3_step(statement) == SQLITE_ROW
            ? reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))
            : sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

void Overwrite(const std::string& path, std::int64_t offset, const std::string& bytes) {
    ASSERT_TRUE(test_support::Overwrite(path, offset, bytes));
}

void ZeroPage(const std::string& path, std::int64_t page) {
    ASSERT_TRUE(test_support::ZeroPageHeader(path, page));
}

struct Damage {
    const char* name;
    std::function<void(const std::string&)> make;  // on a sound, closed history
    bool rows_lost;                                // some rows can no longer be read
};

const std::vector<Damage>& Damages() {
    static const std::vector<Damage> damages = {
        {"the readings' root page",
         [](const std::string& p) { ZeroPage(p, RootPage(p, "readings")); }, true},
        {"the events' index",
         [](const std::string& p) { ZeroPage(p, RootPage(p, "events_by_time")); }, false},
        {"a page amid the readings",
         [](const std::string& p) {
             ZeroPage(p, SqlInteger(p,
                                    "SELECT pageno FROM dbstat WHERE name = 'readings' AND"
                                    " pagetype = 'leaf' ORDER BY pageno LIMIT 1 OFFSET"
                                    " (SELECT count(*) / 2 FROM dbstat WHERE name = 'readings'"
                                    " AND pagetype = 'leaf')"));
         },
         true},
        {"a file cut off mid-page",
         [](const std::string& p) {
             const std::int64_t size = SqlInteger(p, "PRAGMA page_size");
             fs::resize_file(p, fs::file_size(p) - static_cast<std::uintmax_t>(size * 5 / 2));
         },
         true},
    };
    return damages;
}

// What the reader shows of a damaged copy: only rows that were written, in order, and a word
// that the file is damaged.
void ExpectReadAsFarAsItCan(const std::string& copy, bool rows_lost) {
    SCOPED_TRACE("read by the view's reader");
    HistoryReader reader(copy);
    std::int64_t last = -1;
    std::size_t count = 0;
    for (const StoredRow& stored : reader.Rows(0, INT64_MAX)) {
        const std::int32_t seq = stored.row.raw[1];
        ASSERT_EQ(stored.row, SequenceRow(kT0 + seq * 100LL, seq));
        ASSERT_GT(seq, last);
        last = seq;
        ++count;
    }
    const View view = reader.Query({kT0, kT0 + kRows * 100LL, 1000, {}});
    reader.Events(0, INT64_MAX);
    reader.Sessions();
    reader.Extent();
    EXPECT_TRUE(reader.damaged());
    if (rows_lost) {
        EXPECT_LT(count, static_cast<std::size_t>(kRows));
    } else {
        EXPECT_EQ(count, static_cast<std::size_t>(kRows));
    }
    // A page amid the rows costs those rows only; the view draws from what is left.
    if (count > 0) {
        EXPECT_FALSE(view.columns.empty());
    }
}

TEST(HistoryDamage, DamagedFileIsSetAsideAndRecordingGoesOn) {
    for (const Damage& damage : Damages()) {
        SCOPED_TRACE(damage.name);
        TempFolder folder("history-damage");
        const std::string path = (folder.path() / "h.sqlite").string();
        const std::string copy = (folder.path() / "copy.sqlite").string();
        MakeHistory(path);
        damage.make(path);
        fs::copy_file(path, copy);
        const std::string before = FileBytes(path);

        std::mutex mutex;
        std::vector<Status> statuses;
        StoreOptions options = Quick();
        options.on_status = [&](const Status& status) {
            std::lock_guard lock(mutex);
            statuses.push_back(status);
        };
        {
            HistoryStore store(path, options);
            store.BeginSession({"ovistat", "p", kT0 + kRows * 100LL});
            for (int i = 0; i < 30; ++i)
                store.Record(SequenceRow(kT0 + (kRows + i) * 100LL, kRows + i));
            ASSERT_TRUE(store.Flush(kWait));
            EXPECT_EQ(store.status().condition, Condition::kDamaged);
        }
        const std::vector<std::string> aside = AsideFiles(folder.path(), "h.sqlite");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(FileBytes(aside[0]) == before) << "the damaged file keeps its bytes";
        {
            std::lock_guard lock(mutex);
            ASSERT_EQ(statuses.size(), 1u) << "one line says so";
            EXPECT_EQ(statuses[0].text, std::string(texts::kDamagedPrefix) + path +
                                            std::string(texts::kDamagedMiddle) + aside[0] +
                                            std::string(texts::kDamagedSuffix));
        }
        // The fresh file: sound, every row that waited, and one event that says where the old
        // file went.
        EXPECT_EQ(IntegrityOf(path), "ok");
        HistoryReader fresh(path);
        const std::vector<StoredRow> rows = fresh.Rows(0, INT64_MAX);
        ASSERT_EQ(rows.size(), 30u);
        EXPECT_EQ(rows.front().row, SequenceRow(kT0 + kRows * 100LL, kRows));
        const std::vector<StoredEvent> events = fresh.Events(0, INT64_MAX);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].event.kind, EventKind::kHistorySetAside);
        EXPECT_NE(events[0].event.text.find(aside[0]), std::string::npos);
        EXPECT_EQ(fresh.Sessions().size(), 1u);

        try {
            ExpectReadAsFarAsItCan(copy, damage.rows_lost);
        } catch (const DbError& error) {
            ADD_FAILURE() << "the reader gave up: " << error.what();
        }
    }
}

// Damage that appears while the store writes (a page of the open file overwritten behind its
// back) is met by the next write: that batch and the rest go into a fresh file.
TEST(HistoryDamage, DamageMetWhileWritingSetsAsideWithoutLoss) {
    TempFolder folder("history-damage");
    const std::string path = (folder.path() / "h.sqlite").string();
    HistoryStore store(path, Quick());
    store.BeginSession({"ovistat", "p", kT0});
    Write(store, 0, kRows);
    ASSERT_TRUE(store.Flush(kWait));
    // Fold the log into the file so the damage is what every reader of the page sees, and
    // commit elsewhere so the store's connection drops its cached pages.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    ZeroPage(path, RootPage(path, "readings"));
    ASSERT_EQ(sqlite3_exec(other, "UPDATE sessions SET port = port", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    for (int i = kRows; i < kRows + 40; ++i)
        store.Record(SequenceRow(kT0 + i * 100LL, i));
    ASSERT_TRUE(store.Flush(kWait));
    EXPECT_EQ(store.status().condition, Condition::kDamaged);
    ASSERT_EQ(AsideFiles(folder.path(), "h.sqlite").size(), 1u);
    HistoryReader fresh(path);
    const std::vector<StoredRow> rows = fresh.Rows(0, INT64_MAX);
    ASSERT_EQ(rows.size(), 40u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int seq = kRows + static_cast<int>(i);
        EXPECT_EQ(rows[i].row, SequenceRow(kT0 + seq * 100LL, seq));
    }
    // The session goes on in the fresh file under its own name.
    ASSERT_EQ(fresh.Sessions().size(), 1u);
    EXPECT_EQ(fresh.Sessions()[0].info.port, "p");
}

// The log: a damaged frame ends what SQLite takes from it (the file is sound at the commit
// before); a log left beside a database that replaced its own is either taken whole or found
// damaged. Either way recording goes on and nothing of the new rows is lost.
TEST(HistoryDamage, LeftoverOrDamagedLogNeverStopsRecording) {
    struct Case {
        const char* name;
        std::function<void(const std::string&, const fs::path&)> make;
    };
    const Case cases[] = {
        {"a damaged frame in the log",
         [](const std::string& path, const fs::path&) {
             MakeCrashedHistory(path, 0, 3000);
             Overwrite(path + "-wal",
                       static_cast<std::int64_t>(fs::file_size(path + "-wal") * 6 / 10),
                       std::string(64, '\xff'));
         }},
        {"a crashed program's log beside another file",
         [](const std::string& path, const fs::path& folder) {
             MakeHistory(path);
             MakeCrashedHistory(path, kRows, kRows + 2000);
             // Another history, smaller and laid out otherwise.
             const std::string other = (folder / "other.sqlite").string();
             {
                 HistoryStore store(other, Quick());
                 store.BeginSession({"ovistat-compact", "other", kT0});
                 Write(store, 0, 700);
             }
             fs::remove(path + "-shm");
             fs::copy_file(other, path, fs::copy_options::overwrite_existing);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder("history-damage");
        const std::string path = (folder.path() / "h.sqlite").string();
        const std::string copy = (folder.path() / "copy.sqlite").string();
        c.make(path, folder.path());
        fs::copy_file(path, copy);
        fs::copy_file(path + "-wal", copy + "-wal");
        {
            // The view's reader first: it reads without throwing, and only rows that were
            // written, in order.
            SCOPED_TRACE("read by the view's reader");
            HistoryReader reader(copy);
            std::int64_t last = -1;
            for (const StoredRow& stored : reader.Rows(0, INT64_MAX)) {
                const std::int32_t seq = stored.row.raw[1];
                ASSERT_EQ(stored.row, SequenceRow(kT0 + seq * 100LL, seq));
                ASSERT_GT(seq, last);
                last = seq;
            }
            reader.Query({kT0, kT0 + 10'000'000, 1000, {}});
        }
        constexpr int kNew = 100'000;
        {
            HistoryStore store(path, Quick());
            store.BeginSession({"ovistat", "after", kT0 + kNew * 100LL});
            for (int i = kNew; i < kNew + 30; ++i)
                store.Record(SequenceRow(kT0 + i * 100LL, i));
            ASSERT_TRUE(store.Flush(kWait));
            const Condition condition = store.status().condition;
            EXPECT_TRUE(condition == Condition::kWriting || condition == Condition::kDamaged);
            const std::vector<std::string> aside = AsideFiles(folder.path(), "h.sqlite");
            ASSERT_EQ(aside.size(), condition == Condition::kDamaged ? 1u : 0u);
            if (!aside.empty()) {
                EXPECT_TRUE(FileBytes(aside[0] + "-wal") == FileBytes(copy + "-wal"))
                    << "a damaged file goes aside with its log as it was";
            }
        }
        EXPECT_EQ(IntegrityOf(path), "ok");
        std::vector<std::int32_t> fresh;
        for (const StoredRow& stored : HistoryReader(path).Rows(kT0 + kNew * 100LL, INT64_MAX))
            fresh.push_back(stored.row.raw[1]);
        ASSERT_EQ(fresh.size(), 30u);
        EXPECT_EQ(fresh.front(), kNew);
        EXPECT_EQ(fresh.back(), kNew + 29);
    }
}

// A folder, a device, a pipe, a socket and a link to a device as the history's path: never
// opened (nothing made beside them, no waiting for a pipe's writer), a line that names the
// reason, and the rows wait.
TEST(HistoryDamage, PathThatIsNoFileIsRefusedWithItsReason) {
    TempFolder folder("history-damage");
    const fs::path base = folder.path();
    fs::create_directory(base / "folder");
    ASSERT_EQ(::mkfifo((base / "pipe").c_str(), 0600), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (base / "socket").string();
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    fs::create_symlink("/dev/null", base / "null-link");
    struct Case {
        std::string path;
        std::string says;
    };
    const Case cases[] = {
        {(base / "folder").string(), std::string(texts::kFolderSuffix)},
        {"/dev/null", std::string(texts::kSpecialMiddle) + std::string(texts::kDeviceKind)},
        {(base / "null-link").string(),
         std::string(texts::kSpecialMiddle) + std::string(texts::kDeviceKind)},
        {(base / "pipe").string(),
         std::string(texts::kSpecialMiddle) + std::string(texts::kPipeKind)},
        {socket_path, std::string(texts::kSpecialMiddle) + std::string(texts::kSocketKind)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        {
            HistoryStore store(c.path, Quick());
            for (int i = 0; i < 5; ++i)
                store.Record(SequenceRow(kT0 + i, i));
            ASSERT_TRUE(WaitFor([&] { return store.status().condition == Condition::kNotAFile; }));
            const std::string text = store.status().text;
            EXPECT_EQ(text.rfind(std::string(texts::kHistoryPrefix) + "«" + c.path + c.says, 0), 0u)
                << text;
            EXPECT_EQ(store.queued(), 5u);
        }
        try {
            HistoryReader reader(c.path);
            ADD_FAILURE() << "the reader opened it";
        } catch (const DbError& error) {
            EXPECT_EQ(error.fault(), Fault::kNotAFile);
        }
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            EXPECT_FALSE(fs::exists(c.path + suffix)) << suffix;
    }
    ::close(listener);
}

}  // namespace
}  // namespace ovistat::history
