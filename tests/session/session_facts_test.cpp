// The session's facts as the real engine drives them over a scripted port, on the test's own
// steady clock: a write's outcome told once (a read-back in any two notifications, no read-back,
// a differing one, the compact program's listing), nothing told missing once the link closed,
// a read told once, a command left unanswered.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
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

}  // namespace
}  // namespace ovistat::session
