// Covers the hatchery model: a row per incubator in name order, each topic updating its part of
// the row, the last hour kept at one point a second, the states a manager trusts and the alarms
// they raise after the hold time, the bound on rows with its count of refusals, expiry and
// removal.
#include "publish/hatchery_model.h"

#include <gtest/gtest.h>

#include <string>

namespace ovistat::publish {
namespace {

using namespace std::chrono;

// Apply, Evaluate, Alarms and SetBrokerConnected take the moment as an argument, so the tests run
// on made-up times counted from this fixed one and never have to wait.
const WallClock::time_point kStart = sys_days(2026y / 12 / 22) + 8h;

// Fills one reading, values[1], and leaves the message's own time alone: what the tests expect in
// last_at and in the hour is the moment handed to Apply.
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
    // Traced through: b opens the list at 0, a sorts before it and moves it to 1, c goes to the
    // end at 2, and the second b finds its row at 1 without inserting one.
    for (const auto& step : steps) {
        const auto change = model.Apply(Live(step.name, 37), kStart);
        EXPECT_EQ(change.row, step.row) << step.name;
        EXPECT_EQ(change.inserted, step.inserted) << step.name;
    }
    ASSERT_EQ(model.Rows().size(), 3u);
    EXPECT_EQ(model.Rows()[2].name, "c");
    EXPECT_EQ(model.IndexOf("c"), 2);
    EXPECT_EQ(model.IndexOf("d"), -1);
    // PlaceOf answers for absent names too, with the row such a name would take: "bb" sorts after
    // b at 1 and before c, so 2. IndexOf says -1 instead.
    EXPECT_EQ(model.PlaceOf("bb"), 2);

    // No topic is set here, so the message relies on IncubatorMessage starting out as a status;
    // the copy made for the alarm has to change it.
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
    // The status at 1 s and the alarm at 2 s leave last_at and the last readings as the live
    // message set them.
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
    // The loop stops at 3660020, one step past the last message, so this steps back to 3659950,
    // the moment of the newest one.
    ms -= 70;
    const auto& hour = model.Rows()[0].hour;
    ASSERT_FALSE(hour.empty());
    const auto last = kStart + milliseconds(ms);
    EXPECT_EQ(hour.back().at, last);
    EXPECT_GE(hour.front().at, last - 1h);
    // An hour with both ends counted holds up to 3601 points a second apart. The slack below that
    // allows for how the window's edges fall against whole seconds.
    EXPECT_LE(hour.size(), 3601u);
    EXPECT_GE(hour.size(), 3599u);
    // The point of a second is its newest message.
    EXPECT_EQ(hour.back().values[1], ms / 1000.0);
}

TEST(HatcheryModel, IgnoresNewNamesOnceFullAndCountsThem) {
    HatcheryModel model;
    // Names sort as text, "n10" before "n2", so the row is not k. A refusal would give -1, hence
    // the check for 0 or more.
    for (std::size_t k = 0; k < HatcheryModel::kMaxRows; ++k)
        ASSERT_GE(model.Apply(Live("n" + std::to_string(k), 1), kStart).row, 0);
    EXPECT_EQ(model.Apply(Live("one too many", 1), kStart).row, -1);
    EXPECT_EQ(model.Apply(Live("one too many", 2), kStart).row, -1);
    EXPECT_EQ(model.Apply(Live("two too many", 1), kStart).row, -1);
    EXPECT_EQ(model.Rows().size(), HatcheryModel::kMaxRows);
    // Three messages were turned away, but two of them carried the same name, so the count is 2.
    EXPECT_EQ(model.Refused(), 2u) << "incubators, not messages";
    // Being full shuts out new names only; a name that already has its row is still updated.
    EXPECT_EQ(model.Apply(Live("n7", 2), kStart).row, model.IndexOf("n7"));
    // A removed row makes room.
    EXPECT_TRUE(model.Remove("n7"));
    EXPECT_FALSE(model.Remove("n7"));
    // The same name that was refused above now gets in, so a refusal is not held against it.
    EXPECT_GE(model.Apply(Live("one too many", 3), kStart).row, 0);
}

// With the default empty port an online status means that no controller is attached: the steps
// below expect kNoController for it.
IncubatorMessage Status(const std::string& name, bool online, std::string port = {},
                        bool streaming = false) {
    IncubatorMessage message;
    message.name = name;
    message.topic = Topic::kStatus;
    message.online = online;
    message.port = std::move(port);
    message.streaming = streaming;
    return message;
}

// One model runs through all the steps, so each continues from what the earlier ones left and
// their order matters.
TEST(HatcheryModel, StatesAndTheAlarmsTheyRaiseAfterTheHoldTime) {
    HatcheryModel model({.stale_after = 30s, .hold = 60s});
    using S = IncubatorState;
    struct Step {
        const char* what;
        seconds at;
        std::optional<IncubatorMessage> message;  // none: the clock alone moves on
        S state;
        std::optional<S> alarm = {};  // the hatchery's alarm for the row, if any
        seconds alarm_since{};
    };
    // The reading at 1 s makes the next one due by 31 s. Exactly 31 s still passes, 32 s is stale,
    // and the trouble counts from 31 s, so with a hold of 60 s the alarm comes at 91 s and not at
    // 90 s. Going offline and coming back without a controller keep that start; only kOnline at
    // 120 s ends it. The exit at 510 s starts a new stretch, which is held at 570 s.
    const Step steps[] = {
        {"streaming with its port open", 0s, Status("a", true, "/dev/ttyUSB0", true), S::kOnline},
        {"a reading", 1s, Live("a", 37), S::kOnline},
        {"quiet for the stale time", 31s, {}, S::kOnline},
        {"quiet past it: stale since the reading was due", 32s, {}, S::kStale},
        {"not yet held long enough", 90s, {}, S::kStale},
        {"held: the alarm", 91s, {}, S::kStale, S::kStale, 31s},
        {"the last will: still one stretch of trouble", 100s, Status("a", false), S::kOffline,
         S::kOffline, 31s},
        {"back, no controller", 110s, Status("a", true), S::kNoController, S::kNoController, 31s},
        {"its port open again: all well", 120s, Status("a", true, "/dev/ttyUSB0"), S::kOnline},
        {"not streaming: silence is no fault", 500s, {}, S::kOnline},
        {"a clean exit", 510s, Status("a", false), S::kOffline},
        {"offline held", 570s, {}, S::kOffline, S::kOffline, 510s},
    };
    for (const Step& step : steps) {
        const auto now = kStart + step.at;
        if (step.message) model.Apply(*step.message, now);
        // Runs even when the step has no message: silence sends nothing, so only a look at the
        // clock can turn a row stale.
        model.Evaluate(now);
        ASSERT_EQ(model.Rows().size(), 1u);
        EXPECT_EQ(model.Rows()[0].state, step.state) << step.what;
        const auto alarms = model.Alarms(now);
        // Asserted, because the checks below index the first alarm.
        ASSERT_EQ(alarms.size(), step.alarm ? 1u : 0u) << step.what;
        if (step.alarm) {
            EXPECT_EQ(alarms[0].state, *step.alarm) << step.what;
            EXPECT_EQ(alarms[0].since, kStart + step.alarm_since) << step.what;
        }
    }
}

TEST(HatcheryModel, WithoutTheBrokerNothingIsKnown) {
    HatcheryModel model({.stale_after = 30s, .hold = 60s});
    model.Apply(Status("dead", false), kStart);
    model.Apply(Status("live", true, "/dev/ttyUSB0", true), kStart);
    model.Apply(Live("live", 37), kStart);
    // By now "dead" has been offline for 100 s, and "live", whose next reading was due at 30 s,
    // has been stale for 70 s; both are past the hold of 60 s.
    model.Evaluate(kStart + 100s);
    EXPECT_EQ(model.Alarms(kStart + 100s).size(), 2u);  // offline, and stale

    model.SetBrokerConnected(false, kStart + 110s);
    model.Evaluate(kStart + 110s);
    for (const IncubatorRow& row : model.Rows())
        EXPECT_EQ(row.state, IncubatorState::kUnknown) << row.name;
    // Unknown is not a trouble that can be held: 890 s after the loss there is still no alarm.
    EXPECT_TRUE(model.Alarms(kStart + 1000s).empty());

    // Back: the readings missed while away are no incubator's silence.
    model.SetBrokerConnected(true, kStart + 1000s);
    model.Evaluate(kStart + 1001s);
    // The last reading is 1001 s old, yet the row is online, because silence is counted from the
    // reconnection at 1000 s. At 1031 s that makes 31 s, past the limit of 30 s. The offline
    // status of "dead" was kept and shows again at once.
    EXPECT_EQ(model.Rows()[model.IndexOf("live")].state, IncubatorState::kOnline);
    EXPECT_EQ(model.Rows()[model.IndexOf("dead")].state, IncubatorState::kOffline);
    model.Evaluate(kStart + 1031s);
    EXPECT_EQ(model.Rows()[model.IndexOf("live")].state, IncubatorState::kStale);
}

TEST(HatcheryModel, RowsNotHeardFromExpire) {
    HatcheryModel model({.expire_after = hours(24)});
    model.Apply(Status("old", false), kStart);
    model.Apply(Status("new", false), kStart + 1h);
    EXPECT_TRUE(model.Evaluate(kStart + 24h).expired.empty());
    // Evaluate both removes the expired rows and returns their names. Exactly 24 h was still kept;
    // one second more drops "old", while "new" was heard from 23 h and 1 s ago and stays.
    const auto review = model.Evaluate(kStart + 24h + 1s);
    EXPECT_EQ(review.expired, std::vector<std::string>{"old"});
    ASSERT_EQ(model.Rows().size(), 1u);
    EXPECT_EQ(model.Rows()[0].name, "new");
}

}  // namespace
}  // namespace ovistat::publish
