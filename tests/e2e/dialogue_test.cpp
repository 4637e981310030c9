// Both programs' engines and the POSIX serial port against ovistat-sim on a pseudo-terminal, from
// one table of what their dialogues differ in: connecting, reading the schedule, the live stream
// whole, in random pieces and paced like the real line, and a line that goes away under an open
// port; then each program's own answer to "Записати", with the bytes checked on the simulator's
// side. Reading, the live stream, writing and a lost line run over the network lines too: the
// simulator's own TCP port, and ser2net in front of its terminal as raw TCP and as RFC 2217.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "link/engine_texts.h"
#include "link/serial_texts.h"
#include "schedule/cp1251.h"
#include "schedule/number_form.h"
#include "schedule/value_codes.h"
#include "tests/e2e/shown_rows.h"
#include "tests/e2e/sim_session.h"
#include "tests/e2e/stream_checks.h"
#include "tests/serial/network_lines.h"

namespace ovistat::e2e {
namespace {

std::string Cp(std::string_view utf8) {
    return schedule::Utf8ToCp1251(utf8);
}
std::string ShownValue(const Session& session, int reading) {
    return schedule::FormatGeneral(session.Value(reading), ',');
}

// The status lines the last closed message leaves, from its readings (numbered as the main
// program receives them), worked out apart from the engine's own formatting.
std::vector<std::string> MainLines(const Session& s) {
    namespace t = link::texts;
    const auto v = [&](int reading) { return ShownValue(s, reading); };
    const auto two = [](double d) { return schedule::FormatTwoDecimals(d, ','); };
    std::vector<std::string> lines = {
        Cp(t::kMainAverage12) + v(6) + Cp(t::kMainT1) + v(1) + Cp(t::kMainT2) + v(2),
        Cp(t::kMainAverage34) + v(5) + Cp(t::kMainT3) + v(3) + Cp(t::kMainT4) + v(4),
        Cp(t::kMainHumidity) + v(7) + Cp(t::kMainDiff12) + two(std::abs(s.Value(1) - s.Value(2))) +
            Cp(t::kMainDiff34) + two(std::abs(s.Value(4) - s.Value(3))),
        Cp(t::kMainRunTime) + v(11) + ":" + v(10) + ":" + v(9) + ":" + v(8)};
    lines.resize(9);
    return lines;
}
// The compact program shows T3 (its reading 4) and T4 (5) in the first two lines and the T3 T4
// average (its reading 3) in the last.
std::vector<std::string> CompactLines(const Session& s) {
    namespace t = link::texts;
    const auto v = [&](int reading) { return ShownValue(s, reading); };
    std::vector<std::string> lines = {
        Cp(t::kCompactT1) + v(1) + Cp(t::kCompactT3) + v(3) + Cp(t::kCompactHumidity) + v(7),
        Cp(t::kCompactT2) + v(2) + Cp(t::kCompactT4) + v(4),
        Cp(t::kCompactAverage12) + v(6) + Cp(t::kCompactAverage34) + v(5)};
    lines.resize(9);
    return lines;
}

// What the two dialogues differ in, as this suite sees them; a case written once runs for both.
struct Program {
    const char* name;
    const link::ProtocolProfile& profile;
    sim::Dialogue dialogue;
    std::vector<std::string> sim_options;  // ahead of the case's own
    std::string greeting;                  // what Connect writes
    int answers_to_greeting;  // times the controller's answer applies the connected state again
    int turn_step;            // degrees per step of the turn code
    int last_read_row;        // rows 1 to this show the days read
    int readings;             // per live message
    std::vector<std::string> (*lines)(const Session&);
    std::set<int> replaced_lines;
};

const Program kMain{"Main",    link::MainProtocol(), sim::Dialogue::kMain, {}, "K", 1, 45, 30, 11,
                    MainLines, {0, 1, 2, 3}};
const Program kCompact{"Compact",
                       link::CompactProtocol(),
                       sim::Dialogue::kCompact,
                       {"--compact"},
                       "",
                       0,
                       90,
                       29,
                       7,
                       CompactLines,
                       {0, 1, 2}};
const Program* const kPrograms[] = {&kMain, &kCompact};

// How the port reaches the simulator.
enum class Way { kPty, kSimTcp, kSer2NetTcp, kSer2NetRfc2217 };
const Way kNetworkWays[] = {Way::kSimTcp, Way::kSer2NetTcp, Way::kSer2NetRfc2217};
const char* WayName(Way way) {
    switch (way) {
        case Way::kPty:
            return "Pty";
        case Way::kSimTcp:
            return "SimulatorTcp";
        case Way::kSer2NetTcp:
            return "Ser2NetTcp";
        case Way::kSer2NetRfc2217:
            return "Ser2NetRfc2217";
    }
    return "";
}

class Dialogue : public ::testing::Test {
protected:
    explicit Dialogue(const Program& program, Way way = Way::kPty) : program_(program), way_(way) {}

    SimProcess& StartSim(std::vector<std::string> options = {}) {
        options.insert(options.begin(), program_.sim_options.begin(), program_.sim_options.end());
        if (way_ == Way::kSimTcp) options.insert(options.end(), {"--tcp", "0"});
        const std::string name = "sim" + std::to_string(sims_.size());
        sims_.push_back(std::make_unique<SimProcess>(scratch_.path(), name, std::move(options)));
        SimProcess& sim = *sims_.back();
        if (way_ == Way::kSer2NetTcp || way_ == Way::kSer2NetRfc2217) {
            const fs::path folder = scratch_.path() / ("ser2net" + std::to_string(sims_.size()));
            fs::create_directories(folder);
            servers_.push_back(std::make_unique<serial::testing::Ser2Net>(
                folder, sim.port(),
                way_ == Way::kSer2NetTcp ? serial::testing::Ser2Net::Mode::kRawTcp
                                         : serial::testing::Ser2Net::Mode::kRfc2217));
        }
        return sim;
    }

    // The name the operator would pick for the line to `sim`.
    std::string LineName(const SimProcess& sim) const {
        if (way_ == Way::kSer2NetTcp || way_ == Way::kSer2NetRfc2217) {
            for (std::size_t i = 0; i < sims_.size(); ++i)
                if (sims_[i].get() == &sim) return servers_[i]->Name();
        }
        return sim.port();
    }

    // Connect, then wait for the controller's answer (where it gives one) to be handled: a
    // command sent before it would leave the engine holding the answer's message.
    void ConnectAndSettle(const SimProcess& sim) {
        session_.engine.Connect(LineName(sim));
        ASSERT_TRUE(session_.PumpUntil([&] {
            return session_.Count("connected") >= 1 + program_.answers_to_greeting;
        })) << "the simulator's answer was never handled";
    }

    void FillRow(int row, const RowTexts& texts) {
        for (int col = 1; col < schedule::kColCount; ++col)
            session_.grid.SetCell(col, row, texts[static_cast<std::size_t>(col - 1)]);
    }

    const Program& program_;
    const Way way_;
    TempFolder scratch_{"ovistat-e2e"};
    std::vector<std::unique_ptr<SimProcess>> sims_;
    std::vector<std::unique_ptr<serial::testing::Ser2Net>> servers_;  // one per simulator, or none
    Session session_{program_.profile, scratch_.path()};
};

class EachProgram : public Dialogue, public ::testing::WithParamInterface<const Program*> {
protected:
    EachProgram() : Dialogue(*GetParam()) {}
};

std::string ProgramName(const ::testing::TestParamInfo<const Program*>& info) {
    return info.param->name;
}

TEST_P(EachProgram, ConnectGreetsAsItsProgramDoes) {
    SimProcess& sim = StartSim();
    session_.engine.Connect(sim.port());
    EXPECT_EQ(session_.controls.log, (std::vector<std::string>{"label:ON", "connected"}));

    ASSERT_TRUE(session_.PumpUntil(
        [&] { return session_.Count("connected") == 1 + program_.answers_to_greeting; }));
    session_.ui.PumpFor(200ms);
    EXPECT_EQ(session_.Count("connected"), 1 + program_.answers_to_greeting);
    EXPECT_EQ(sim.RawLog(), program_.greeting);
    EXPECT_TRUE(session_.port.IsOpen());
    EXPECT_TRUE(session_.errors.messages.empty());
}

TEST_P(EachProgram, ReadScheduleShowsTheControllersDaysAndLeavesTheRowAfterThem) {
    SimProcess& sim = StartSim();
    ASSERT_NO_FATAL_FAILURE(ConnectAndSettle(sim));
    // The row after the last one read: the main program's day 31, past the compact one's days.
    const int after = program_.last_read_row + 1;
    const RowTexts operator_row = {"a", "b", "c", "d", "e", "f"};
    FillRow(after, operator_row);

    session_.engine.ReadSchedule();
    ASSERT_TRUE(session_.PumpUntilReplyRead());

    const sim::StoredSchedule held = sim::DefaultSchedule(program_.dialogue);
    for (int row = 1; row <= program_.last_read_row; ++row) {
        EXPECT_EQ(GridRow(session_.grid, row), ShownDay(held[row], program_.turn_step))
            << "row " << row;
    }
    EXPECT_EQ(GridRow(session_.grid, after), operator_row);
    EXPECT_EQ(session_.grid.Cell(1, 0), schedule::Utf8ToCp1251("Температура"));
    EXPECT_EQ(session_.gauge.value, 0);
    EXPECT_GT(session_.gauge.highest, 0);
    EXPECT_TRUE(session_.errors.messages.empty());
    EXPECT_EQ(sim.RawLog(), program_.greeting + "R");
}

struct LineShape {
    const char* name;
    std::vector<std::string> sim_options;
};
const LineShape kShapes[] = {
    {"WholeMessages", {}},
    {"RandomPieces", {"--chunk-random", "7"}},
    {"OtherRandomPieces", {"--chunk-random", "1234"}},
    {"PacedLikeTheRealLine", {"--baud-pace"}},
};

class Live : public Dialogue,
             public ::testing::WithParamInterface<std::tuple<const Program*, LineShape>> {
protected:
    Live() : Dialogue(*std::get<0>(GetParam())) {}
};

TEST_P(Live, StreamFillsStatusLinesAndSeriesUntilStop) {
    // A gap between messages that a busy machine does not close: a notification that held the
    // end of one message and the start of the next would swallow that start, as the program
    // always has, and leave it waiting for a command.
    std::vector<std::string> options = {"--interval-ms", "250"};
    const LineShape& shape = std::get<1>(GetParam());
    options.insert(options.end(), shape.sim_options.begin(), shape.sim_options.end());
    SimProcess& sim = StartSim(options);
    ASSERT_NO_FATAL_FAILURE(ConnectAndSettle(sim));

    session_.engine.StartLive();
    // Four messages begun, each a run of T1 points, and the last one closed: every live value
    // then comes from that one message.
    ASSERT_TRUE(session_.PumpUntil([&] {
        return Runs(session_.series.points[1]).size() >= 4 && session_.LiveMessageClosed();
    }));
    ASSERT_TRUE(session_.errors.messages.empty()) << session_.errors.messages.front();

    const auto v = [&](int reading) { return session_.Value(reading); };
    EXPECT_EQ(session_.events.last_live.readings, program_.readings);
    for (int reading = 1; reading <= 4; ++reading)
        ExpectTemperature(v(reading));
    EXPECT_NEAR(v(5), (v(3) + v(4)) / 2, 0.0051);
    EXPECT_NEAR(v(6), (v(1) + v(2)) / 2, 0.0051);
    ExpectHumidity(v(7));
    if (program_.readings == 11) {
        // The running time of a simulator that started moments ago: seconds, then 0 min, h, days.
        EXPECT_GE(v(8), 0);
        EXPECT_LT(v(8), 60);
        EXPECT_EQ(v(9), 0);
        EXPECT_EQ(v(10), 0);
        EXPECT_EQ(v(11), 0);
    } else {
        for (int reading = 8; reading <= 11; ++reading)
            EXPECT_FALSE(session_.events.last_live.Has(reading)) << "reading " << reading;
    }

    EXPECT_EQ(session_.status.lines, program_.lines(session_));
    EXPECT_EQ(std::set<int>(session_.status.replaced.begin(), session_.status.replaced.end()),
              program_.replaced_lines);
    // The crossings of each program put every reading on the series that fits it.
    ExpectSeriesFollowTheStream(session_.series, 3);
    // Only the humidity box is ticked, as the window starts.
    for (int series = 1; series <= 7; ++series) {
        EXPECT_EQ(session_.series.active[static_cast<std::size_t>(series)], series == 7)
            << "series " << series;
    }

    session_.engine.StopLive();
    ASSERT_TRUE(session_.PumpUntil([&] {
        return sim.Log().find("live readings stopped: stop requested") != std::string::npos;
    }));
    EXPECT_EQ(sim.RawLog(), program_.greeting + "GD");
}

INSTANTIATE_TEST_SUITE_P(
    Line, Live, ::testing::Combine(::testing::ValuesIn(kPrograms), ::testing::ValuesIn(kShapes)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param)->name) + std::get<1>(info.param).name;
    });

enum class Loss { kHangUp, kKilled };

class LinkLoss : public Dialogue,
                 public ::testing::WithParamInterface<std::tuple<const Program*, Loss>> {
protected:
    LinkLoss() : Dialogue(*std::get<0>(GetParam())) {}
};

TEST_P(LinkLoss, LostLineDisconnectsOnceAndAFreshControllerConnects) {
    const bool hang_up = std::get<1>(GetParam()) == Loss::kHangUp;
    SimProcess& first = StartSim(hang_up ? std::vector<std::string>{"--drop-after-ms", "500"}
                                         : std::vector<std::string>{});
    if (hang_up) {
        session_.engine.Connect(first.port());
    } else {
        ASSERT_NO_FATAL_FAILURE(ConnectAndSettle(first));
        first.Kill();
    }

    ASSERT_TRUE(session_.PumpUntil([&] { return session_.lost > 0; }));
    session_.ui.PumpFor(200ms);
    EXPECT_EQ(session_.lost, 1);
    EXPECT_FALSE(session_.port.IsOpen());
    ASSERT_GE(session_.controls.log.size(), 2u);
    EXPECT_EQ(
        std::vector<std::string>(session_.controls.log.end() - 2, session_.controls.log.end()),
        (std::vector<std::string>{"label:OFF", "disconnected"}));
    EXPECT_EQ(session_.errors.messages, std::vector<std::string>{link::texts::kDeviceLost});

    SimProcess& second = StartSim();
    session_.controls.log.clear();
    session_.errors.messages.clear();
    ASSERT_NO_FATAL_FAILURE(ConnectAndSettle(second));
    EXPECT_EQ(session_.controls.log.front(), "label:ON");
    session_.engine.ReadSchedule();
    ASSERT_TRUE(session_.PumpUntilReplyRead());
    EXPECT_EQ(GridRow(session_.grid, 1),
              ShownDay(sim::DefaultSchedule(program_.dialogue)[1], program_.turn_step));
    EXPECT_EQ(second.RawLog(), program_.greeting + "R");
    EXPECT_TRUE(session_.errors.messages.empty());
    EXPECT_EQ(session_.lost, 1);
}

INSTANTIATE_TEST_SUITE_P(Way, LinkLoss,
                         ::testing::Combine(::testing::ValuesIn(kPrograms),
                                            ::testing::Values(Loss::kHangUp, Loss::kKilled)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)->name) +
                                    (std::get<1>(info.param) == Loss::kHangUp ? "SimulatorHangsUp"
                                                                              : "SimulatorKilled");
                         });

INSTANTIATE_TEST_SUITE_P(Both, EachProgram, ::testing::ValuesIn(kPrograms), ProgramName);

// --- What each program answers "Записати" with -------------------------------------------------

class MainDialogue : public Dialogue, public ::testing::WithParamInterface<Way> {
protected:
    MainDialogue() : Dialogue(kMain, GetParam()) {}
};

class CompactDialogue : public Dialogue, public ::testing::WithParamInterface<Way> {
protected:
    CompactDialogue() : Dialogue(kCompact, GetParam()) {}
};

std::string WayParamName(const ::testing::TestParamInfo<Way>& info) {
    return WayName(info.param);
}

// Day d of a schedule in which every day and every column differs; row 31 is typed too.
RowTexts TypedDay(int d) {
    return {std::to_string(20 + d) + "." + std::to_string(d % 10),  // a point, not a comma
            std::to_string(40 + d),
            std::to_string(d % 5 * 45),
            std::to_string(d % 10),  // one character: goes out as "0d"
            std::to_string(10 + d),
            std::to_string(30 + d % 10) + "," + std::to_string(d % 9 + 1) + "5"};
}

// The same day once it has made the round trip: comma, no trailing zeros.
RowTexts ReadBackDay(int d) {
    return {Shown(20 + d, d % 10 * 10), std::to_string(40 + d),
            std::to_string(d % 5 * 45), std::to_string(d % 10),
            std::to_string(10 + d),     Shown(30 + d % 10, (d % 9 + 1) * 10 + 5)};
}

TEST_P(MainDialogue, WriteScheduleSendsTheTableAndReadsBackWhatTheControllerStored) {
    SimProcess& sim = StartSim();
    ASSERT_NO_FATAL_FAILURE(ConnectAndSettle(sim));
    for (int day = 1; day <= 31; ++day)
        FillRow(day, TypedDay(day));
    std::string codes;  // the preamble group, then days 1 to 31
    for (int i = 0; i < 8; ++i)
        codes += "01";
    schedule::ScheduleCodes scratch;
    for (int row = 1; row <= 31; ++row) {
        schedule::EncodeRow(session_.grid, row, scratch);
        for (int field = 1; field <= schedule::kFieldCount; ++field)
            codes += schedule::NormalizeCode(scratch.At(field, row));
    }
    ASSERT_EQ(codes.size(), 512u);

    session_.engine.WriteSchedule();
    ASSERT_TRUE(session_.PumpUntilReplyRead());

    // "K" of the connect, "S", the codes, the one byte before the end, "E", and the read-back.
    const std::string raw = sim.RawLog();
    ASSERT_EQ(raw.size(), 2 + 512 + 3u) << raw;
    EXPECT_EQ(raw.substr(0, 2), "KS");
    EXPECT_EQ(raw.substr(2, 512), codes);
    EXPECT_EQ(raw.substr(514), std::string("\0ER", 3));
    const std::string log = sim.Log();
    EXPECT_NE(log.find("schedule stored"), std::string::npos) << log;
    EXPECT_EQ(log.find("unreadable"), std::string::npos) << log;

    for (int row = 1; row <= 30; ++row)
        EXPECT_EQ(GridRow(session_.grid, row), ReadBackDay(row)) << "row " << row;
    EXPECT_EQ(GridRow(session_.grid, 31), TypedDay(31));
    EXPECT_EQ(session_.gauge.highest, link::kProgressFull);
    EXPECT_EQ(session_.gauge.value, 0);
    EXPECT_TRUE(session_.errors.messages.empty());
}

// The listing of one stored day: temperatures as whole part and fraction digits times ten, the
// other cells as the grid shows them.
std::vector<std::string> ListedDay(const sim::Group& day) {
    const auto fraction = [](int hundredths) {
        const std::string digits = FractionDigits(hundredths);
        return digits.empty() ? std::string("0") : std::to_string(std::stoi(digits) * 10);
    };
    return {std::to_string(day[0]),      fraction(day[1]),       std::to_string(day[2]),
            std::to_string(day[3] * 90), std::to_string(day[4]), std::to_string(day[5]),
            std::to_string(day[6]),      fraction(day[7])};
}

TEST_P(CompactDialogue, WriteScheduleSendsOnlySAndListsTheCodes) {
    SimProcess& sim = StartSim();
    ASSERT_NO_FATAL_FAILURE(ConnectAndSettle(sim));
    session_.engine.ReadSchedule();
    ASSERT_TRUE(session_.PumpUntilReplyRead());
    session_.gauge.highest = 0;

    session_.engine.WriteSchedule();
    const std::string& memo = session_.status.appended;
    ASSERT_TRUE(
        session_.PumpUntil([&] { return std::count(memo.begin(), memo.end(), '\r') >= 256; }));
    session_.ui.PumpFor(200ms);

    std::string listing;
    const auto add = [&listing](const std::vector<std::string>& entries) {
        for (const std::string& entry : entries)
            listing += entry + '\r';
    };
    add(std::vector<std::string>(8, "1"));
    const sim::StoredSchedule held = sim::DefaultSchedule(sim::Dialogue::kCompact);
    for (int row = 1; row <= 29; ++row)
        add(ListedDay(held[row]));
    // Rows 30 and 31, never written by the read.
    for (int row = 30; row <= 31; ++row)
        add({"0", "0", "", "", "", "", "0", "0"});
    EXPECT_EQ(memo, listing);

    EXPECT_EQ(sim.RawLog(), "RS");
    EXPECT_EQ(session_.gauge.highest, 992);
    EXPECT_EQ(session_.gauge.value, 0);
    EXPECT_TRUE(session_.errors.messages.empty());
}

const Way kEveryWay[] = {Way::kPty, Way::kSimTcp, Way::kSer2NetTcp, Way::kSer2NetRfc2217};
INSTANTIATE_TEST_SUITE_P(Line, MainDialogue, ::testing::ValuesIn(kEveryWay), WayParamName);
INSTANTIATE_TEST_SUITE_P(Line, CompactDialogue, ::testing::ValuesIn(kEveryWay), WayParamName);

// --- The same dialogue over the network lines ------------------------------------------------

class OverNetwork : public Dialogue,
                    public ::testing::WithParamInterface<std::tuple<const Program*, Way>> {
protected:
    OverNetwork() : Dialogue(*std::get<0>(GetParam()), std::get<1>(GetParam())) {}
};

std::string ProgramAndWay(const ::testing::TestParamInfo<std::tuple<const Program*, Way>>& info) {
    return std::string(std::get<0>(info.param)->name) + WayName(std::get<1>(info.param));
}

TEST_P(OverNetwork, ReadsTheScheduleAndFollowsTheLiveStreamAsOverTheTerminal) {
    SimProcess& sim = StartSim({"--interval-ms", "250", "--chunk-random", "7"});
    ASSERT_NO_FATAL_FAILURE(ConnectAndSettle(sim));
    session_.engine.ReadSchedule();
    ASSERT_TRUE(session_.PumpUntilReplyRead());
    const sim::StoredSchedule held = sim::DefaultSchedule(program_.dialogue);
    for (int row = 1; row <= program_.last_read_row; ++row) {
        EXPECT_EQ(GridRow(session_.grid, row), ShownDay(held[row], program_.turn_step))
            << "row " << row;
    }

    session_.engine.StartLive();
    ASSERT_TRUE(session_.PumpUntil([&] {
        return Runs(session_.series.points[1]).size() >= 3 && session_.LiveMessageClosed();
    }));
    EXPECT_EQ(session_.events.last_live.readings, program_.readings);
    EXPECT_EQ(session_.status.lines, program_.lines(session_));
    ExpectSeriesFollowTheStream(session_.series, 2);
    session_.engine.StopLive();
    ASSERT_TRUE(session_.PumpUntil([&] {
        return sim.Log().find("live readings stopped: stop requested") != std::string::npos;
    }));
    EXPECT_EQ(sim.RawLog(), program_.greeting + "RGD");
    EXPECT_TRUE(session_.errors.messages.empty());
}

// The device server switched off (or the simulator serving TCP killed): the open port reports a
// lost device once, and the operator connects to the next one.
TEST_P(OverNetwork, ALostServerDisconnectsOnceAndTheNextConnects) {
    SimProcess& first = StartSim();
    ASSERT_NO_FATAL_FAILURE(ConnectAndSettle(first));
    if (servers_.empty()) {
        first.Kill();
    } else {
        servers_.back()->Kill();
    }
    ASSERT_TRUE(session_.PumpUntil([&] { return session_.lost > 0; }));
    session_.ui.PumpFor(200ms);
    EXPECT_EQ(session_.lost, 1);
    EXPECT_FALSE(session_.port.IsOpen());
    EXPECT_EQ(session_.errors.messages, std::vector<std::string>{link::texts::kDeviceLost});

    SimProcess& second = StartSim();
    session_.controls.log.clear();
    session_.errors.messages.clear();
    ASSERT_NO_FATAL_FAILURE(ConnectAndSettle(second));
    session_.engine.ReadSchedule();
    ASSERT_TRUE(session_.PumpUntilReplyRead());
    EXPECT_EQ(GridRow(session_.grid, 1),
              ShownDay(sim::DefaultSchedule(program_.dialogue)[1], program_.turn_step));
    EXPECT_EQ(second.RawLog(), program_.greeting + "R");
    EXPECT_TRUE(session_.errors.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Way, OverNetwork,
                         ::testing::Combine(::testing::ValuesIn(kPrograms),
                                            ::testing::ValuesIn(kNetworkWays)),
                         ProgramAndWay);

}  // namespace
}  // namespace ovistat::e2e
