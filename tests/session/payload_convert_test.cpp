// Covers what an incubator publishes made from what its session has: the live message's
// readings per variant, the grid's day rows, and an alarm's units and times as the payload
// carries them.
#include "session/payloads/payload_convert.h"

#include "watch/watch_texts.h"

#include <gtest/gtest.h>

namespace ovistat::session {
namespace {

using namespace std::chrono;

TEST(PublishConvert, LiveReadingsKeepOnlyWhatTheVariantHas) {
    link::LiveMessage compact;
    compact.readings = 7;
    // Readings are numbered from 1 and slot 0 holds none, so a count of 7 ends at raw[7], the 55.
    // The 9s in slots 8 to 11 lie past the count and must come out as 0.
    compact.raw = {0, 3750, 3751, 3752, 3753, 3754, 3755, 55, 9, 9, 9, 9};
    const auto time = publish::WallClock::now();
    const publish::LiveReadings live = LiveReadingsOf(compact, time);
    EXPECT_EQ(live.readings, 7);
    EXPECT_EQ(live.raw[7], 55);
    EXPECT_EQ(live.raw[8], 0);  // running time: the compact program has none
    EXPECT_EQ(live.time, time);
    // With the count raised to 11 the same array yields its last 9, so the cut follows the
    // message's own count and not the values in it.
    compact.readings = 11;
    EXPECT_EQ(LiveReadingsOf(compact, time).raw[11], 9);
}

TEST(PublishConvert, ScheduleTakesEachDayRowAndLeavesNonNumbersEmpty) {
    // Four rows are the header and three days. Row 3 is never filled, yet it still gives a day, so
    // the result has one entry per day row and not per filled row.
    schedule::GridStore grid(4);
    // SetCell takes the column first, then the row. Column 1 lands in fields[0] and column 6 in
    // fields[5], and both a decimal comma and a decimal point are read as numbers.
    grid.SetCell(1, 1, "37,8");
    grid.SetCell(2, 1, "55");
    grid.SetCell(6, 1, "36.5");
    grid.SetCell(1, 2, "abc");
    grid.SetCell(1, 0, "Температура");  // the header row is no day
    const auto snapshot = ScheduleOf(grid, publish::ScheduleSource::kRead, {});
    ASSERT_EQ(snapshot.days.size(), 3u);
    EXPECT_EQ(snapshot.days[0].day, 1);
    EXPECT_EQ(snapshot.days[0].fields[0], 37.8);
    EXPECT_EQ(snapshot.days[0].fields[1], 55);
    EXPECT_EQ(snapshot.days[0].fields[5], 36.5);
    EXPECT_FALSE(snapshot.days[0].fields[2]);
    EXPECT_FALSE(snapshot.days[1].fields[0]);
    EXPECT_EQ(snapshot.days[2].day, 3);
}

TEST(PublishConvert, AlarmsCarryTheirQuantitysUnitAndWallClockTimes) {
    const publish::WallClock::time_point wall = sys_days(2026y / 12 / 22) + 12h;
    const std::int64_t steady = 1'000'000;
    const struct {
        const char* what;
        watch::Alarm alarm;
        std::string kind, quantity;
        // Temperatures are held in hundredths, so 3845 becomes 38.45, while humidity is already
        // whole per cent and 48 stays 48. An empty optional means the notice must carry no number
        // at all, which differs from carrying 0.
        std::optional<double> value, bound, set_point;
    } cases[] = {
        {"temperature in hundredths",
         {{watch::AlarmKind::kAboveHigh, watch::Quantity::kT1},
          steady - 90'000,
          steady - 30'000,
          false,
          3845,
          3800},
         "above_high",
         "t1",
         38.45,
         38.0,
         std::nullopt},
        {"humidity in per cent, a set point",
         {{watch::AlarmKind::kBelowSetPoint, watch::Quantity::kHumidity},
          steady - 90'000,
          steady - 30'000,
          true,
          48,
          50,
          55,
          5},
         "below_set_point",
         "humidity",
         48,
         50,
         55},
        {"no quantity for the device",
         {{watch::AlarmKind::kDeviceLost}, steady - 90'000, 0},
         "device_lost",
         "",
         std::nullopt,
         std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        const publish::AlarmNotice notice = NoticeOf(c.alarm, ',', wall, steady);
        EXPECT_EQ(notice.kind, c.kind) << c.what;
        EXPECT_EQ(notice.quantity, c.quantity) << c.what;
        // This is exact equality of doubles, so the conversion has to give the same double as the
        // literal 38.45; a result off in its last bit fails.
        EXPECT_EQ(notice.value, c.value) << c.what;
        EXPECT_EQ(notice.bound, c.bound) << c.what;
        EXPECT_EQ(notice.set_point, c.set_point) << c.what;
        // The alarm's start is in steady milliseconds. Its age, 1'000'000 - 910'000 = 90 s, is
        // taken off the wall clock's 12:00:00, which gives 11:58:30.
        EXPECT_EQ(notice.since, wall - 90s) << c.what;
        EXPECT_EQ(notice.acknowledged, c.alarm.acknowledged) << c.what;
        EXPECT_EQ(notice.text, watch::AlarmDescription(c.alarm, ',')) << c.what;
        // The line above would also hold if both texts were empty, so this one requires that there
        // is a text.
        EXPECT_FALSE(notice.text.empty()) << c.what;
    }
}

}  // namespace
}  // namespace ovistat::session
