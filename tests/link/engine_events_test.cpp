// What the engine tells its listeners, in both programs: message starts, the commands it writes,
// a decoded read, a finished write with its codes as written, a closed live message; and what
// the window is to show: progress, a live chunk's points and lines, listed rows, the chart
// cleared, also when a listener throws in the middle of a chunk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/link/live_messages.h"
#include "tests/link/read_replies.h"
#include "tests/support/engine_rig.h"

namespace ovistat::link {
namespace {

using ::testing::ElementsAre;
using testing::EngineRig;

struct EventCase {
    const char* name;
    bool compact;
    std::function<void(EngineRig&)> act;
    std::vector<std::string> events;
};

const EventCase kEvents[] = {
    {"ConnectWritesK",
     false,
     [](EngineRig& r) {
         r.port.Close();
         r.engine.Connect("COM1");
     },
     {"command:K"}},
    {"CompactConnectWritesNothing",
     true,
     [](EngineRig& r) {
         r.port.Close();
         r.engine.Connect("COM1");
     },
     {}},
    {"Commands",
     false,
     [](EngineRig& r) {
         r.port.Open();
         r.engine.ReadSchedule();
         r.engine.StartLive();
         r.engine.StopLive();
         r.engine.WriteSchedule();
     },
     {"command:R", "command:G", "command:D", "command:S"}},
    {"ClosedPortSendsNoS",
     false,
     [](EngineRig& r) {
         r.port.Close();
         EXPECT_THROW(r.engine.WriteSchedule(), SerialError);
     },
     {}},
    {"AnyFirstByteStartsAMessage", false, [](EngineRig& r) { r.Arrive("x"); }, {"start:x"}},
    {"LineEndsStartNone", false, [](EngineRig& r) { r.Arrive("\r\n"); }, {}},
    {"EndLetterAsksForTheReadBack",
     false,
     [](EngineRig& r) { r.Arrive("E"); },
     {"start:E", "command:R"}},
    {"WriteThenEnd", false, [](EngineRig& r) { r.Arrive("S"); }, {"start:S", "sent", "command:E"}},
    {"CompactListingSendsNothing", true, [](EngineRig& r) { r.Arrive("S"); }, {"start:S"}},
    // The grid decodes again on every later event of the same reply, but it is one read: told
    // once. The next reply is a read of its own.
    {"ReadIsToldOncePerReply",
     false,
     [](EngineRig& r) {
         r.Arrive(testing::ReadReply(32));
         r.Arrive("1");
         r.Arrive("2");
         r.engine.ReadSchedule();
         r.Arrive(testing::ReadReply(32));
     },
     {"start:R", "decoded:2-31", "command:R", "start:R", "decoded:2-31"}},
    {"CompactReadStopsAtThirty",
     true,
     [](EngineRig& r) { r.Arrive(testing::ReadReply(32)); },
     {"start:R", "decoded:2-30"}},
    {"BrokenOffReadDecodesNothing",
     false,
     [](EngineRig& r) { r.Arrive(testing::ReadReply(31)); },
     {"start:R"}},
};

TEST(EngineEvents, EachActionTellsWhatHappened) {
    for (const EventCase& c : kEvents) {
        EngineRig rig(c.compact ? CompactProtocol() : MainProtocol());
        c.act(rig);
        EXPECT_EQ(rig.events.log, c.events) << c.name;
    }
}

TEST(EngineEvents, SentCodesAreTheBytesOnTheLine) {
    EngineRig rig;
    rig.grid.SetCell(1, 1, "37,5");
    rig.grid.SetCell(2, 1, "7");
    rig.grid.SetCell(2, 31, "100");
    rig.Arrive("S");
    EXPECT_THAT(rig.events.last_sent[0],
                ElementsAre("01", "01", "01", "01", "01", "01", "01", "01"));
    EXPECT_THAT(rig.events.last_sent[1],
                ElementsAre("37", "50", "07", "00", "oo", "oo", "00", "00"));
    EXPECT_EQ(rig.events.last_sent[31][2], "10");
    std::string joined;
    for (const auto& row : rig.events.last_sent)
        for (const std::string& code : row)
            joined += code;
    EXPECT_TRUE(rig.port.written.starts_with(joined));
}

TEST(EngineEvents, DecodedCodesAreTheReplysGroups) {
    EngineRig rig;
    rig.Arrive(testing::ReadReply(32));
    ASSERT_TRUE(rig.events.decoded);
    EXPECT_EQ(rig.events.decoded->At(3, 2), testing::GroupCodes(2)[2]);
}

// Readings arrive in each program's order and reach the listeners in the main program's
// numbering, as the integers received.
TEST(EngineEvents, LiveMessagesInTheMainProgramsNumbering) {
    EngineRig main;
    main.engine.StartLive();
    main.Arrive(testing::LiveMessage(
        {"1234", "1250", "2400", "2500", "2450", "1242", "55", "1", "2", "3", "4", "0"}));
    EXPECT_THAT(main.events.log, ElementsAre("command:G", "start:G", "live"));
    EXPECT_EQ(main.events.last_live.readings, 11);
    EXPECT_THAT(main.events.last_live.raw,
                ElementsAre(0, 1234, 1250, 2400, 2500, 2450, 1242, 55, 1, 2, 3, 4));

    EngineRig compact(CompactProtocol());
    compact.Arrive(testing::LiveMessage({"1234", "1250", "2450", "2400", "2500", "1242", "55"}));
    EXPECT_THAT(compact.events.log, ElementsAre("start:G", "live"));
    EXPECT_EQ(compact.events.last_live.readings, 7);
    EXPECT_TRUE(compact.events.last_live.Has(7));
    EXPECT_FALSE(compact.events.last_live.Has(8));
    EXPECT_THAT(compact.events.last_live.raw,
                ElementsAre(0, 1234, 1250, 2400, 2500, 2450, 1242, 55, 0, 0, 0, 0));
}

// The view events of an action, in order. A live chunk is told once, points first, however
// many bytes made points; the read's progress once a chunk; the write's once a code.
struct ViewCase {
    const char* name;
    bool compact;
    std::function<void(EngineRig&)> act;
    std::vector<std::string> view;
};

std::vector<std::string> Repeated(std::vector<std::string> head, int times,
                                  const std::vector<std::string>& each,
                                  const std::vector<std::string>& tail) {
    for (int i = 0; i < times; ++i)
        head.insert(head.end(), each.begin(), each.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

const std::string kMain = testing::LiveMessage(
    {"1234", "1250", "2400", "2500", "2450", "1242", "55", "1", "2", "3", "4", "0"});
const std::string kCompact =
    testing::LiveMessage({"1234", "1250", "2450", "2400", "2500", "1242", "55"});

const ViewCase kViews[] = {
    {"LiveChunk", false, [](EngineRig& r) { r.Arrive(kMain); }, {"points:40", "lines:4"}},
    {"CompactLiveChunk", true, [](EngineRig& r) { r.Arrive(kCompact); }, {"points:40", "lines:3"}},
    // The letter alone reads an empty chunk: nothing. The running time's fields make no point,
    // but their chunk is read: the series follow their boxes and the lines are written.
    {"ChunksWithoutPoints",
     false,
     [](EngineRig& r) {
         const std::size_t after_humidity = kMain.find("55\r\n") + 2;
         r.Arrive("G");
         EXPECT_TRUE(r.view.log.empty());
         r.Arrive(kMain.substr(1, after_humidity - 1));
         r.view.log.clear();
         r.Arrive(kMain.substr(after_humidity));
     },
     {"points:0", "lines:4"}},
    {"SplitMessage",
     false,
     [](EngineRig& r) {
         r.ArriveSplit(kMain, {9, 23});
     },
     {"points:8", "lines:4", "points:14", "lines:4", "points:18", "lines:4"}},
    {"ClearChart", false, [](EngineRig& r) { r.engine.ClearChart(); }, {"chart:clear"}},
    {"ReadInTwoChunks",
     false,
     [](EngineRig& r) {
         const std::string reply = testing::ReadReply(32);
         r.Arrive(reply.substr(0, 101));
         r.Arrive(reply.substr(101));
     },
     {"progress:+200", "progress:+1340", "progress:clear"}},
    {"WriteAndEnd", false,
     [](EngineRig& r) {
         r.Arrive("S");
         r.Arrive("E");
     },
     Repeated({}, 32 * 8, {"progress:+4"}, {"progress:clear"})},
    {"CompactListing", true, [](EngineRig& r) { r.Arrive("S"); },
     Repeated({"row"}, 31, {"progress:+32", "row"}, {"progress:clear"})},
    {"ListingStopsAtABadRow", true,
     [](EngineRig& r) {
         r.grid.SetCell(1, 3, "x");
         r.Arrive("S");
     },
     Repeated({"row"}, 2, {"progress:+32", "row"}, {})},
};

TEST(EngineEvents, EachActionTellsWhatTheWindowShows) {
    for (const ViewCase& c : kViews) {
        EngineRig rig(c.compact ? CompactProtocol() : MainProtocol());
        c.act(rig);
        EXPECT_EQ(rig.view.log, c.view) << c.name;
    }
}

// A listener that throws when the message closes: the chunk's points and lines up to there still
// reach the window before the error leaves the walk, as they would byte by byte.
class ThrowsOnLive : public EngineEvents {
public:
    void LiveMessageCompleted(const LiveMessage&) override { throw std::runtime_error("listener"); }
};

TEST(EngineEvents, AThrowingListenerStillLetsTheChunkShow) {
    EngineRig rig;
    ThrowsOnLive thrower;
    rig.events.next = &thrower;
    rig.Arrive(kMain);
    EXPECT_THAT(rig.view.log, ElementsAre("points:40", "lines:4"));
    EXPECT_THAT(rig.errors.messages, ElementsAre("listener"));
    EngineRig quiet;
    quiet.Arrive(kMain);
    EXPECT_EQ(rig.series.points, quiet.series.points);
    EXPECT_EQ(rig.status.lines, quiet.status.lines);
}

}  // namespace
}  // namespace ovistat::link
