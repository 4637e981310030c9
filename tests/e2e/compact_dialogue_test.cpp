// The compact variant's engine and serial port against `ovistat-sim --compact`: a connect that
// sends nothing, the 29-day read with its 90-degree turn, the seven-field stream in three status
// lines, and "Записати" answered by a code listing with nothing more on the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "link/engine_texts.h"
#include "schedule/cp1251.h"
#include "schedule/number_form.h"
#include "tests/e2e/shown_rows.h"
#include "tests/e2e/sim_session.h"
#include "tests/e2e/stream_checks.h"

namespace ovistat::e2e {
namespace {

class CompactDialogue : public ::testing::Test {
protected:
    SimProcess& StartSim(std::vector<std::string> options = {}) {
        options.insert(options.begin(), "--compact");
        const std::string name = "sim" + std::to_string(sims_.size());
        sims_.push_back(std::make_unique<SimProcess>(scratch_.path(), name, std::move(options)));
        return *sims_.back();
    }

    void ReadSchedule() {
        session_.engine.ReadSchedule();
        ASSERT_TRUE(session_.PumpUntilReplyRead());
    }

    TempFolder scratch_{"ovistat-e2e"};
    std::vector<std::unique_ptr<SimProcess>> sims_;
    Session session_{link::CompactProtocol(), scratch_.path()};
};

TEST_F(CompactDialogue, ConnectSendsNothingAndReadFillsRowsOneToTwentyNine) {
    SimProcess& sim = StartSim();
    session_.engine.Connect(sim.port());
    EXPECT_EQ(session_.controls.log, (std::vector<std::string>{"label:ON", "connected"}));
    session_.ui.PumpFor(200ms);
    EXPECT_EQ(sim.RawLog(), "");

    // Row 30 lies past the 29 days the compact read decodes, and past the visible grid.
    const RowTexts operator_row = {"a", "b", "c", "d", "e", "f"};
    for (int col = 1; col < schedule::kColCount; ++col)
        session_.grid.SetCell(col, 30, operator_row[static_cast<std::size_t>(col - 1)]);
    ASSERT_NO_FATAL_FAILURE(ReadSchedule());

    const sim::StoredSchedule held = sim::DefaultSchedule(sim::Dialogue::kCompact);
    for (int row = 1; row <= 29; ++row) {
        EXPECT_EQ(GridRow(session_.grid, row), ShownDay(held[row], 90)) << "row " << row;
    }
    EXPECT_EQ(GridRow(session_.grid, 30), operator_row);
    EXPECT_EQ(session_.gauge.value, 0);
    EXPECT_TRUE(session_.errors.messages.empty());
    EXPECT_EQ(sim.RawLog(), "R");
    // No message applies the connected state in this variant.
    EXPECT_EQ(session_.Count("connected"), 1);
}

TEST_F(CompactDialogue, StreamShowsSevenReadingsInThreeStatusLines) {
    SimProcess& sim = StartSim({"--interval-ms", "50", "--chunk-random", "3"});
    session_.engine.Connect(sim.port());
    session_.engine.StartLive();
    ASSERT_TRUE(session_.PumpUntil([&] {
        return Runs(session_.series.points[1]).size() >= 4 && session_.LiveMessageClosed();
    }));
    ASSERT_TRUE(session_.errors.messages.empty()) << session_.errors.messages.front();

    // T1, T2, the T3/T4 average, T3, T4, the T1/T2 average, humidity; nothing after the seventh.
    // Numbered as this program receives them; the listeners number them as the main one does.
    const auto v = [&](int reading) {
        static constexpr int kMainNumber[] = {0, 1, 2, 5, 3, 4, 6, 7};
        return session_.Value(kMainNumber[reading]);
    };
    for (int reading : {1, 2, 4, 5})
        ExpectTemperature(v(reading));
    EXPECT_NEAR(v(3), (v(4) + v(5)) / 2, 0.0051);
    EXPECT_NEAR(v(6), (v(1) + v(2)) / 2, 0.0051);
    ExpectHumidity(v(7));
    EXPECT_EQ(session_.events.last_live.readings, 7);
    for (int reading = 8; reading <= 11; ++reading)
        EXPECT_FALSE(session_.events.last_live.Has(reading)) << "reading " << reading;

    const auto shown = [&](int reading) { return schedule::FormatGeneral(v(reading), ','); };
    const auto cp = [](std::string_view utf8) { return schedule::Utf8ToCp1251(utf8); };
    namespace t = link::texts;
    std::vector<std::string> lines(9);
    lines[0] = cp(t::kCompactT1) + shown(1) + cp(t::kCompactT3) + shown(4) +
               cp(t::kCompactHumidity) + shown(7);
    lines[1] = cp(t::kCompactT2) + shown(2) + cp(t::kCompactT4) + shown(5);
    lines[2] = cp(t::kCompactAverage12) + shown(6) + cp(t::kCompactAverage34) + shown(3);
    EXPECT_EQ(session_.status.lines, lines);
    EXPECT_EQ(std::set<int>(session_.status.replaced.begin(), session_.status.replaced.end()),
              (std::set<int>{0, 1, 2}));
    // The crossings: the T3/T4 average on Series6, T3 on Series4, the T1/T2 average on Series3.
    ExpectSeriesFollowTheStream(session_.series, 3);

    session_.engine.StopLive();
    ASSERT_TRUE(session_.PumpUntil([&] {
        return sim.Log().find("live readings stopped: stop requested") != std::string::npos;
    }));
    EXPECT_EQ(sim.RawLog(), "GD");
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

TEST_F(CompactDialogue, WriteScheduleSendsOnlySAndListsTheCodes) {
    SimProcess& sim = StartSim();
    session_.engine.Connect(sim.port());
    ASSERT_NO_FATAL_FAILURE(ReadSchedule());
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

}  // namespace
}  // namespace ovistat::e2e
