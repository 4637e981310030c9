// The main program's engine and serial port against ovistat-sim on a pseudo-terminal: connecting,
// reading and writing the schedule with the bytes checked on the simulator's side, the live
// stream whole and in random pieces, and a line that goes away under an open port.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "link/engine_texts.h"
#include "link/serial_texts.h"
#include "schedule/cp1251.h"
#include "schedule/number_form.h"
#include "schedule/value_codes.h"
#include "tests/e2e/shown_rows.h"
#include "tests/e2e/sim_session.h"
#include "tests/e2e/stream_checks.h"

namespace ovistat::e2e {
namespace {

class MainDialogue : public ::testing::Test {
protected:
    SimProcess& StartSim(std::vector<std::string> options = {}) {
        const std::string name = "sim" + std::to_string(sims_.size());
        sims_.push_back(std::make_unique<SimProcess>(scratch_.path(), name, std::move(options)));
        return *sims_.back();
    }

    // Connect, then wait for the controller's "O" to re-apply the connected state: a command
    // sent before it is handled would leave the engine holding the "O" message.
    void ConnectAndSettle(const SimProcess& sim) {
        session_.engine.Connect(sim.port());
        ASSERT_TRUE(session_.PumpUntil([&] { return session_.Count("connected") >= 2; }))
            << "the simulator's O was never handled";
    }

    void FillRow(int row, const RowTexts& texts) {
        for (int col = 1; col < schedule::kColCount; ++col)
            session_.grid.SetCell(col, row, texts[static_cast<std::size_t>(col - 1)]);
    }

    TempFolder scratch_{"ovistat-e2e"};
    std::vector<std::unique_ptr<SimProcess>> sims_;
    Session session_{link::MainProtocol(), scratch_.path()};
};

TEST_F(MainDialogue, ConnectWritesKAndTheAnswerReappliesTheConnectedState) {
    SimProcess& sim = StartSim();
    session_.engine.Connect(sim.port());
    EXPECT_EQ(session_.controls.log, (std::vector<std::string>{"label:ON", "connected"}));

    ASSERT_TRUE(session_.PumpUntil([&] { return session_.Count("connected") == 2; }));
    session_.ui.PumpFor(200ms);
    EXPECT_EQ(sim.RawLog(), "K");
    EXPECT_TRUE(session_.port.IsOpen());
    EXPECT_TRUE(session_.errors.messages.empty());
}

TEST_F(MainDialogue, ReadScheduleShowsTheControllersDaysInRowsOneToThirty) {
    SimProcess& sim = StartSim();
    ASSERT_NO_FATAL_FAILURE(ConnectAndSettle(sim));
    const RowTexts operator_row = {"a", "b", "c", "d", "e", "f"};
    FillRow(31, operator_row);

    session_.engine.ReadSchedule();
    ASSERT_TRUE(session_.PumpUntilReplyRead());

    const sim::StoredSchedule held = sim::DefaultSchedule(sim::Dialogue::kMain);
    for (int row = 1; row <= 30; ++row) {
        EXPECT_EQ(GridRow(session_.grid, row), ShownDay(held[row], 45)) << "row " << row;
    }
    EXPECT_EQ(GridRow(session_.grid, 31), operator_row);
    EXPECT_EQ(session_.grid.Cell(1, 0), schedule::Utf8ToCp1251("Температура"));
    EXPECT_EQ(session_.gauge.value, 0);
    EXPECT_GT(session_.gauge.highest, 0);
    EXPECT_TRUE(session_.errors.messages.empty());
    EXPECT_EQ(sim.RawLog(), "KR");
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

TEST_F(MainDialogue, WriteScheduleSendsTheTableAndReadsBackWhatTheControllerStored) {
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
    EXPECT_EQ(session_.gauge.highest, link::Gauge::kMax);
    EXPECT_EQ(session_.gauge.value, 0);
    EXPECT_TRUE(session_.errors.messages.empty());
}

struct LiveCase {
    const char* name;
    std::vector<std::string> line_options;
};

class MainLive : public MainDialogue, public ::testing::WithParamInterface<LiveCase> {};

TEST_P(MainLive, StreamFillsStatusLinesAndSeriesUntilStop) {
    std::vector<std::string> options = {"--interval-ms", "50"};
    options.insert(options.end(), GetParam().line_options.begin(), GetParam().line_options.end());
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
    EXPECT_EQ(session_.events.last_live.readings, 11);
    ExpectTemperature(v(1));
    ExpectTemperature(v(2));
    ExpectTemperature(v(3));
    ExpectTemperature(v(4));
    EXPECT_NEAR(v(5), (v(3) + v(4)) / 2, 0.0051);
    EXPECT_NEAR(v(6), (v(1) + v(2)) / 2, 0.0051);
    ExpectHumidity(v(7));
    // The running time of a simulator that started moments ago: seconds, then 0 min, h, days.
    EXPECT_GE(v(8), 0);
    EXPECT_LT(v(8), 60);
    EXPECT_EQ(v(9), 0);
    EXPECT_EQ(v(10), 0);
    EXPECT_EQ(v(11), 0);

    const auto shown = [&](int reading) { return schedule::FormatGeneral(v(reading), ','); };
    const auto two = [](double d) { return schedule::FormatTwoDecimals(d, ','); };
    const auto cp = [](std::string_view utf8) { return schedule::Utf8ToCp1251(utf8); };
    namespace t = link::texts;
    const std::vector<std::string> lines = {
        cp(t::kMainAverage12) + shown(6) + cp(t::kMainT1) + shown(1) + cp(t::kMainT2) + shown(2),
        cp(t::kMainAverage34) + shown(5) + cp(t::kMainT3) + shown(3) + cp(t::kMainT4) + shown(4),
        cp(t::kMainHumidity) + shown(7) + cp(t::kMainDiff12) + two(std::abs(v(1) - v(2))) +
            cp(t::kMainDiff34) + two(std::abs(v(4) - v(3))),
        cp(t::kMainRunTime) + shown(11) + ":" + shown(10) + ":" + shown(9) + ":" + shown(8),
        "",
        "",
        "",
        "",
        ""};
    EXPECT_EQ(session_.status.lines, lines);
    EXPECT_EQ(std::set<int>(session_.status.replaced.begin(), session_.status.replaced.end()),
              (std::set<int>{0, 1, 2, 3}));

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
    EXPECT_EQ(sim.RawLog(), "KGD");
    // Whatever was on its way has come after a moment; after that nothing more does.
    session_.ui.PumpFor(300ms);
    const std::size_t points = session_.series.Total();
    session_.ui.PumpFor(200ms);
    EXPECT_EQ(session_.series.Total(), points);
    EXPECT_TRUE(session_.errors.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Line, MainLive,
                         ::testing::Values(LiveCase{"WholeMessages", {}},
                                           LiveCase{"RandomPieces", {"--chunk-random", "7"}},
                                           LiveCase{"OtherRandomPieces",
                                                    {"--chunk-random", "1234"}},
                                           LiveCase{"PacedLikeTheRealLine", {"--baud-pace"}}),
                         [](const auto& info) { return std::string(info.param.name); });

enum class Loss { kHangUp, kKilled };

class MainLinkLoss : public MainDialogue, public ::testing::WithParamInterface<Loss> {};

TEST_P(MainLinkLoss, LostLineDisconnectsOnceAndAFreshControllerConnects) {
    const bool hang_up = GetParam() == Loss::kHangUp;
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
              ShownDay(sim::DefaultSchedule(sim::Dialogue::kMain)[1], 45));
    EXPECT_EQ(second.RawLog(), "KR");
    EXPECT_TRUE(session_.errors.messages.empty());
    EXPECT_EQ(session_.lost, 1);
}

INSTANTIATE_TEST_SUITE_P(Way, MainLinkLoss, ::testing::Values(Loss::kHangUp, Loss::kKilled),
                         [](const auto& info) {
                             return info.param == Loss::kHangUp ? "SimulatorHangsUp"
                                                                : "SimulatorKilled";
                         });

}  // namespace
}  // namespace ovistat::e2e
