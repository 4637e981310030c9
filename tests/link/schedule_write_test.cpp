// Writing the schedule in the main program, on the controller's "S": the bytes, their order and
// pacing, the gauge, the flag around it, a failing write, and the read-back that follows "E".
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/engine_texts.h"
#include "link/serial_texts.h"
#include "tests/support/engine_rig.h"

namespace ovistat::link {
namespace {

using testing::EngineRig;

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

const std::string kEmptyDay = "0000oo00oooo0000";

TEST(ScheduleWrite, EmptyTableGoesOutAsPreambleDaysTrailingByteAndEnd) {
    EngineRig rig;
    rig.Arrive("S");
    const std::string expected =
        Repeat("01", 8) + Repeat(kEmptyDay, 31) + std::string(1, '\0') + "E";
    EXPECT_EQ(rig.port.written, expected);
    // Closed: the next byte starts a message, and behind the letter comes nothing more.
    EXPECT_TRUE(rig.StartsAMessage("x"));
    EXPECT_EQ(rig.port.written, expected);
}

TEST(ScheduleWrite, PreambleIsOneWhateverTheHeaderRowHolds) {
    const char* headers[] = {"", "37,5", "-12.25", "abc"};
    for (const char* header : headers) {
        SCOPED_TRACE(header);
        EngineRig rig;
        for (int col = 0; col < 7; ++col)
            rig.grid.SetCell(col, 0, header);
        rig.Arrive("S");
        EXPECT_EQ(rig.port.written.substr(0, 16), Repeat("01", 8));
        EXPECT_EQ(rig.events.last_sent[0],
                  (std::array<std::string, 8>{"01", "01", "01", "01", "01", "01", "01", "01"}));
    }
}

TEST(ScheduleWrite, RowsGoOutInOrderAsTwoCharacterCodes) {
    EngineRig rig;
    const char* row7[] = {"37,5", "55,5", "90", "3", "100", "37.25"};
    for (int col = 1; col <= 6; ++col)
        rig.grid.SetCell(col, 7, row7[col - 1]);
    rig.grid.SetCell(1, 31, "-3,5");
    rig.Arrive("S");
    ASSERT_EQ(rig.port.written.size(), 512u + 2u);
    EXPECT_EQ(rig.port.written.substr(16 * 7, 16), "3750550203103725");
    EXPECT_EQ(rig.port.written.substr(16 * 6, 16), kEmptyDay);
    EXPECT_EQ(rig.port.written.substr(16 * 31, 4), "0350") << "the sign becomes a leading zero";
}

TEST(ScheduleWrite, DiscardsFirstThenPausesAfterEveryCode) {
    EngineRig rig;
    rig.port.incoming = "S";
    rig.Arrive("junk");
    ASSERT_TRUE(rig.port.incoming.empty());
    const auto& log = rig.port.log;
    ASSERT_EQ(log.size(), 1u + 256u * 2u + 2u);
    EXPECT_EQ(log.front(), "discard");
    for (std::size_t code = 0; code < 256; ++code) {
        ASSERT_EQ(log[1 + 2 * code].size(), std::string("write:xx").size()) << code;
        ASSERT_EQ(log[2 + 2 * code], "pause") << code;
    }
    EXPECT_EQ(log[log.size() - 2], std::string("write:") + '\0');
    EXPECT_EQ(log.back(), "write:E");
    EXPECT_EQ(rig.pacer.pauses, std::vector(256, ScheduleWrite::kCodePause));
}

TEST(ScheduleWrite, GaugeRisesBeforeEachCodeAndTheFlagIsClearedBeforeTheEnd) {
    EngineRig rig;
    std::vector<int> gauge_at_write;
    rig.port.on_write = [&](std::string_view) { gauge_at_write.push_back(rig.gauge.value); };
    rig.Arrive("S");
    ASSERT_EQ(gauge_at_write.size(), 258u);
    EXPECT_EQ(gauge_at_write[248], 996);
    EXPECT_EQ(gauge_at_write[249], 1000) << "the 250th code";
    EXPECT_EQ(gauge_at_write[0], 4);
    EXPECT_EQ(rig.gauge.value, 1000) << "stays until the controller's E";

    rig.Arrive("E");
    EXPECT_EQ(rig.gauge.value, 0);
}

TEST(ScheduleWrite, BytesArrivingMeanwhileStayQueuedForTheNextLetter) {
    EngineRig rig;
    rig.port.on_write = [&](std::string_view) {
        if (rig.port.writes == 100) rig.port.incoming += "E";
    };
    rig.Arrive("S");
    EXPECT_EQ(rig.port.incoming, "E");
    rig.port.on_write = nullptr;
    rig.Notify();
    EXPECT_EQ(rig.port.written.back(), 'R');
}

// The pacing on the pacer's clock: each code goes out only once the pause after the one before has
// passed, the trailing byte and "E" once the pause after the last code has; the notification
// itself sends the first code and returns.
TEST(ScheduleWrite, EachCodeWaitsForThePauseAfterTheOneBefore) {
    using std::chrono::milliseconds;
    EngineRig rig;
    std::vector<std::pair<milliseconds, std::string>> sent;  // when, what
    rig.port.on_write = [&](std::string_view bytes) {
        sent.emplace_back(rig.pacer.Now(), std::string(bytes));
    };
    rig.port.Arrive("S");
    ASSERT_EQ(sent.size(), 1u) << "the rest waits for the pacer";
    EXPECT_TRUE(rig.engine.Transmitting());

    rig.pacer.Advance(ScheduleWrite::kCodePause - milliseconds(1));
    EXPECT_EQ(sent.size(), 1u) << "not before the pause has passed";
    rig.pacer.Advance(milliseconds(1));
    EXPECT_EQ(sent.size(), 2u);
    rig.pacer.RunAll();

    ASSERT_EQ(sent.size(), 258u);
    for (std::size_t k = 0; k < 256; ++k)
        ASSERT_EQ(sent[k].first, ScheduleWrite::kCodePause * static_cast<int>(k)) << k;
    EXPECT_EQ(sent[256], std::pair(ScheduleWrite::kCodePause * 256, std::string(1, '\0')));
    EXPECT_EQ(sent[257], std::pair(ScheduleWrite::kCodePause * 256, std::string("E")));
    EXPECT_FALSE(rig.engine.Transmitting());
    EXPECT_FALSE(rig.pacer.Waiting());
}

// A notification during the write reads nothing; it is handled as soon as "E" has gone out, as
// it was when the transmission held the thread: here the controller's early "E" is answered.
TEST(ScheduleWrite, NotificationDuringTheWriteIsHandledAfterIt) {
    EngineRig rig;
    rig.port.Arrive("S");
    rig.pacer.Advance(ScheduleWrite::kCodePause * 100);
    const std::size_t before = rig.port.written.size();
    rig.port.Arrive("E");
    EXPECT_EQ(rig.port.incoming, "E") << "nothing is read meanwhile";
    EXPECT_EQ(rig.port.written.size(), before);
    rig.pacer.RunAll();
    EXPECT_EQ(rig.port.written.substr(rig.port.written.size() - 3), std::string("\0ER", 3));
    EXPECT_TRUE(rig.port.incoming.empty());
}

// A command while the codes go out stops the write where it is: nothing more of the schedule
// goes out, no "E", the operator reads where it stopped; the next write goes out whole.
TEST(ScheduleWrite, DisconnectOrAnotherCommandStopsAWriteUnderWay) {
    struct StopCase {
        const char* what;
        void (*act)(EngineRig&);
        std::string_view reason;
        std::string_view last_write;  // what went out after the codes
    };
    const StopCase cases[] = {
        {"Disconnect", [](EngineRig& rig) { rig.engine.Disconnect(); }, texts::kWriteStoppedByClose,
         ""},
        {"READ", [](EngineRig& rig) { rig.engine.ReadSchedule(); }, texts::kWriteStoppedByCommand,
         "R"},
        {"device lost", [](EngineRig& rig) { rig.port.Vanish(); }, texts::kDeviceLost, ""},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.what);
        EngineRig rig;
        rig.port.Arrive("S");
        rig.pacer.Advance(ScheduleWrite::kCodePause * 99);  // 100 codes out
        ASSERT_EQ(rig.port.written.size(), 200u);
        c.act(rig);
        EXPECT_FALSE(rig.engine.Transmitting());
        EXPECT_FALSE(rig.pacer.Waiting());
        rig.pacer.RunAll();
        EXPECT_EQ(rig.port.written.substr(200), c.last_write);
        EXPECT_EQ(rig.events.Count("sent"), 0);
        ASSERT_FALSE(rig.errors.messages.empty());
        EXPECT_EQ(rig.errors.messages.front(), texts::TransmissionStoppedAtCode(12, 5, c.reason));

        if (!rig.port.IsOpen()) rig.engine.Connect("COM1");
        rig.port.written.clear();
        rig.Arrive("x");  // the "S" left standing does not start it over
        EXPECT_TRUE(rig.port.written.empty());
        rig.engine.WriteSchedule();
        rig.port.written.clear();
        rig.Arrive("S");
        EXPECT_EQ(rig.port.written.size(), 514u);
    }
}

// A write that fails stops the transmission there: no later code, no "E", and no new start at
// the next event; the message names the code, or the end, and says the controller may hold a
// partial schedule.
TEST(ScheduleWrite, FailingWriteStopsItAndNamesWhereItStopped) {
    struct FailCase {
        int write;  // 1 = the first code
        std::size_t written;
        int gauge;
        std::string message;
    };
    const std::string reason = "Ошибка записи в порт";
    const FailCase cases[] = {
        {1, 0, 4, texts::TransmissionStoppedAtCode(0, 1, reason)},
        {11, 20, 44, texts::TransmissionStoppedAtCode(1, 3, reason)},
        {256, 510, 1000, texts::TransmissionStoppedAtCode(31, 8, reason)},
        {257, 512, 1000, texts::TransmissionStoppedAtEnd(reason)},  // the trailing byte
        {258, 513, 1000, texts::TransmissionStoppedAtEnd(reason)},  // "E"
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.write);
        EngineRig rig;
        rig.port.fail_write_at = c.write;
        rig.Arrive("S");
        EXPECT_EQ(rig.port.writes, c.write) << "nothing is tried after the failing write";
        EXPECT_EQ(rig.port.written.size(), c.written);
        EXPECT_EQ(rig.port.written.find('E'), std::string::npos);
        EXPECT_EQ(rig.gauge.value, c.gauge) << "the failing code had counted";
        EXPECT_EQ(rig.errors.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(rig.events.Count("command:E"), 0);

        rig.Arrive("x");
        EXPECT_EQ(rig.port.writes, c.write) << "the next event does not start it over";
        rig.engine.WriteSchedule();  // the operator writes again
        EXPECT_EQ(rig.port.written.back(), 'S');
    }
    EXPECT_EQ(texts::TransmissionStoppedAtCode(1, 3, reason),
              "Розклад записано не весь: код 3 з 8 рядка 1 не передано (Ошибка записи в порт). "
              "Коди після нього та «E» не надіслано. Контролер може тепер мати неповний розклад: "
              "запишіть розклад ще раз.");
}

// The whole exchange with a controller that stores the codes it receives and sends them back.
TEST(ScheduleWrite, ReadBackShowsTheControllersValuesExceptInRow31) {
    EngineRig rig(MainProtocol(), ',', testing::Line::kClosed);
    for (int row = 1; row <= 31; ++row) {
        rig.grid.SetCell(1, row, "37.5");
        rig.grid.SetCell(2, row, "55");
        rig.grid.SetCell(3, row, "90");
        rig.grid.SetCell(4, row, "2");
        rig.grid.SetCell(5, row, "10");
        rig.grid.SetCell(6, row, "36.25");
    }
    rig.engine.Connect("COM1");
    rig.engine.WriteSchedule();
    rig.port.written.clear();
    rig.Arrive("S");
    const std::string sent = rig.port.written.substr(0, 512);
    rig.port.written.clear();

    rig.Arrive("E");
    EXPECT_EQ(rig.port.written, "R");
    std::string reply = "R\r\n";
    for (std::size_t at = 0; at < sent.size(); at += 2)
        reply += sent.substr(at, 2) + "\r";
    rig.Arrive(reply);

    for (int row = 1; row <= 30; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(rig.grid.Cell(1, row), "37,5");
        EXPECT_EQ(rig.grid.Cell(3, row), "90");
        EXPECT_EQ(rig.grid.Cell(6, row), "36,25");
    }
    EXPECT_EQ(rig.grid.Cell(1, 31), "37.5");
    EXPECT_TRUE(rig.errors.messages.empty());
}

}  // namespace
}  // namespace ovistat::link
