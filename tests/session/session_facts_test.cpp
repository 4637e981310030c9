// The session's facts as the real engine drives them over a scripted port, on the test's own
// steady clock: a write's outcome told once (a read-back in any two notifications, no read-back,
// a differing one, the compact program's listing), nothing told missing once the link closed,
// a read told once, a command left unanswered; what the window shows, told on in the engine's
// order among the facts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "schedule/write_check.h"
#include "session/incubator_session.h"
#include "tests/link/read_replies.h"
#include "tests/support/engine_rig.h"

namespace ovistat::session {
namespace {

using namespace std::chrono_literals;
using link::testing::EngineRig;

constexpr auto kTimeout = 5000ms;

// The facts of the write proof, the answer watch and the link, in order.
class FactLog : public SessionEvents {
public:
    std::vector<std::string> log;
    schedule::SentCodes sent{};

    void LinkClosed(std::string_view) override { log.push_back("closed"); }
    void DeviceLost(std::string_view) override { log.push_back("lost"); }
    void CommandUnanswered(char command) override {
        log.push_back(std::string("unanswered:") + command);
    }
    void ScheduleReadComplete(const ScheduleReadBack& read) override {
        log.push_back("read:" + std::to_string(read.days));
    }
    void WriteSent(const schedule::SentCodes& codes) override {
        log.push_back("sent");
        sent = codes;
    }
    void CodesListed() override { log.push_back("listed"); }
    void WriteVerified(const WriteOutcome& outcome) override {
        log.push_back(outcome.transmitted ? "verified" : "verified:listed");
    }
    void WriteMismatched(const WriteOutcome& outcome) override {
        log.push_back("mismatched:" + std::to_string(outcome.check.differing_days.size()));
    }
    void WriteUnverified() override { log.push_back("unverified"); }
};

using Log = std::vector<std::string>;

// An engine whose reports go to a session, and the session's facts to a log.
struct SessionRig {
    explicit SessionRig(const link::ProtocolProfile& profile = link::MainProtocol())
        : engine(profile),
          session(SessionSetup{profile, engine.grid, engine.grid.RowCount() - 1, kTimeout,
                               [this] { return now; },
                               [this](std::optional<std::int64_t> at) { wake = at; }}) {
        // A table of numbers to write, as a read of the controller leaves it.
        engine.engine.ReadSchedule();
        engine.Arrive(link::testing::ReadReply(32));
        engine.events.next = &session;
        hears = session.Attach(facts);
    }
    // Time passes; whatever is due runs.
    void Pass(std::chrono::milliseconds length) {
        now += length.count();
        session.Tick();
    }
    // The operator writes, the controller asks for the codes with "S" and takes them, and answers
    // "E": the engine asks for the read-back.
    void WriteUpToTheReadBack() {
        engine.engine.WriteSchedule();
        engine.Arrive("S");
        engine.Arrive("E");
    }

    EngineRig engine;
    std::int64_t now = 1'000'000;
    std::optional<std::int64_t> wake;
    IncubatorSession session;
    FactLog facts;
    Attachment hears;
};

TEST(WriteProof, AReadBackInAnyTwoNotificationsIsVerifiedOnce) {
    SessionRig probe;
    probe.WriteUpToTheReadBack();
    const std::string reply = link::testing::ReadBackOf(probe.facts.sent);
    for (std::size_t cut = 1; cut < reply.size(); ++cut) {
        SessionRig rig;
        rig.WriteUpToTheReadBack();
        rig.engine.ArriveSplit(reply, {cut});
        rig.Pass(60s);
        ASSERT_EQ(rig.facts.log, (Log{"sent", "verified"})) << "cut at " << cut;
        ASSERT_EQ(rig.wake, std::nullopt) << "nothing is awaited any more";
    }
}

TEST(WriteProof, AReadBackThatNeverComesIsUnverifiedOnce) {
    SessionRig rig;
    rig.WriteUpToTheReadBack();
    ASSERT_EQ(rig.wake, rig.now + 5000);
    rig.Pass(4999ms);
    EXPECT_EQ(rig.facts.log, (Log{"sent"}));
    rig.Pass(1ms);
    EXPECT_EQ(rig.facts.log, (Log{"sent", "unverified"})) << "the read-back's R is the proof's";
    rig.Pass(60s);
    EXPECT_EQ(rig.facts.log, (Log{"sent", "unverified"}));
}

TEST(WriteProof, EveryMessageOfTheReadBackGetsTheTimeOutAgain) {
    SessionRig rig;
    rig.WriteUpToTheReadBack();
    const std::string reply = link::testing::ReadBackOf(rig.facts.sent);
    rig.Pass(4000ms);
    rig.engine.Arrive(reply.substr(0, 100));
    rig.Pass(4000ms);
    EXPECT_EQ(rig.facts.log, (Log{"sent"})) << "the reply began in time";
}

TEST(WriteProof, ALinkThatClosesWhileTheReadBackIsAwaitedTellsNothingMissing) {
    struct Case {
        const char* name;
        void (*close)(SessionRig&);
        const char* fact;
    };
    const Case cases[] = {
        {"disconnect",
         [](SessionRig& r) {
             r.engine.engine.Disconnect();
             r.session.LinkClosed("COM1");
         },
         "closed"},
        {"device lost",
         [](SessionRig& r) {
             r.engine.port.Vanish();
             r.session.DeviceLost("gone");
         },
         "lost"},
    };
    for (const Case& c : cases) {
        SessionRig rig;
        rig.WriteUpToTheReadBack();
        c.close(rig);
        EXPECT_EQ(rig.wake, std::nullopt) << c.name;
        rig.Pass(60s);
        EXPECT_EQ(rig.facts.log, (Log{"sent", c.fact})) << c.name;

        // Connected again, a read is a read, not the old write's read-back.
        rig.engine.port.Open();
        rig.engine.engine.ReadSchedule();
        rig.engine.Arrive(link::testing::ReadBackOf(rig.facts.sent));
        EXPECT_EQ(rig.facts.log, (Log{"sent", c.fact, "read:30"})) << c.name;
    }
}

TEST(WriteProof, ADifferingReadBackIsMismatchedOnce) {
    SessionRig rig;
    rig.WriteUpToTheReadBack();
    schedule::SentCodes returned = rig.facts.sent;
    returned[3][0] = returned[3][0] == "39" ? "38" : "39";  // day 3's temperature
    rig.engine.ArriveSplit(link::testing::ReadBackOf(returned), {400});
    rig.Pass(60s);
    EXPECT_EQ(rig.facts.log, (Log{"sent", "mismatched:1"}));
}

TEST(WriteProof, TheCompactProgramsListedCodesAreCheckedByTheNextRead) {
    SessionRig rig(link::CompactProtocol());
    rig.engine.engine.WriteSchedule();
    rig.engine.Arrive("S");
    const schedule::SentCodes listed =
        schedule::CodesToSend(rig.engine.grid, link::CompactProtocol().turn_scale);
    rig.engine.engine.ReadSchedule();
    rig.engine.ArriveSplit(link::testing::ReadBackOf(listed), {200});
    rig.Pass(60s);
    EXPECT_EQ(rig.facts.log, (Log{"listed", "verified:listed"}));
}

TEST(SessionFacts, AReadIsToldOnceAndAnUnansweredCommandAfterItsTimeOut) {
    SessionRig rig;
    rig.engine.engine.ReadSchedule();
    rig.Pass(4999ms);
    EXPECT_EQ(rig.facts.log, Log{});
    rig.engine.ArriveSplit(link::testing::ReadReply(32), {300, 600});
    rig.engine.Arrive("1");
    rig.Pass(60s);
    EXPECT_EQ(rig.facts.log, (Log{"read:30"}));

    rig.engine.engine.StartLive();
    rig.Pass(5000ms);
    EXPECT_EQ(rig.facts.log, (Log{"read:30", "unanswered:G"}));
    rig.Pass(60s);
    EXPECT_EQ(rig.facts.log, (Log{"read:30", "unanswered:G"}));
}

// What the window shows, beside the facts it falls between.
class ViewFacts : public SessionEvents {
public:
    Log log;
    std::string last_line;  // the text of the last status line told

    void ProgressAdvanced(int delta) override {
        log.push_back("progress:+" + std::to_string(delta));
    }
    void ProgressCleared() override { log.push_back("progress:clear"); }
    void LivePointsRead(std::span<const link::LivePoint> points) override {
        log.push_back("points:" + std::to_string(points.size()));
    }
    void StatusLinesWritten(std::span<const link::StatusLine> lines) override {
        log.push_back("lines:" + std::to_string(lines.size()));
        last_line = lines.back().text;
    }
    void CodeRowListed(std::string_view) override { log.push_back("row"); }
    void ChartCleared() override { log.push_back("chart:clear"); }
    void ScheduleReadComplete(const ScheduleReadBack&) override { log.push_back("read"); }
    void LiveMessageCompleted(const link::LiveMessage&) override { log.push_back("live"); }
};

TEST(SessionFacts, AListenerHearsWhatTheWindowShowsInTheEnginesOrder) {
    SessionRig rig;
    ViewFacts view;
    const Attachment hears = rig.session.Attach(view);
    rig.engine.engine.ReadSchedule();
    rig.engine.ArriveSplit(link::testing::ReadReply(32), {101});
    rig.engine.engine.StartLive();
    rig.engine.Arrive(
        "G\r\n2537\r\n2541\r\n2500\r\n2490\r\n2495\r\n2539\r\n55\r\n7\r\n30\r\n12\r\n3\r\n0\r\n");
    rig.engine.engine.ClearChart();
    // The message closes inside its chunk; the chunk's points and lines come after it.
    EXPECT_EQ(view.log, (Log{"progress:+200", "progress:+1340", "progress:clear", "read", "live",
                             "points:40", "lines:4", "chart:clear"}));
    EXPECT_EQ(view.last_line, rig.engine.status.lines[3]) << "the texts as the engine wrote them";
}

}  // namespace
}  // namespace ovistat::session
