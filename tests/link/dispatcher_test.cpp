// The receive dispatcher and the command set of the main program: message starts, the letter
// table, the inert states, the line-end skip, the command bytes and their resets, and how errors
// leave the receive handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/engine_rig.h"

namespace ovistat::link {
namespace {

using testing::EngineRig;
using Log = std::vector<std::string>;

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

TEST(Dispatcher, LoneLetterStartsTheMessageAndTheNextEventContinuesIt) {
    EngineRig rig;
    rig.Arrive("G");
    EXPECT_TRUE(rig.engine.MessageOpen());
    EXPECT_EQ(rig.engine.Mode(), ReceiveMode::kLiveReadings);
    EXPECT_TRUE(rig.status.replaced.empty()) << "nothing behind the letter, nothing handled";

    rig.Arrive("\r\n25");
    EXPECT_EQ(rig.engine.ReadingIndex(), 1) << "no second message start";
    EXPECT_EQ(rig.engine.ReadingText(1), "025");
}

TEST(Dispatcher, StartReadsOneByteThenTheModeAsksForCountMore) {
    EngineRig rig;
    // Count 5, but a sixth and seventh byte have arrived by the time the upload reads.
    rig.port.incoming = "R\r\n1234";
    rig.Notify(5);
    EXPECT_EQ(rig.engine.Mode(), ReceiveMode::kScheduleUpload);
    EXPECT_EQ(rig.engine.Chunk(), "\r\n123");
    EXPECT_EQ(rig.port.incoming, "4") << "never more than Count bytes read by the mode step";
    EXPECT_EQ(rig.gauge.value, 10);
}

struct InertCase {
    const char* name;
    std::string first_bytes;
};

TEST(Dispatcher, UnknownLetterLeavesTheEngineInertUntilACommand) {
    const InertCase cases[] = {
        {"lower-case letter", "g\r\n2537"},
        {"a digit", "7\r\n"},
        {"a letter of no message", "Z"},
    };
    for (const InertCase& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig;
        rig.Arrive("G\r\n" + Repeat("\r\n", 12));  // a closed live message: its mode stays
        ASSERT_FALSE(rig.engine.MessageOpen());
        rig.Arrive(c.first_bytes);
        EXPECT_TRUE(rig.engine.MessageOpen());
        EXPECT_EQ(rig.engine.Mode(), ReceiveMode::kIdle);
        const std::string left = rig.port.incoming;
        EXPECT_EQ(left, c.first_bytes.substr(1));
        rig.Arrive("G\r\n");
        EXPECT_EQ(rig.port.incoming, left + "G\r\n") << "later events read nothing";
        EXPECT_TRUE(rig.port.written.empty());

        rig.engine.StartLive();  // discards the queue and clears the flag
        rig.Arrive("G\r\n");
        EXPECT_EQ(rig.engine.Mode(), ReceiveMode::kLiveReadings);
    }
}

TEST(Dispatcher, EndLetterResetsTheGaugeDiscardsAndAsksForTheReadBack) {
    EngineRig rig;
    rig.gauge.value = 600;
    rig.Arrive("Exyz");
    EXPECT_EQ(rig.gauge.value, 0);
    EXPECT_EQ(rig.port.log, (Log{"discard", "write:R"}));
    EXPECT_TRUE(rig.port.incoming.empty());
    EXPECT_FALSE(rig.engine.MessageOpen());
    EXPECT_EQ(rig.engine.Mode(), ReceiveMode::kIdle);

    rig.Arrive("R");
    EXPECT_EQ(rig.engine.Mode(), ReceiveMode::kScheduleUpload) << "the answer starts a message";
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
struct LoneLetterCase {
    char letter;
    ReceiveMode mode_after;
    bool open_after;
    std::size_t written_bytes;  // by the next event
};

TEST(Dispatcher, LoneLetterInsideAnOpenMessageActsOnTheNextEvent) {
    const LoneLetterCase cases[] = {
        {'S', ReceiveMode::kIdle, false, 512 + 2},  // the whole transmission goes out
        {'E', ReceiveMode::kLiveReadings, false, 1}, {'R', ReceiveMode::kScheduleUpload, true, 0},
        {'G', ReceiveMode::kLiveReadings, true, 0},  {'O', ReceiveMode::kAcknowledge, true, 0},
    };
    for (const LoneLetterCase& c : cases) {
        SCOPED_TRACE(c.letter);
        EngineRig rig;
        rig.Arrive("G\r\n25");
        rig.Arrive(std::string(1, c.letter));
        ASSERT_EQ(rig.engine.Chunk(), std::string(1, c.letter));
        ASSERT_EQ(rig.engine.ReadingText(1), std::string("025") + c.letter);

        rig.Arrive("\r");
        EXPECT_EQ(rig.engine.Mode(), c.mode_after);
        EXPECT_EQ(rig.engine.MessageOpen(), c.open_after);
        EXPECT_EQ(rig.port.written.size(), c.written_bytes);
        EXPECT_EQ(rig.engine.FieldCounter(), c.letter == 'R' ? 0 : -1)
            << "the counters were not set again";
    }
}

TEST(Dispatcher, LineEndsAreSkippedWhileWaitingForALetter) {
    EngineRig rig;
    rig.Arrive("\n");
    EXPECT_FALSE(rig.engine.MessageOpen());
    EXPECT_TRUE(rig.port.incoming.empty());

    rig.Arrive("\r\n\rG\r\n");
    EXPECT_TRUE(rig.engine.MessageOpen());
    EXPECT_EQ(rig.engine.Mode(), ReceiveMode::kLiveReadings);
    EXPECT_EQ(rig.engine.LineEndCounter(), 2);

    // Only the counted bytes are looked at for the letter: a line end counted alone ends the
    // event with the flag clear, even when the letter has arrived behind it.
    EngineRig late;
    late.port.incoming = "\nR";
    late.Notify(1);
    EXPECT_FALSE(late.engine.MessageOpen());
    EXPECT_EQ(late.port.incoming, "R");
    late.Notify(1);
    EXPECT_EQ(late.engine.Mode(), ReceiveMode::kScheduleUpload);
}

struct CommandCase {
    const char* name;
    void (ReceiveEngine::*command)();
    Log main_log;
    bool clears_flag;
};

TEST(Commands, WriteOneByteAfterDiscardingAndResetAsTheirTableSays) {
    const CommandCase cases[] = {
        {"Прочитати", &ReceiveEngine::ReadSchedule, {"discard", "write:R"}, true},
        {"START", &ReceiveEngine::StartLive, {"discard", "write:G"}, true},
        {"STOP", &ReceiveEngine::StopLive, {"discard", "write:D"}, false},
        {"Записати", &ReceiveEngine::WriteSchedule, {"discard", "write:S"}, true},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig(MainProtocol(), '.', testing::Line::kClosed);
        rig.engine.Connect("COM1");
        rig.port.log.clear();
        rig.Arrive("G\r\n25\r\n");  // an open message with points counted
        ASSERT_GT(rig.engine.PointCounter(), 0);
        rig.port.incoming = "leftover";

        (rig.engine.*c.command)();
        EXPECT_EQ(rig.port.log, c.main_log);
        EXPECT_TRUE(rig.port.incoming.empty());
        EXPECT_EQ(rig.engine.MessageOpen(), !c.clears_flag);
        if (c.command != &ReceiveEngine::WriteSchedule) {
            EXPECT_EQ(rig.engine.PointCounter(), 0);
        }
    }
}

TEST(Commands, StopKeepsTheMessageGoingInItsMode) {
    EngineRig rig;
    rig.Arrive("G\r\n2537\r\n");
    rig.engine.StopLive();
    rig.Arrive("\r");
    EXPECT_EQ(rig.engine.Mode(), ReceiveMode::kLiveReadings);
    EXPECT_EQ(rig.engine.ReadingIndex(), 3) << "a byte after STOP still completes reading 2";
}

// "S" goes out only on an open port. The main program's discard comes first and fails on the
// closed port, as the real port's does; the compact one has no discard and simply sends nothing.
TEST(Commands, WriteScheduleSendsNothingWhileThePortIsClosed) {
    for (const ProtocolProfile* profile : {&MainProtocol(), &CompactProtocol()}) {
        SCOPED_TRACE(profile->send_k_on_connect ? "main" : "compact");
        EngineRig rig(*profile);
        rig.Arrive("Zq");  // an open message
        rig.port.Close();
        if (profile->discard_before_commands) {
            EXPECT_THROW(rig.engine.WriteSchedule(), SerialError);
        } else {
            EXPECT_NO_THROW(rig.engine.WriteSchedule());
        }
        EXPECT_TRUE(rig.port.log.empty());
        EXPECT_TRUE(rig.engine.MessageOpen());
    }
}

TEST(Commands, ConnectAndDisconnectInOrder) {
    EngineRig rig(MainProtocol(), '.', testing::Line::kClosed);
    rig.engine.Connect("/dev/ttyUSB0");
    EXPECT_EQ(rig.port.PortName(), "/dev/ttyUSB0");
    EXPECT_TRUE(rig.port.IsOpen());
    EXPECT_EQ(rig.port.written, "\x4B");
    EXPECT_EQ(rig.controls.log, (Log{"label:ON", "connected"}));

    rig.engine.Disconnect();
    EXPECT_FALSE(rig.port.IsOpen());
    EXPECT_EQ(rig.controls.log, (Log{"label:ON", "connected", "label:OFF", "disconnected"}));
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
    EXPECT_TRUE(rig.engine.MessageOpen());
    EXPECT_GT(rig.engine.PointCounter(), 0);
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
    EXPECT_FALSE(rig.engine.MessageOpen()) << "what was done before the failure stays done";

    rig.Arrive("G\r\n25");
    EXPECT_EQ(rig.engine.ReadingText(1), "025");
}

TEST(Commands, DeviceLostGoesBackToDisconnectedAndKeepsTheMessage) {
    EngineRig rig(MainProtocol(), '.', testing::Line::kClosed);
    rig.engine.Connect("COM1");
    rig.Arrive("G\r\n25");
    rig.engine.DeviceLost("Устройство отключено");
    EXPECT_EQ(rig.controls.log, (Log{"label:ON", "connected", "label:OFF", "disconnected"}));
    EXPECT_EQ(rig.errors.messages, (Log{"Устройство отключено"}));
    EXPECT_TRUE(rig.engine.MessageOpen());
    EXPECT_EQ(rig.engine.Mode(), ReceiveMode::kLiveReadings);
}

}  // namespace
}  // namespace ovistat::link
