// A recording program killed at random moments, again and again: after every kill the file is
// sound, holds a gapless prefix of what the program handed over, keeps every commit the writer
// made, and every commit took all that had been handed over before it. The loss is bounded by
// the writer's own record, not by when the kill came, so a loaded machine cannot fail it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "history/history_store.h"
#include "tests/history/history_test_support.h"
#include "tests/support/temp_folder.h"

namespace ovistat::history {
namespace {

using Clock = std::chrono::steady_clock;

// What a child tells the parent (the monotonic clock is the same for both processes): this many
// rows handed over by this moment, or the writer's record of a commit.
struct Report {
    enum Kind : std::int64_t { kHandedOver, kCommitted } kind;
    std::int64_t count;    // rows handed over; items committed
    std::int64_t at_ns;    // handed over by then; the commit took what was queued then
    std::int64_t done_ns;  // the commit had returned
};

std::int64_t Ns(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}
std::int64_t Now() {
    return Ns(Clock::now());
}

void Send(int fd, const Report& report) {
    if (::write(fd, &report, sizeof report) != sizeof report) ::_exit(3);
}

std::int64_t RunBase(int run) {
    return 1'766'000'000'000 + run * 1'000'000'000LL;
}
std::string RunPort(int run) {
    return "run" + std::to_string(run);
}

// The child: records as fast as the writer keeps up, until it is killed. A queue far beyond
// what the writer commits in a second would make any loss bound meaningless; the real program
// hands over sixteen rows a second.
[[noreturn]] void Record(const std::string& path, int run, int report_fd) {
    {
        StoreOptions options;
        options.on_commit = [report_fd](const CommitRecord& commit) {
            Send(report_fd, {Report::kCommitted, static_cast<std::int64_t>(commit.committed),
                             Ns(commit.taken), Ns(commit.done)});
        };
        HistoryStore store(path, options);
        store.BeginSession({"crash", RunPort(run), RunBase(run)});
        const auto stop = Clock::now() + std::chrono::seconds(20);  // never reached when killed
        for (std::int32_t seq = 0; Clock::now() < stop; ++seq) {
            const LiveRow row = test_support::SequenceRow(RunBase(run) + seq, seq);
            while (store.queued() >= 2048 || !store.Record(row)) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            if (seq % 32 == 31) Send(report_fd, {Report::kHandedOver, seq + 1, Now(), 0});
        }
    }
    ::_exit(0);
}

struct Found {
    std::string integrity;
    std::int64_t rows = 0;
    bool gapless = true;
    std::int64_t summarised = 0;
};

std::int64_t Integer(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    const int rc = sqlite3_step(statement);
    const std::int64_t value = rc == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    if (rc != SQLITE_ROW) ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    return value;
}

Found Inspect(const std::string& path, int run) {
    Found found;
    // Killed before the file was made: nothing was committed, nothing can be damaged.
    if (!std::filesystem::exists(path)) {
        found.integrity = "ok";
        return found;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        found.integrity = sqlite3_errmsg(db);
        sqlite3_close(db);
        return found;
    }
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
    const int rc = sqlite3_step(check);
    found.integrity = rc == SQLITE_ROW
                          ? reinterpret_cast<const char*>(sqlite3_column_text(check, 0))
                          : std::string("step: ") + sqlite3_errmsg(db);
    sqlite3_finalize(check);
    const std::string session = "(SELECT id FROM sessions WHERE port = '" + RunPort(run) + "')";
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(db,
                       ("SELECT k, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11 FROM readings "
                        "WHERE s = " +
                        session + " ORDER BY k")
                           .c_str(),
                       -1, &rows, nullptr);
    while (sqlite3_step(rows) == SQLITE_ROW) {
        LiveRow row;
        row.time_ms = TimeOfKey(sqlite3_column_int64(rows, 0));
        for (int r = 1; r <= 11; ++r) {
            row.raw[static_cast<std::size_t>(r)] = sqlite3_column_int(rows, r);
        }
        const auto seq = static_cast<std::int32_t>(found.rows);
        if (row != test_support::SequenceRow(RunBase(run) + seq, seq)) found.gapless = false;
        ++found.rows;
    }
    sqlite3_finalize(rows);
    // Killed before the schema was committed: the file holds no table yet.
    if (Integer(db, "SELECT count(*) FROM sqlite_master WHERE name = 'minutes'") == 1) {
        found.summarised =
            Integer(db, "SELECT coalesce(sum(n), 0) FROM minutes WHERE s = " + session);
    }
    sqlite3_close(db);
    return found;
}

// One file, one child at a time, killed again and again.
struct Lane {
    std::string path;
    int next_run = 0;
    int kills_left = 0;
    pid_t child = -1;
    int pipe_fd = -1;
    std::vector<Report> reports;
    // Killed at this time, once the writer has reported this many commits: the late kill comes
    // after the writer's own record shows it recording, however slow the machine.
    Clock::time_point kill_at{};
    int commits_before_kill = 0;
    std::chrono::milliseconds kill_delay{};
    Clock::time_point started{};
};

int Commits(const Lane& lane) {
    return static_cast<int>(
        std::count_if(lane.reports.begin(), lane.reports.end(),
                      [](const Report& r) { return r.kind == Report::kCommitted; }));
}

// Four files side by side, two kills each: the first early (while the store starts, also on
// a file left by a kill), the second after several of the writer's commits and a little more.
TEST(HistoryCrash, KilledWriterLosesAtMostTheLastSecond) {
    test_support::TempFolder folder("history-crash");
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::vector<Lane> lanes(4);
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        lanes[i].path = (folder.path() / ("h" + std::to_string(i) + ".sqlite")).string();
        lanes[i].next_run = static_cast<int>(i) * 10;
        lanes[i].kills_left = 2;
    }
    auto start = [&](Lane& lane, bool early) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            Record(lane.path, lane.next_run, fds[1]);
        }
        ::close(fds[1]);
        lane.child = child;
        lane.pipe_fd = fds[0];
        lane.reports.clear();
        const int ms = early ? std::uniform_int_distribution(5, 400)(random)
                             : std::uniform_int_distribution(0, 300)(random);
        lane.kill_delay = std::chrono::milliseconds(ms);
        lane.commits_before_kill = early ? 0 : std::uniform_int_distribution(2, 6)(random);
        lane.started = Clock::now();
        lane.kill_at = early ? lane.started + lane.kill_delay : Clock::time_point::max();
    };
    auto drain = [](Lane& lane) {
        Report report;
        while (true) {
            pollfd ready{lane.pipe_fd, POLLIN, 0};
            if (::poll(&ready, 1, 0) != 1) return;
            if (::read(lane.pipe_fd, &report, sizeof report) != sizeof report) return;
            lane.reports.push_back(report);
        }
    };
    for (Lane& lane : lanes)
        start(lane, true);
    int running = static_cast<int>(lanes.size());
    while (running > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        for (Lane& lane : lanes) {
            if (lane.child < 0) continue;
            drain(lane);
            // The delay of a late kill counts from the commit that completes its number.
            if (lane.kill_at == Clock::time_point::max() &&
                Commits(lane) >= lane.commits_before_kill) {
                lane.kill_at = Clock::now() + lane.kill_delay;
            }
            // A writer that never gets there: the child ends by itself after 20 s, which the
            // checks below report, rather than the test waiting for ever.
            if (Clock::now() > lane.started + std::chrono::seconds(21)) lane.kill_at = {};
            if (Clock::now() < lane.kill_at) continue;
            ASSERT_EQ(::kill(lane.child, SIGKILL), 0);
            int status = 0;
            ASSERT_EQ(::waitpid(lane.child, &status, 0), lane.child);
            drain(lane);
            ::close(lane.pipe_fd);
            lane.child = -1;
            ASSERT_TRUE(WIFSIGNALED(status));

            SCOPED_TRACE(lane.path + " run " + std::to_string(lane.next_run));
            const Found found = Inspect(lane.path, lane.next_run);
            EXPECT_EQ(found.integrity, "ok");
            EXPECT_TRUE(found.gapless);
            EXPECT_EQ(found.summarised, found.rows) << "summaries in step with the rows";
            // Every commit the writer finished is on disk, and each took everything handed over
            // before it began; so what a kill loses is only what came after the last commit
            // began. (The session's start is the first item committed.)
            std::int64_t committed_rows = 0;
            std::int64_t handed_over = 0;  // by the last report
            for (const Report& report : lane.reports) {
                if (report.kind == Report::kHandedOver) {
                    handed_over = report.count;
                    continue;
                }
                const std::int64_t rows = std::max<std::int64_t>(report.count - 1, 0);
                committed_rows = std::max(committed_rows, rows);
                std::int64_t waiting = 0;
                for (const Report& before : lane.reports) {
                    if (before.kind == Report::kHandedOver && before.at_ns < report.at_ns) {
                        waiting = std::max(waiting, before.count);
                    }
                }
                EXPECT_GE(rows, waiting) << "a commit left rows behind that waited for it";
                EXPECT_LE(report.at_ns, report.done_ns);
            }
            EXPECT_GE(found.rows, committed_rows) << "a commit the writer made was lost";
            if (lane.commits_before_kill > 0) {
                EXPECT_GT(committed_rows, 0) << "the writer committed no row of what it was handed";
            }
            EXPECT_LE(found.rows, handed_over + 32);
            ++lane.next_run;
            if (--lane.kills_left > 0) {
                start(lane, false);
            } else {
                --running;
            }
        }
    }
}

}  // namespace
}  // namespace ovistat::history
