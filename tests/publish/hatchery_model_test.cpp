// Covers the hatchery model: a row per incubator in name order, each topic updating its part of
// the row, the last hour kept at one point a second, and the bound on rows.
#include "publish/hatchery_model.h"

#include <gtest/gtest.h>

#include <string>

namespace ovistat::publish {
namespace {

using namespace std::chrono;

const WallClock::time_point kStart = sys_days(2026y / 12 / 22) + 8h;

IncubatorMessage Live(const std::string& name, double t1) {
    IncubatorMessage message;
    message.name = name;
    message.topic = Topic::kLive;
    message.live.readings = 7;
    message.live.values[1] = t1;
    return message;
}

TEST(HatcheryModel, KeepsOneRowPerIncubatorInNameOrder) {
    HatcheryModel model;
    const struct {
        std::string name;
        int row;
        bool inserted;
    } steps[] = {{"b", 0, true}, {"a", 0, true}, {"c", 2, true}, {"b", 1, false}};
    for (const auto& step : steps) {
        const auto change = model.Apply(Live(step.name, 37), kStart);
        EXPECT_EQ(change.row, step.row) << step.name;
        EXPECT_EQ(change.inserted, step.inserted) << step.name;
    }
    ASSERT_EQ(model.Rows().size(), 3u);
    EXPECT_EQ(model.Rows()[2].name, "c");
    EXPECT_EQ(model.IndexOf("c"), 2);
    EXPECT_EQ(model.IndexOf("d"), -1);
    EXPECT_EQ(model.PlaceOf("bb"), 2);

    IncubatorMessage status;
    status.name = "b";
    status.online = true;
    status.port = "/dev/ttyUSB1";
    IncubatorMessage alarm = status;
    alarm.topic = Topic::kAlarm;
    alarm.active = {{"above_high", "t1", "T1 вище межі", 38.0, 37.5, {}, 0, kStart, false}};
    model.Apply(status, kStart + 1s);
    model.Apply(alarm, kStart + 2s);
    const IncubatorRow& b = model.Rows()[1];
    EXPECT_TRUE(b.status_known);
    EXPECT_TRUE(b.online);
    EXPECT_EQ(b.port, "/dev/ttyUSB1");
    ASSERT_EQ(b.active.size(), 1u);
    EXPECT_EQ(b.active[0].kind, "above_high");
    EXPECT_EQ(b.last_at, kStart);
    EXPECT_EQ(b.last->values[1], 37);

    alarm.active.clear();  // the cleared event lists nothing active
    model.Apply(alarm, kStart + 3s);
    EXPECT_TRUE(model.Rows()[1].active.empty());
}

TEST(HatcheryModel, KeepsTheLastHourAtOnePointASecond) {
    HatcheryModel model;
    // Fourteen messages a second (the line rate) for 61 minutes.
    int ms = 0;
    for (; ms < 61 * 60 * 1000; ms += 70)
        model.Apply(Live("a", ms / 1000.0), kStart + milliseconds(ms));
    ms -= 70;
    const auto& hour = model.Rows()[0].hour;
    ASSERT_FALSE(hour.empty());
    const auto last = kStart + milliseconds(ms);
    EXPECT_EQ(hour.back().at, last);
    EXPECT_GE(hour.front().at, last - 1h);
    EXPECT_LE(hour.size(), 3601u);
    EXPECT_GE(hour.size(), 3599u);
    // The point of a second is its newest message.
    EXPECT_EQ(hour.back().values[1], ms / 1000.0);
}

TEST(HatcheryModel, IgnoresNewNamesOnceFull) {
    HatcheryModel model;
    for (std::size_t k = 0; k < HatcheryModel::kMaxRows; ++k)
        ASSERT_GE(model.Apply(Live("n" + std::to_string(k), 1), kStart).row, 0);
    EXPECT_EQ(model.Apply(Live("one too many", 1), kStart).row, -1);
    EXPECT_EQ(model.Rows().size(), HatcheryModel::kMaxRows);
    EXPECT_EQ(model.Apply(Live("n7", 2), kStart).row, model.IndexOf("n7"));
}

}  // namespace
}  // namespace ovistat::publish
