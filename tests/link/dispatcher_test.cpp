// The receive dispatcher and the command set of the main program: message starts, the letter
// table, the inert states and their notice, the line-end skip, the command bytes and their resets,
// and how errors leave the receive handler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/engine_texts.h"
#include "tests/link/live_messages.h"
#include "tests/link/programs.h"
#include "tests/support/engine_rig.h"

namespace ovistat::link {
namespace {

using testing::EngineRig;
using testing::Shown;
using Log = std::vector<std::string>;

// The smallest and the largest X of the points plotted so far, over every series.
std::int64_t FirstX(const EngineRig& rig) {
    std::int64_t x = INT64_MAX;
    for (const auto& points : rig.series.points)
        for (const testing::Point& point : points)
            x = std::min(x, point.x);
    return x;
}
std::int64_t LastX(const EngineRig& rig) {
    std::int64_t x = -1;
    for (const auto& points : rig.series.points)
        for (const testing::Point& point : points)
            x = std::max(x, point.x);
    return x;
}

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// --- The dispatcher, for both programs ---------------------------------------------------------

class DispatcherOfEach : public testing::EachProgram {};
INSTANTIATE_TEST_SUITE_P(Both, DispatcherOfEach, ::testing::ValuesIn(testing::kPrograms),
                         testing::ProgramName);

TEST_P(DispatcherOfEach, LoneLetterStartsTheMessageAndTheNextEventContinuesIt) {
    EngineRig rig(program().profile);
    rig.Arrive("G");
    EXPECT_EQ(rig.events.log, (Log{"start:G"}));
    EXPECT_TRUE(rig.status.replaced.empty()) << "nothing behind the letter, nothing handled";

    EXPECT_FALSE(rig.StartsAMessage("\r\n25"));
    EXPECT_EQ(rig.series.Total(), 4u) << "the live mode took all four bytes";
    rig.Arrive("\r\n");
    EXPECT_EQ(Shown(rig, 1), "0.25") << "still the first reading";
}

TEST_P(DispatcherOfEach, StartReadsOneByteThenTheModeAsksForCountMore) {
    EngineRig rig(program().profile);
    // Count 5, but a sixth and seventh byte have arrived by the time the read mode reads.
    rig.port.incoming = "R\r\n1234";
    rig.Notify(5);
    EXPECT_EQ(rig.port.incoming, "4") << "never more than Count bytes read by the mode step";
    EXPECT_EQ(rig.gauge.value, 10) << "the read took the five bytes behind the letter";
}

struct InertCase {
    const char* name;
    std::string first_bytes;
};

TEST_P(DispatcherOfEach, UnknownLetterLeavesTheEngineInertUntilACommand) {
    const InertCase cases[] = {
        {"lower-case letter", "g\r\n2537"},
        {"a digit", "7\r\n"},
        {"a letter of no message", "Z"},
    };
    for (const InertCase& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig(program().profile);
        // A closed live message of empty fields: its mode stays.
        rig.Arrive("G\r\n" + Repeat("\r\n", static_cast<int>(program().fields.size())));
        ASSERT_EQ(rig.events.Count("live"), 1);
        EXPECT_TRUE(rig.StartsAMessage(c.first_bytes));
        const std::string left = rig.port.incoming;
        EXPECT_EQ(left, c.first_bytes.substr(1));
        const std::size_t points = rig.series.Total();
        EXPECT_FALSE(rig.StartsAMessage("G\r\n"));
        EXPECT_EQ(rig.port.incoming, left + "G\r\n") << "later events read nothing";
        EXPECT_TRUE(rig.port.written.empty());
        EXPECT_EQ(rig.series.Total(), points);
        // The readings stopped: the operator hears of it once, however many events follow.
        const std::string notice = texts::ReceptionInertNotice(c.first_bytes[0]);
        EXPECT_EQ(rig.errors.messages, std::vector<std::string>{notice});
        EXPECT_EQ(rig.events.Count(std::string("inert:") + c.first_bytes[0]), 1);

        // A command clears the flag. Where the program discards first, the next message starts
        // afresh; where it does not, the bytes left waiting come first, and their first byte
        // that is no line end is the next letter.
        rig.engine.StartLive();
        const std::string waiting = program().discards ? "G\r\n" : left + "G\r\nG\r\n";
        const char letter = waiting[waiting.find_first_not_of("\r\n")];
        const std::size_t logged = rig.events.log.size();
        EXPECT_TRUE(rig.StartsAMessage("G\r\n"));
        ASSERT_GT(rig.events.log.size(), logged);
        EXPECT_EQ(rig.events.log[logged], std::string("start:") + letter);
        if (!program().discards) continue;  // the bytes left waiting are no clean start
        EXPECT_GT(rig.series.Total(), points) << "live again";
        rig.Arrive(Repeat("\r\n", static_cast<int>(program().fields.size())) + c.first_bytes);
        rig.Arrive(c.first_bytes);
        EXPECT_EQ(rig.errors.messages, std::vector<std::string>(2, notice)) << "once more";
    }
}

TEST(Dispatcher, InertNoticeTellsTheByteAndWhatToDo) {
    EXPECT_EQ(texts::ReceptionInertNotice('7'),
              "Покази більше не приймаються: повідомлення почалося з байта 0x37 («7»), а не з "
              "літери повідомлення. Натисніть START, щоб приймати їх знову.");
    EXPECT_EQ(texts::ReceptionInertNotice('\xFF'),
              "Покази більше не приймаються: повідомлення почалося з байта 0xFF, а не з літери "
              "повідомлення. Натисніть START, щоб приймати їх знову.");
}

// Only stopped readings are news: elsewhere the operator's next command clears the state anyway.
TEST(Dispatcher, InertNoticeOnlyWhileReadingsStream) {
    struct NoticeCase {
        const char* name;
        bool compact;
        std::function<void(EngineRig&)> before;
        bool notice;
    };
    const std::string closed_live = "G\r\n" + Repeat("\r\n", 12);
    const NoticeCase cases[] = {
        {"after a live message", false, [&](EngineRig& r) { r.Arrive(closed_live); }, true},
        {"compact, after a live message", true,
         [&](EngineRig& r) { r.Arrive("G\r\n" + Repeat("\r\n", 7)); }, true},
        {"START pressed, nothing came yet", false, [](EngineRig& r) { r.engine.StartLive(); },
         true},
        {"just connected", false, [](EngineRig&) {}, false},
        {"STOP pressed", false,
         [&](EngineRig& r) {
             r.Arrive(closed_live);
             r.engine.StopLive();
         },
         false},
        {"read asked during the stream", false,
         [&](EngineRig& r) {
             r.Arrive(closed_live);
             r.engine.ReadSchedule();
         },
         false},
        {"after the controller's E", false,
         [&](EngineRig& r) {
             r.Arrive(closed_live);
             r.Arrive("E");
         },
         false},
    };
    for (const NoticeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig(c.compact ? CompactProtocol() : MainProtocol(), '.', testing::Line::kClosed);
        rig.engine.Connect("COM1");
        c.before(rig);
        rig.errors.messages.clear();
        ASSERT_TRUE(rig.StartsAMessage("5\r\n"));
        EXPECT_FALSE(rig.StartsAMessage("G\r\n")) << "inert";
        EXPECT_EQ(rig.errors.messages.size(), c.notice ? 1u : 0u);
        EXPECT_EQ(rig.events.Count("inert:5"), c.notice ? 1 : 0);
    }
}

TEST(Dispatcher, EndLetterResetsTheGaugeDiscardsAndAsksForTheReadBack) {
    EngineRig rig;
    rig.gauge.value = 600;
    rig.Arrive("Exyz");
    EXPECT_EQ(rig.gauge.value, 0);
    EXPECT_EQ(rig.port.log, (Log{"discard", "write:R"}));
    EXPECT_TRUE(rig.port.incoming.empty());

    EXPECT_TRUE(rig.StartsAMessage("R\r")) << "the answer starts a message";
    EXPECT_EQ(rig.gauge.value, 2) << "and is read";
}

TEST(Dispatcher, AcknowledgeAppliesTheConnectedStateOnEveryLaterEvent) {
    EngineRig rig;
    rig.Arrive("Oxyz");
    EXPECT_EQ(rig.controls.log, (Log{"connected"}));
    EXPECT_EQ(rig.port.incoming, "xyz") << "nothing behind the letter is read";
    rig.Arrive("!");
    EXPECT_EQ(rig.controls.log, (Log{"connected", "connected"}));
    EXPECT_EQ(rig.port.incoming, "xyz!");
}

// A read inside an open live message that returns one letter alone acts as that letter at the
// start of the next event, without a message start.
// What the next event's "\r" does then, and whether the message is still open after it.
struct LoneLetterCase {
    char letter;
    std::size_t written_bytes;  // by the next event
    int gauge;                  // after the next event
    bool live_point;            // the "\r" plots a live point
    int connected;              // times the connected state was applied
    bool open_after;
};

TEST(Dispatcher, LoneLetterInsideAnOpenMessageActsOnTheNextEvent) {
    const LoneLetterCase cases[] = {
        {'S', 512 + 2, 1000, false, 0, false},  // the whole write goes out
        // The read-back is asked for; the discard before it took the "\r" from the live mode.
        {'E', 1, 0, false, 0, false},
        // The read goes on from the message's counters: its first line end is the header's.
        {'R', 0, 2, false, 0, true},
        {'G', 0, 0, true, 0, true},
        {'O', 0, 0, false, 1, true},
    };
    for (const LoneLetterCase& c : cases) {
        SCOPED_TRACE(c.letter);
        EngineRig rig;
        rig.Arrive("G\r\n25");
        rig.Arrive(std::string(1, c.letter));
        const std::size_t points = rig.series.Total();

        EXPECT_FALSE(rig.StartsAMessage("\r")) << "no message start: the counters stay";
        EXPECT_EQ(rig.port.written.size(), c.written_bytes);
        EXPECT_EQ(rig.gauge.value, c.gauge);
        EXPECT_EQ(rig.series.Total(), points + (c.live_point ? 1 : 0));
        EXPECT_EQ(static_cast<int>(
                      std::count(rig.controls.log.begin(), rig.controls.log.end(), "connected")),
                  c.connected);
        EXPECT_EQ(rig.StartsAMessage("Z"), !c.open_after);
    }
}

TEST_P(DispatcherOfEach, LineEndsAreSkippedWhileWaitingForALetter) {
    EngineRig rig(program().profile);
    EXPECT_FALSE(rig.StartsAMessage("\n"));
    EXPECT_TRUE(rig.port.incoming.empty());

    EXPECT_TRUE(rig.StartsAMessage("\r\n\rG\r\n"));
    EXPECT_EQ(rig.events.log, (Log{"start:G"}));
    // The message's two line ends were counted: one more completes the first reading.
    rig.Arrive("25\r");
    EXPECT_EQ(Shown(rig, 1), "0.25");

    // Only the counted bytes are looked at for the letter: a line end counted alone ends the
    // event with the flag clear, even when the letter has arrived behind it.
    EngineRig late(program().profile);
    late.port.incoming = "\nR";
    late.Notify(1);
    EXPECT_TRUE(late.events.log.empty());
    EXPECT_EQ(late.port.incoming, "R");
    late.Notify(1);
    EXPECT_EQ(late.events.log, (Log{"start:R"}));
}

// --- The command set, for both programs --------------------------------------------------------

class CommandsOfEach : public testing::EachProgram {};
INSTANTIATE_TEST_SUITE_P(Both, CommandsOfEach, ::testing::ValuesIn(testing::kPrograms),
                         testing::ProgramName);

struct CommandCase {
    const char* name;
    void (ReceiveEngine::*command)();
    char byte;
    bool clears_flag;
};

TEST_P(CommandsOfEach, WriteOneByteAfterTheirDiscardAndResetAsTheirTableSays) {
    const CommandCase cases[] = {
        {"Прочитати", &ReceiveEngine::ReadSchedule, 'R', true},
        {"START", &ReceiveEngine::StartLive, 'G', true},
        {"STOP", &ReceiveEngine::StopLive, 'D', false},
        {"Записати", &ReceiveEngine::WriteSchedule, 'S', true},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig(program().profile, '.', testing::Line::kClosed);
        rig.engine.Connect("COM1");
        rig.port.log.clear();
        rig.Arrive("G\r\n25\r\n");  // an open message with points counted
        ASSERT_GT(rig.series.points[1].back().x, 0);
        rig.port.incoming = "leftover";

        (rig.engine.*c.command)();
        Log expected = program().discards ? Log{"discard"} : Log{};
        expected.push_back(std::string("write:") + c.byte);
        EXPECT_EQ(rig.port.log, expected);
        EXPECT_EQ(rig.port.incoming, program().discards ? "" : "leftover");
        EXPECT_EQ(rig.events.log.back(), std::string("command:") + c.byte);
        rig.port.incoming.clear();
        rig.series.points = {};
        EXPECT_EQ(rig.StartsAMessage("G\r"), c.clears_flag);
        if (c.command != &ReceiveEngine::WriteSchedule) {
            EXPECT_EQ(FirstX(rig), 0) << "the points start again at X 0";
        }
    }
}

TEST_P(CommandsOfEach, ConnectGreetsAsItsProgramDoesAndDisconnectCloses) {
    EngineRig rig(program().profile, '.', testing::Line::kClosed);
    rig.engine.Connect("/dev/ttyUSB0");
    EXPECT_EQ(rig.port.PortName(), "/dev/ttyUSB0");
    EXPECT_TRUE(rig.port.IsOpen());
    EXPECT_EQ(rig.port.written, program().greeting);
    EXPECT_EQ(rig.controls.log, (Log{"label:ON", "connected"}));

    rig.engine.Disconnect();
    EXPECT_FALSE(rig.port.IsOpen());
    EXPECT_EQ(rig.controls.log, (Log{"label:ON", "connected", "label:OFF", "disconnected"}));
}

// "S" goes out only on an open port. The main program's discard comes first and fails on the
// closed port, as the real port's does; the compact one has no discard and simply sends nothing.
TEST_P(CommandsOfEach, WriteScheduleSendsNothingWhileThePortIsClosed) {
    EngineRig rig(program().profile);
    rig.Arrive("Zq");  // an open message
    rig.port.Close();
    if (program().discards) {
        EXPECT_THROW(rig.engine.WriteSchedule(), SerialError);
    } else {
        EXPECT_NO_THROW(rig.engine.WriteSchedule());
    }
    EXPECT_TRUE(rig.port.log.empty());
    rig.port.Open();
    EXPECT_FALSE(rig.StartsAMessage("G")) << "the message is still open";
}

// --- The main program --------------------------------------------------------------------------

TEST(Commands, StopKeepsTheMessageGoingInItsMode) {
    EngineRig rig;
    rig.Arrive("G\r\n2537\r\n");
    rig.engine.StopLive();
    EXPECT_FALSE(rig.StartsAMessage("2541\r"));
    EXPECT_EQ(Shown(rig, 2), "25.41") << "a byte after STOP still completes reading 2";
}

TEST(Commands, ConnectClosesThePortAgainWhenTheGreetingFails) {
    EngineRig rig(MainProtocol(), '.', testing::Line::kClosed);
    rig.port.fail_write_at = 1;
    rig.port.fail_close = false;
    EXPECT_THROW(rig.engine.Connect("COM1"), SerialError);
    EXPECT_FALSE(rig.port.IsOpen());
    EXPECT_EQ(rig.controls.log, (Log{"label:ON"})) << "the window stays disconnected";

    rig.engine.Connect("COM2");  // the port name can be set again
    EXPECT_TRUE(rig.port.IsOpen());
    EXPECT_EQ(rig.port.written, "K");
}

TEST(Commands, ConnectReportsTheGreetingsErrorEvenWhenClosingFailsToo) {
    EngineRig rig(MainProtocol(), '.', testing::Line::kClosed);
    rig.port.fail_write_at = 1;
    rig.port.fail_close = true;
    try {
        rig.engine.Connect("COM1");
        FAIL() << "no error";
    } catch (const SerialError& error) {
        EXPECT_STREQ(error.what(), "Ошибка записи в порт");
    }
    EXPECT_EQ(rig.port.closes, 1);
}

TEST(Commands, FailingStepsLeaveTheResetsUndone) {
    EngineRig rig;
    rig.Arrive("G\r\n25");
    rig.port.fail_discard = true;
    EXPECT_THROW(rig.engine.StartLive(), SerialError);
    EXPECT_TRUE(rig.port.written.empty()) << "nothing sent after a failed discard";
    rig.port.fail_discard = false;
    rig.port.fail_write_at = rig.port.writes + 1;
    EXPECT_THROW(rig.engine.ReadSchedule(), SerialError);
    const std::int64_t last_x = LastX(rig);
    EXPECT_FALSE(rig.StartsAMessage("\r")) << "the message stays open";
    EXPECT_EQ(LastX(rig), last_x + 1) << "and the points go on";
}

TEST(Dispatcher, ErrorsInsideTheHandlerAreReportedAndReceptionGoesOn) {
    EngineRig rig;
    rig.port.fail_read = true;
    rig.port.incoming = "G";
    EXPECT_NO_THROW(rig.Notify(1));
    EXPECT_EQ(rig.errors.messages, (Log{"Ошибка чтения из порта"}));
    rig.port.fail_read = false;
    rig.port.incoming.clear();

    rig.port.fail_write_at = 1;
    rig.Arrive("E");  // the read-back request fails
    EXPECT_EQ(rig.errors.messages.back(), "Ошибка записи в порт");

    // What was done before the failure stays done: the message closed.
    EXPECT_TRUE(rig.StartsAMessage("G\r\n25\r\n"));
    EXPECT_EQ(Shown(rig, 1), "0.25");
}

TEST(Commands, DeviceLostGoesBackToDisconnectedAndKeepsTheMessage) {
    EngineRig rig(MainProtocol(), '.', testing::Line::kClosed);
    rig.engine.Connect("COM1");
    rig.Arrive("G\r\n25");
    rig.engine.DeviceLost("Устройство отключено");
    EXPECT_EQ(rig.controls.log, (Log{"label:ON", "connected", "label:OFF", "disconnected"}));
    EXPECT_EQ(rig.errors.messages, (Log{"Устройство отключено"}));
    rig.port.Close();
    rig.port.Open();  // the operator connects again
    EXPECT_FALSE(rig.StartsAMessage("\r\n")) << "the message goes on where it was";
    EXPECT_EQ(Shown(rig, 1), "0.25");
}

}  // namespace
}  // namespace ovistat::link
