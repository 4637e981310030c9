// The history store's round trip of rows, events and sessions, its summaries against a
// brute-force reduction of the rows, and the choice of what a view reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>

#include "history/history_reader.h"
#include "history/history_store.h"
#include "tests/history/history_test_support.h"
#include "tests/support/temp_folder.h"

namespace ovistat::history {
namespace {

using test_support::BruteForce;
using test_support::SequenceRow;
using test_support::TempFolder;

constexpr std::int64_t kDay0 = 1'766'000'000'000;  // a December 2025 morning, UTC
constexpr auto kWait = std::chrono::seconds(10);

StoreOptions Fast() {
    StoreOptions options;
    options.commit_interval = std::chrono::milliseconds(10);
    options.retry_interval = std::chrono::milliseconds(20);
    return options;
}

TEST(HistoryStore, RowsEventsAndSessionsComeBackExactly) {
    TempFolder folder("history-store");
    const std::string path = (folder.path() / "history.sqlite").string();
    std::vector<StoredRow> rows;
    std::vector<StoredEvent> events;
    {
        HistoryStore store(path, Fast());
        store.BeginSession({"ovistat", "/dev/ttyUSB0", kDay0});
        LiveRow extremes;
        extremes.time_ms = kDay0 + 5;
        extremes.raw = {0, INT32_MIN, INT32_MAX, -1, 0, 1, 3750, 100, 0, 59, 23, 2147483};
        rows.push_back({extremes, 1});
        for (int i = 0; i < 500; ++i)
            rows.push_back({SequenceRow(kDay0 + 10 + i * 61, i), 1});
        // Readings that were not received fresh: NULL in the file, not fresh when read back.
        LiveRow bad_fields = SequenceRow(kDay0 + 50'000, 7);
        for (int r : {3, 9}) {
            bad_fields.raw[static_cast<std::size_t>(r)] = 0;
            bad_fields.MarkStale(r);
        }
        rows.push_back({bad_fields, 1});
        for (const StoredRow& row : rows)
            ASSERT_TRUE(store.Record(row.row));
        Event start{kDay0 + 7, EventKind::kStart, "START", ""};
        Event verified{kDay0 + 40'000, EventKind::kScheduleVerified,
                       "Розклад записано й перевірено", "37 50 55 01\n37 40 60 02"};
        store.Record(start);
        store.Record(verified);
        events.push_back({start, 1});
        events.push_back({verified, 1});
        store.EndSession(kDay0 + 60'000);
        // The compact program: readings 8 to 11 absent, a session of its own.
        store.BeginSession({"ovistat-compact", "COM3", kDay0 + 100'000});
        for (int i = 0; i < 50; ++i) {
            rows.push_back({SequenceRow(kDay0 + 100'000 + i * 1000, i, 7), 2});
            if (i == 3) {
                rows.back().row.raw[5] = 0;
                rows.back().row.MarkStale(5);
            }
            ASSERT_TRUE(store.Record(rows.back().row));
        }
        ASSERT_TRUE(store.Flush(kWait));
        EXPECT_EQ(store.status().condition, Condition::kWriting);
        EXPECT_EQ(store.status().text, "");
    }
    HistoryReader reader(path);
    EXPECT_EQ(reader.Rows(kDay0, kDay0 + 10'000'000), rows);
    EXPECT_EQ(reader.Events(kDay0, kDay0 + 10'000'000), events);
    const std::vector<Session> sessions = reader.Sessions();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].info, (SessionInfo{"ovistat", "/dev/ttyUSB0", kDay0}));
    EXPECT_EQ(sessions[0].end_ms, kDay0 + 60'000);
    EXPECT_EQ(sessions[1].info, (SessionInfo{"ovistat-compact", "COM3", kDay0 + 100'000}));
    EXPECT_EQ(sessions[1].end_ms, 0);
    EXPECT_EQ(reader.Extent(), (std::pair{kDay0 + 5, kDay0 + 100'000 + 49'000}));
    // The range is half-open, in rows and events alike.
    EXPECT_EQ(reader.Rows(kDay0 + 10, kDay0 + 10 + 61).size(), 1u);
    EXPECT_EQ(reader.Events(kDay0 + 8, kDay0 + 40'000).size(), 0u);
}

TEST(HistoryStore, RowsOnOneMillisecondAllStayInArrivalOrder) {
    TempFolder folder("history-store");
    const std::string path = (folder.path() / "history.sqlite").string();
    {
        HistoryStore store(path, Fast());
        store.BeginSession({"ovistat", "p", kDay0});
        // A clock set back lands rows on times already taken: none may be lost.
        for (int i = 0; i < 5; ++i)
            store.Record(SequenceRow(kDay0 + 1000, i));
        ASSERT_TRUE(store.Flush(kWait));
        for (int i = 5; i < 8; ++i)
            store.Record(SequenceRow(kDay0 + 1000, i));
    }
    HistoryReader reader(path);
    const std::vector<StoredRow> rows = reader.Rows(kDay0, kDay0 + 2000);
    ASSERT_EQ(rows.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        // Four share a millisecond; the fifth moves to the next.
        EXPECT_EQ(rows[static_cast<std::size_t>(i)].row.time_ms, kDay0 + 1000 + i / 4);
        EXPECT_EQ(rows[static_cast<std::size_t>(i)].row.raw[1], i);
    }
}

// Rows over five hours with irregular gaps, written in many batches, some of them late (a clock
// set back), from two sessions; the stored summaries of every range must be the brute-force
// reduction of the stored rows.
// A recorder of many sources (the hatchery) switches sessions row by row: with resume_sessions a
// session begun again is the one the file holds, in this run and in the next store on the file,
// and each source's rows and summaries stay its own. Without the option each start is a new
// session, as the incubator programs expect.
TEST(HistoryStore, ResumedSessionsKeepEachSourcesRowsApart) {
    TempFolder folder("history-resume");
    const auto record = [&](const std::string& path, bool resume, std::int64_t base) {
        StoreOptions options = Fast();
        options.resume_sessions = resume;
        HistoryStore store(path, options);
        for (int i = 0; i < 6; ++i) {
            const bool a = i % 2 == 0;
            store.BeginSession({"hatchery", a ? "A" : "B", kDay0});
            // A's first reading counts up from 0, B's from 1000.
            store.Record(SequenceRow(base + i * 1000, (a ? 0 : 1000) + i));
        }
        EXPECT_TRUE(store.Flush(kWait));
    };
    const std::string resumed = (folder.path() / "resumed.sqlite").string();
    record(resumed, true, kDay0);
    record(resumed, true, kDay0 + 3'600'000);  // the next run: a new connection, the same sessions
    HistoryReader reader(resumed);
    const auto sessions = reader.Sessions();
    ASSERT_EQ(sessions.size(), 2u);
    for (const Session& session : sessions) {
        const bool a = session.info.port == "A";
        const auto rows = reader.Rows(kDay0, kDay0 + 7'200'000);
        int mine = 0;
        for (const StoredRow& row : rows) {
            if (row.session != session.id) continue;
            ++mine;
            EXPECT_EQ(row.row.raw[1] >= 1000, !a) << row.row.raw[1];
        }
        EXPECT_EQ(mine, 6);
        const View view = reader.Query({kDay0, kDay0 + 7'200'000, 10, {session.id}});
        ASSERT_FALSE(view.columns.empty());
        for (const Span& column : view.columns)
            EXPECT_EQ(column.min[1] >= 1000, !a) << column.min[1];
    }

    const std::string fresh = (folder.path() / "fresh.sqlite").string();
    record(fresh, false, kDay0);
    EXPECT_EQ(HistoryReader(fresh).Sessions().size(), 6u);
}

TEST(HistoryStore, SummariesEqualBruteForceReduction) {
    TempFolder folder("history-store");
    const std::string path = (folder.path() / "history.sqlite").string();
    std::mt19937 random(14);
    {
        HistoryStore store(path, Fast());
        std::int64_t t = kDay0 - 7 * kMinuteMs - 123;
        for (int session = 0; session < 2; ++session) {
            store.BeginSession({"ovistat", "port" + std::to_string(session), t});
            for (int i = 0; i < 3000; ++i) {
                t += std::uniform_int_distribution<std::int64_t>(1, 6000)(random);
                LiveRow row = SequenceRow(t, i, session == 0 ? 11 : 7);
                row.raw[3] = std::uniform_int_distribution<std::int32_t>(-5000, 5000)(random);
                store.Record(row);
                if (i % 400 == 399) {
                    ASSERT_TRUE(store.Flush(kWait));
                }
                // Now and then a row from the past, into minutes and hours already summarised.
                if (i % 250 == 0 && i > 0) {
                    store.Record(SequenceRow(t - 40 * kMinuteMs - i, -i, session == 0 ? 11 : 7));
                }
            }
        }
    }
    HistoryReader reader(path);
    const auto extent = reader.Extent();
    ASSERT_TRUE(extent);
    struct RangeCase {
        std::int64_t from, to;
    };
    const RangeCase ranges[] = {
        {extent->first, extent->second + 1},  // everything
        {kDay0 + 17 * kMinuteMs + 30'000,
         kDay0 + 2 * kHourMs + 5 * kMinuteMs},       // mid-minute to mid-hour
        {kDay0 + kHourMs - 1, kDay0 + kHourMs + 1},  // across an hour's edge
    };
    for (const RangeCase& range : ranges) {
        for (const auto& [level, table, bucket_ms] : kSummaryLevels) {
            // A summary covers its whole bucket, so the reference takes the rows of every bucket
            // the range touches.
            const std::int64_t first = range.from / bucket_ms * bucket_ms;
            const std::int64_t last = (range.to - 1) / bucket_ms * bucket_ms + bucket_ms;
            const auto expected = BruteForce(reader.Rows(first, last), bucket_ms);
            std::map<std::pair<std::int64_t, std::int64_t>, Span> stored;
            for (const SummaryRow& row : reader.Summaries(level, range.from, range.to)) {
                stored[{row.bucket, row.session}] = row.span;
            }
            EXPECT_EQ(stored, expected) << table << " from " << range.from << " to " << range.to;
            EXPECT_FALSE(stored.empty());
        }
    }
}

// Any range at 1000 pixels reads at most twelve rows a column; fine ranges read the rows
// themselves, and then each pixel column is exactly the reduction of its rows.
TEST(HistoryStore, ViewReadsFewRowsAtAnyRange) {
    TempFolder folder("history-store");
    const std::string path = (folder.path() / "history.sqlite").string();
    const std::int64_t step = 1000;  // a row a second over two days
    const std::int64_t count = 2 * 24 * 3600;
    {
        DbOptions options;
        options.durability = Durability::kBulk;
        HistoryDb db(path, options);
        WriterSession session{SessionInfo{"ovistat", "p", kDay0}, 0};
        std::vector<WriteItem> batch;
        for (std::int64_t i = 0; i < count; ++i) {
            batch.push_back(SequenceRow(kDay0 + i * step, static_cast<std::int32_t>(i)));
            if (batch.size() == 50'000 || i + 1 == count) {
                db.WriteBatch(batch, session);
                batch.clear();
            }
        }
    }
    HistoryReader reader(path);
    struct ViewCase {
        std::int64_t span;
        Level level;
    };
    const ViewCase cases[] = {
        {kHourMs, Level::kRaw},              // 3600 rows
        {4 * kHourMs, Level::kTenSeconds},   // 14400 rows, 1440 tens of seconds
        {2 * 24 * kHourMs, Level::kMinute},  // 17280 tens, 2880 minutes
    };
    for (const ViewCase& c : cases) {
        const ViewQuery query{
            kDay0 + 3 * kHourMs + 17, kDay0 + 3 * kHourMs + 17 + c.span, 1000, {}};
        const View view = reader.Query(query);
        EXPECT_EQ(view.level, c.level) << c.span;
        EXPECT_LE(view.rows_read, 12'000) << c.span;
        EXPECT_FALSE(view.columns.empty());
        if (c.level != Level::kRaw) continue;
        // Raw: column k holds the rows of [from + k*span/1000, from + (k+1)*span/1000).
        std::vector<StoredRow> rows = reader.Rows(query.from, query.to);
        std::map<std::int64_t, Span> expected;
        for (const StoredRow& row : rows) {
            Merge(expected[(row.row.time_ms - query.from) * 1000 / c.span], SpanOf(row.row));
        }
        ASSERT_EQ(view.columns.size(), expected.size());
        std::size_t k = 0;
        for (const auto& [column, span] : expected)
            EXPECT_EQ(view.columns[k++], span) << column;
    }
    // Three weeks would be 30240 minutes: hours then.
    EXPECT_EQ(reader.ChooseLevel({kDay0, kDay0 + 21 * 24 * kHourMs, 1000, {}}), Level::kHour);
    // A session filter keeps the others out.
    EXPECT_TRUE(reader.Query({kDay0, kDay0 + kHourMs, 1000, {99}}).columns.empty());
}

}  // namespace
}  // namespace ovistat::history

namespace ovistat::history {
namespace {

// The packed values of a summary come back exactly, at the ends of the 32-bit range too, and
// bytes that are not a packed summary are refused without reading past them.
TEST(HistoryStore, PackedSummaryValuesRoundTripAndRefuseDamage) {
    LiveRow low = test_support::SequenceRow(1, 0);
    low.raw[1] = INT32_MIN;
    low.raw[2] = INT32_MAX;
    LiveRow high = low;
    high.time_ms = 2;
    high.raw[1] = INT32_MAX;
    high.raw[2] = INT32_MIN;
    LiveRow compact = test_support::SequenceRow(3, 5, 7);
    Span span = SpanOf(low);
    Merge(span, SpanOf(high));
    Merge(span, SpanOf(compact));
    std::string packed;
    PackValues(span, packed);
    Span back;
    back.count = span.count;
    back.t_first = span.t_first;
    back.t_last = span.t_last;
    ASSERT_TRUE(
        UnpackValues(reinterpret_cast<const unsigned char*>(packed.data()), packed.size(), back));
    EXPECT_EQ(back, span);

    const Span before = back;
    for (std::size_t cut = 0; cut < packed.size(); ++cut) {
        EXPECT_FALSE(UnpackValues(reinterpret_cast<const unsigned char*>(packed.data()), cut, back))
            << cut;
    }
    const std::string garbage(40, '\xff');
    EXPECT_FALSE(
        UnpackValues(reinterpret_cast<const unsigned char*>(garbage.data()), garbage.size(), back));
    EXPECT_EQ(back, before) << "a refused summary leaves the span as it was";
}

}  // namespace
}  // namespace ovistat::history

namespace ovistat::history {
namespace {

// The writer's schedule: rows after a quiet spell are committed at once, however long the
// interval; later ones wait for it and wake nobody; an idle writer sleeps.
TEST(HistoryStore, FirstRowsCommitAtOnceAndTheRestAtTheInterval) {
    TempFolder folder("history-store");
    const std::string path = (folder.path() / "history.sqlite").string();
    std::mutex mutex;
    std::vector<CommitRecord> commits;
    StoreOptions options;
    options.commit_interval = std::chrono::hours(1);
    options.on_commit = [&](const CommitRecord& commit) {
        std::lock_guard lock(mutex);
        commits.push_back(commit);
    };
    auto commit_count = [&] {
        std::lock_guard lock(mutex);
        return commits.size();
    };
    HistoryStore store(path, options);
    store.Record(SequenceRow(kDay0, 0));
    ASSERT_TRUE(test_support::WaitFor([&] { return commit_count() == 1; }))
        << "the first row waited for the commit interval";
    const std::uint64_t woken = store.wakeups();
    for (int i = 1; i <= 50; ++i) {
        store.Record(SequenceRow(kDay0 + i, i));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(commit_count(), 1u) << "rows inside the interval were committed early";
    EXPECT_EQ(store.wakeups(), woken) << "rows inside the interval woke the writer";
    EXPECT_EQ(store.queued(), 50u);
    ASSERT_TRUE(store.Flush(kWait));
    EXPECT_EQ(HistoryReader(path).Rows(0, INT64_MAX).size(), 51u);
    std::lock_guard lock(mutex);
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_EQ(commits[0].committed, 1u);
    EXPECT_EQ(commits[1].committed, 51u);
}

TEST(HistoryStore, IdleWriterSleeps) {
    TempFolder folder("history-store");
    const std::string path = (folder.path() / "history.sqlite").string();
    HistoryStore store(path, Fast());  // a 10 ms interval
    store.Record(SequenceRow(kDay0, 0));
    ASSERT_TRUE(store.Flush(kWait));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::uint64_t woken = store.wakeups();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // At most the one wake-up that ends the interval after the last commit.
    EXPECT_LE(store.wakeups() - woken, 1u);
}

// A user folder in Cyrillic, as Windows names many: the store writes there, sets a file there
// that is no history aside under its own name and goes on in a fresh one, and the reader reads
// it; the set-aside file is another file than the one now at the path.
TEST(HistoryStore, AFolderInCyrillicHoldsTheHistoryAndWhatIsSetAside) {
    namespace fs = std::filesystem;
    TempFolder folder("history-cyrillic");
    const std::string utf8_folder = folder.path().string() + "/Користувач";
    const fs::path folder_path = FileSystemPathOf(utf8_folder);
    fs::create_directory(folder_path);
    const std::string path = utf8_folder + "/Історія інкубатора.sqlite";
    {
        std::ofstream junk(FileSystemPathOf(path), std::ios::binary);
        junk << std::string(4096, 'x');
    }
    const FileId junk_file = FileIdOf(path);
    EXPECT_NE(junk_file, FileId{});
    {
        HistoryStore store(path, Fast());
        store.BeginSession({"ovistat", "COM3", kDay0});
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(store.Record(SequenceRow(kDay0 + i * 1000, i)));
        ASSERT_TRUE(store.Flush(kWait));
        EXPECT_EQ(store.status().condition, Condition::kSetAside) << store.status().text;
    }
    std::vector<std::string> names;  // UTF-8
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_path)) {
        const std::u8string name = entry.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "Історія інкубатора.sqlite");
    EXPECT_EQ(names[1].rfind("Історія інкубатора.sqlite.unreadable-", 0), 0u) << names[1];
    const std::string aside = utf8_folder + "/" + names[1];
    EXPECT_EQ(FileIdOf(aside), junk_file) << "the same file, moved";
    EXPECT_NE(FileIdOf(path), junk_file);

    HistoryReader reader(path);
    EXPECT_EQ(reader.Rows(0, INT64_MAX).size(), 20u);
    EXPECT_FALSE(reader.Replaced());
}

}  // namespace
}  // namespace ovistat::history
