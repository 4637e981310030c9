// The alarm rules as timed scenarios: limits and their bounds, the hold time both ways, set points
// from the day's row, no data while started, the device lost, acknowledge and the clearing causes.
#include "watch/alarm_watch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "watch/watch_texts.h"

namespace ovistat::watch {
namespace {

using namespace std::chrono;

// Values in quantity order (T1 T2 T3 T4, averages T1 T2 and T3 T4, humidity), placed at their
// reading numbers as the engine numbers them.
struct Values {
    // Temperatures are in hundredths of a degree, so 3750 is 37.5. The defaults sit inside the
    // limits of BaseSettings and at the set point the scenarios use, so a test that names one
    // field leaves the other quantities in range.
    std::int32_t t1 = 3750, t2 = 3750, t3 = 3750, t4 = 3750, avg12 = 3750, avg34 = 3750;
    // Whole per cent, not hundredths. Because 55 is in range, a message that leaves humidity out
    // also counts as a good humidity reading and can clear a raised low-humidity alarm.
    std::int32_t humidity = 55;
};

// Readings are numbered from 1, so raw[0] is left as LiveMessage builds it.
LiveMessage Message(const Values& v) {
    LiveMessage message;
    message.raw[1] = v.t1;
    message.raw[2] = v.t2;
    message.raw[3] = v.t3;
    message.raw[4] = v.t4;
    // The average of T3 and T4 comes before that of T1 and T2, the reverse of their order in
    // Values. Swapping these two lines would make the set-point scenarios report the wrong
    // average.
    message.raw[5] = v.avg34;
    message.raw[6] = v.avg12;
    message.raw[7] = v.humidity;
    return message;
}

using Action = std::function<void(AlarmWatch&, std::int64_t)>;

// The values are captured by copy because the action sits in a table and runs long after this call
// has returned.
Action Live(Values v) {
    return [v](AlarmWatch& w, std::int64_t t) { w.LiveMessageCompleted(Message(v), t); };
}
// The other six quantities go out at their in-range defaults, so this is also a good reading for
// each of them.
Action T1(std::int32_t value) {
    return Live({.t1 = value});
}
// These actions must stay above kScenarios: the table copies them while it is initialized, and
// objects in one source file are initialized in order of definition.
const Action kStart = [](AlarmWatch& w, std::int64_t t) { w.StreamStarted(t); };
const Action kStop = [](AlarmWatch& w, std::int64_t t) { w.StreamStopped(t); };
const Action kLost = [](AlarmWatch& w, std::int64_t t) { w.DeviceLost(t); };
const Action kConnect = [](AlarmWatch& w, std::int64_t t) { w.Connected(t); };
// Lets time pass without a message, which is how the scenarios bring the no-data alarm to its
// moment.
const Action kTick = [](AlarmWatch& w, std::int64_t t) { w.Tick(t); };
const Action kAck = [](AlarmWatch& w, std::int64_t t) { w.Acknowledge(t); };
// The step's time is ignored because set points carry none. An alarm they affect changes at a
// later message, after its hold. Day 0 stands for a date before the start.
Action Day(int day, std::optional<std::int32_t> temperature, std::optional<std::int32_t> humidity) {
    return [=](AlarmWatch& w, std::int64_t) { w.SetDaySetPoints({day, temperature, humidity}); };
}

// "raised above_high t1", "cleared no_data", ...
class Recorder : public AlarmListener {
public:
    // Turns each transition into one line of text, so a step's expected result can be written as
    // plain strings and compared along with its order.
    void AlarmChanged(const AlarmTransition& transition) override {
        std::string line = std::string(ChangeId(transition.change)) + " " +
                           std::string(KindId(transition.alarm.key.kind));
        // Set-point alarms count as limit kinds here too and get their quantity appended; no_data
        // and device_lost concern no single quantity and stand alone.
        if (IsLimitKind(transition.alarm.key.kind))
            line += " " + std::string(QuantityId(transition.alarm.key.quantity));
        lines.push_back(line);
        // Copied whole, since the text line leaves out details such as the cause of a clear, which
        // tests read after the call has returned.
        last = transition;
    }
    // Grows until a test clears it, so clear it before the call whose transitions are to be
    // compared alone.
    std::vector<std::string> lines;
    AlarmTransition last;
};

// One call on the watch at a given moment. Time is just the number passed in, so minutes of hold
// pass without waiting.
struct Step {
    // Must not go backwards within a scenario; two steps may share a time, as when set points
    // arrive just before a message.
    std::int64_t at_ms;
    Action action;
    // An empty list is a check as well: the step must cause no transition at all.
    std::vector<std::string> expect;  // the transitions this step causes, in order
};

struct Scenario {
    const char* name;
    // Receives the base settings and edits them in place before the watch is built.
    std::function<void(WatchSettings&)> configure;
    std::vector<Step> steps;
};

// T1 between 36 and 38 and humidity at least 50, one minute's hold, one minute's silence.
WatchSettings BaseSettings() {
    // The hold, the silence time and the deadbands keep their WatchSettings defaults, and the
    // scenarios' times and clearing values depend on them: a changed default shows up as failing
    // steps.
    WatchSettings settings;
    settings.limits[static_cast<int>(Quantity::kT1)] = {3600, 3800};
    // There is no high limit, so high humidity can raise an alarm through the set-point band but
    // not through this limit.
    settings.limits[static_cast<int>(Quantity::kHumidity)] = {50, std::nullopt};
    return settings;
}

// Fills the configure slot of scenarios that run on the base settings; an empty std::function
// there would throw when called.
void NoChange(WatchSettings&) {}

void TrackDay(WatchSettings& settings) {
    settings.track_schedule = true;
    // 0.3 degrees either side: a set point of 3750 allows 3720 to 3780 inclusive, and 3781 is out.
    settings.temperature_band = 30;
    // Five per cent either side: a set point of 55 allows 50 to 60, so 61 is out.
    settings.humidity_band = 5;
}

// Holds run from the first reading out to a later message: 3850 at 0 raises at 60'000, not at
// 59'999. Clearing works the same way: in range at 70'000 but out again at 130'000 restarts the
// count, so 140'000 leads to a clear at 200'000. To count as back in range a value must also pass
// the deadband: against a high limit of 3800, 3781 keeps the alarm and 3780 clears it. Transitions
// within one step are listed in the order the listener hears them.
const Scenario kScenarios[] = {
    {"a reading out of range for the hold time raises, at the hold and not before",
     NoChange,
     {{0, T1(3850), {}},
      {30'000, T1(3900), {}},
      {59'999, T1(3850), {}},
      {60'000, T1(3850), {"raised above_high t1"}},
      {61'000, T1(3850), {}}}},
    {"one noisy reading raises nothing: the hold starts again at the next one out",
     NoChange,
     {{0, T1(3850), {}},
      {1'000, T1(3700), {}},
      {60'000, T1(3850), {}},
      {119'999, T1(3850), {}},
      {120'000, T1(3850), {"raised above_high t1"}}}},
    {"a value on a bound is in range",
     NoChange,
     {{0, Live({.t1 = 3800, .humidity = 50}), {}},
      {120'000, Live({.t1 = 3600, .humidity = 50}), {}}}},
    {"below the low limit, humidity in whole per cent",
     NoChange,
     {{0, Live({.humidity = 49}), {}},
      {60'000, Live({.humidity = 49}), {"raised below_low humidity"}}}},
    {"a quantity without limits never raises",
     NoChange,
     {{0, Live({.t2 = -9999, .t4 = 99999}), {}}, {600'000, Live({.t2 = -9999, .t4 = 99999}), {}}}},
    {"low and high of one quantity are separate alarms",
     NoChange,
     {{0, T1(3500), {}},
      {60'000, T1(3500), {"raised below_low t1"}},
      {60'001, T1(3900), {}},  // both holds start here
      {120'001, T1(3900), {"cleared below_low t1", "raised above_high t1"}}}},
    {"a hold of zero raises at the first reading out",
     [](WatchSettings& s) { s.hold_ms = 0; },
     {{5, T1(3801), {"raised above_high t1"}}, {6, T1(3780), {"cleared above_high t1"}}}},
    {"hysteresis: a value wandering on the limit raises once; it clears only past the deadband",
     [](WatchSettings& s) { s.hold_ms = 0; },
     {{0, T1(3801), {"raised above_high t1"}},
      {1, T1(3799), {}},
      {2, T1(3802), {}},
      {3, T1(3781), {}},
      {4, T1(3805), {}},
      {5, T1(3780), {"cleared above_high t1"}},
      {6, T1(3799), {}},
      {7, T1(3801), {"raised above_high t1"}}}},
    {"hysteresis below a limit and in whole per cent for humidity",
     [](WatchSettings& s) {
         // With no hold each reading decides at once, so the steps show the deadband alone.
         s.hold_ms = 0;
         // The low limit is 50, so the alarm raised at 49 stays at 52 and clears at 50 + 3 = 53.
         s.deadband[static_cast<int>(Quantity::kHumidity)] = 3;
     },
     {{0, Live({.humidity = 49}), {"raised below_low humidity"}},
      {1, Live({.humidity = 52}), {}},
      {2, Live({.humidity = 49}), {}},
      {3, Live({.humidity = 53}), {"cleared below_low humidity"}}}},
    {"hysteresis on the set-point band",
     [](WatchSettings& s) {
         // The upper bound becomes 3750 + 30 = 3780. 3781 raises, 3770 is in range but still
         // within the deadband, and 3760 clears.
         TrackDay(s);
         s.hold_ms = 0;
     },
     {{0, Day(5, 3750, 55), {}},
      {0, Live({.avg12 = 3781}), {"raised above_set_point avg_t1_t2"}},
      {1, Live({.avg12 = 3770}), {}},
      {2, Live({.avg12 = 3760}), {"cleared above_set_point avg_t1_t2"}}}},
    {"a deadband of zero clears on the bound",
     [](WatchSettings& s) {
         s.hold_ms = 0;
         // A value on the bound is in range, so without a deadband 3800 itself already clears the
         // alarm raised at 3801.
         s.deadband.fill(0);
     },
     {{0, T1(3801), {"raised above_high t1"}}, {1, T1(3800), {"cleared above_high t1"}}}},
    {"clearing takes the hold back in range; one good reading clears nothing",
     NoChange,
     {{0, T1(3850), {}},
      {60'000, T1(3850), {"raised above_high t1"}},
      {70'000, T1(3700), {}},
      {130'000, T1(3850), {}},
      {140'000, T1(3700), {}},
      {199'999, T1(3700), {}},
      {200'000, T1(3700), {"cleared above_high t1"}}}},
    {"the day's set points: the averages and humidity follow them, T1 does not by default",
     TrackDay,
     {{0, Day(5, 3750, 55), {}},
      {0, Live({.t1 = 3790, .avg12 = 3781, .avg34 = 3780, .humidity = 61}), {}},
      {60'000,
       Live({.t1 = 3790, .avg12 = 3781, .avg34 = 3780, .humidity = 61}),
       {"raised above_set_point avg_t1_t2", "raised above_set_point humidity"}}}},
    {"the band's edge is in range",
     TrackDay,
     {{0, Day(2, 3750, 55), {}},
      {0, Live({.avg12 = 3720, .avg34 = 3780, .humidity = 60}), {}},
      {60'000, Live({.avg12 = 3720, .avg34 = 3780, .humidity = 60}), {}}}},
    {"a day without a set point clears the set-point alarm after the hold",
     TrackDay,
     {{0, Day(5, 3750, 55), {}},
      {0, Live({.avg12 = 3800}), {}},
      {60'000, Live({.avg12 = 3800}), {"raised above_set_point avg_t1_t2"}},
      {60'000, Day(6, std::nullopt, 55), {}},
      {70'000, Live({.avg12 = 3800}), {}},
      {130'000, Live({.avg12 = 3800}), {"cleared above_set_point avg_t1_t2"}}}},
    {"before the start date nothing follows the schedule",
     TrackDay,
     {{0, Day(0, 3750, 55), {}},
      {0, Live({.avg12 = 3900}), {}},
      {60'000, Live({.avg12 = 3900}), {}}}},
    {"set points are not used while tracking is off",
     NoChange,
     {{0, Day(5, 3750, 55), {}},
      {0, Live({.avg12 = 3900}), {}},
      {60'000, Live({.avg12 = 3900}), {}}}},
    {"no data: silence for the set time after the last message while started; data clears it",
     NoChange,
     {{0, kStart, {}},
      {10'000, T1(3700), {}},
      {69'999, kTick, {}},
      {70'000, kTick, {"raised no_data"}},
      {71'000, kTick, {}},
      {75'000, T1(3700), {"cleared no_data"}}}},
    {"no data counts from START when nothing has come since",
     NoChange,
     {{0, T1(3700), {}},
      {500'000, kStart, {}},
      {559'000, kTick, {}},
      {560'000, kTick, {"raised no_data"}}}},
    {"a stopped stream raises no \"no data\"; STOP clears a raised one",
     NoChange,
     {{0, kStart, {}},
      {60'000, kTick, {"raised no_data"}},
      {61'000, kStop, {"cleared no_data"}},
      {999'000, kTick, {}}}},
    {"device lost raises at once and stops the no-data timer; connecting again clears it",
     NoChange,
     {{0, kStart, {}},
      {1'000, kLost, {"raised device_lost"}},
      {1'500, kLost, {}},
      {500'000, kTick, {}},
      {600'000, kConnect, {"cleared device_lost"}}}},
    {"STOP starts a hold under way over; a raised limit alarm stays through STOP",
     NoChange,
     {{0, kStart, {}},
      {0, Live({.humidity = 40}), {}},
      {30'000, Live({.t1 = 3850, .humidity = 40}), {}},
      {60'000, Live({.t1 = 3850, .humidity = 40}), {"raised below_low humidity"}},
      {61'000, kStop, {}},
      {62'000, kStart, {}},
      {63'000, Live({.t1 = 3850, .humidity = 40}), {}},
      {122'999, Live({.t1 = 3850, .humidity = 40}), {}},
      {123'000, Live({.t1 = 3850, .humidity = 40}), {"raised above_high t1"}}}},
    {"acknowledge marks each unacknowledged alarm once; a new raise needs it again",
     [](WatchSettings& s) { s.hold_ms = 0; },
     {{0, T1(3900), {"raised above_high t1"}},
      {1, kAck, {"acknowledged above_high t1"}},
      {2, Live({.t1 = 3900, .humidity = 10}), {"raised below_low humidity"}},
      {3, kAck, {"acknowledged below_low humidity"}},
      {4, kAck, {}},
      {5, T1(3700), {"cleared above_high t1", "cleared below_low humidity"}},
      {6, T1(3900), {"raised above_high t1"}},
      {7, kAck, {"acknowledged above_high t1"}}}},
    {"alarm kinds turned off raise nothing",
     [](WatchSettings& s) {
         // START followed by ten minutes of silence would otherwise raise no_data at the tick.
         s.no_data_alarm = false;
         // Switched separately from no_data, so the loss at 600'001 has to stay quiet on its own
         // account.
         s.device_lost_alarm = false;
     },
     {{0, kStart, {}}, {600'000, kTick, {}}, {600'001, kLost, {}}}},
};

// Each scenario gets a fresh watch and recorder, so no alarm, hold or set point carries over from
// one to the next.
TEST(AlarmWatchTest, Scenarios) {
    for (const Scenario& scenario : kScenarios) {
        SCOPED_TRACE(scenario.name);
        WatchSettings settings = BaseSettings();
        // Has to run before the watch is constructed, which is where the settings are handed over.
        scenario.configure(settings);
        AlarmWatch watch(settings);
        Recorder recorder;
        watch.SetListener(&recorder);
        for (const Step& step : scenario.steps) {
            SCOPED_TRACE("at " + std::to_string(step.at_ms));
            // Emptied before the action, so that a step is compared with its own transitions and
            // not with those of earlier steps.
            recorder.lines.clear();
            step.action(watch, step.at_ms);
            // A mismatch does not stop the run: the remaining steps still execute, so one wrong
            // transition may be followed by further failures in the same scenario.
            EXPECT_EQ(recorder.lines, step.expect);
        }
    }
}

// The mute silences the sound for its time without acknowledging; a new alarm sounds again.
TEST(AlarmWatchTest, MuteSilencesUntilItsEndOrANewAlarm) {
    WatchSettings settings = BaseSettings();
    // Without a hold, a single message is enough to raise the alarm that should sound.
    settings.hold_ms = 0;
    AlarmWatch watch(settings);
    watch.LiveMessageCompleted(Message({.t1 = 3900}), 0);
    EXPECT_TRUE(watch.SoundWanted(0));

    // The argument is the moment the mute ends, not its length. That end is exclusive: at 600'000
    // itself the sound is wanted again.
    watch.Mute(600'000);
    EXPECT_FALSE(watch.SoundWanted(1'000));
    EXPECT_EQ(watch.MutedUntil(1'000), 600'000);
    EXPECT_TRUE(watch.Unacknowledged());      // muted is not acknowledged
    EXPECT_TRUE(watch.SoundWanted(600'000));  // the mute ran out
    EXPECT_EQ(watch.MutedUntil(600'000), std::nullopt);

    watch.Mute(900'000);
    // T1 is still out and brings nothing new; humidity at 10, below its limit of 50, is what
    // raises. That ends the mute long before its 900'000.
    watch.LiveMessageCompleted(Message({.t1 = 3900, .humidity = 10}), 700'000);  // a new alarm
    EXPECT_EQ(watch.MutedUntil(700'001), std::nullopt);
    EXPECT_TRUE(watch.SoundWanted(700'001));

    watch.Mute(900'000);
    watch.Acknowledge(700'002);
    // Lifting the mute leaves the acknowledgement as the only reason for the silence checked next.
    watch.Unmute();
    EXPECT_FALSE(watch.SoundWanted(700'003));  // acknowledged: silent without a mute
}

// What a raised alarm carries: when it began, the bound, the latest value, the set point and day.
TEST(AlarmWatchTest, AlarmContents) {
    WatchSettings settings = BaseSettings();
    TrackDay(settings);
    AlarmWatch watch(settings);
    // The default averages and humidity match these set points exactly, so the T1 messages below
    // raise the fixed-limit alarm and no set-point alarm.
    watch.SetDaySetPoints({7, 3750, 55});
    // First reading out, where the hold begins. The one at 61'000 completes the 60'000 and raises,
    // which gives since_ms and raised_ms their different values.
    watch.LiveMessageCompleted(Message({.t1 = 3850}), 1'000);
    watch.LiveMessageCompleted(Message({.t1 = 3850}), 30'000);
    watch.LiveMessageCompleted(Message({.t1 = 3850}), 61'000);
    watch.LiveMessageCompleted(Message({.t1 = 3870}), 90'000);

    ASSERT_EQ(watch.Active().size(), 1u);
    // Examined before the next messages, because those clear this alarm; the later one is fetched
    // from Active() again.
    const Alarm& high = watch.Active()[0];
    EXPECT_EQ(high.since_ms, 1'000);
    EXPECT_EQ(high.raised_ms, 61'000);
    EXPECT_EQ(high.value, 3870);  // the latest reading, not the one that raised it
    EXPECT_EQ(high.bound, 3800);
    // Distance of the latest value past the bound: 3870 - 3800.
    EXPECT_EQ(high.Excess(), 70);
    EXPECT_FALSE(high.acknowledged);
    EXPECT_TRUE(watch.Unacknowledged());

    // T1 returns to its default 3750 here, so its clearing hold and the average's raising hold run
    // side by side and both end at 160'000.
    watch.LiveMessageCompleted(Message({.avg12 = 3710}), 100'000);
    watch.LiveMessageCompleted(Message({.avg12 = 3710}), 160'000);
    ASSERT_EQ(watch.Active().size(), 1u);  // T1 cleared; the average is below 37.5 - 0.3
    const Alarm& low = watch.Active()[0];
    EXPECT_EQ(low.key, (AlarmKey{AlarmKind::kBelowSetPoint, Quantity::kAverageT1T2}));
    EXPECT_EQ(low.bound, 3720);
    EXPECT_EQ(low.set_point, 3750);
    EXPECT_EQ(low.day, 7);
    // Positive below a bound as well: 3720 - 3710.
    EXPECT_EQ(low.Excess(), 10);
}

TEST(AlarmWatchTest, ActiveSetIsCurrentInsideTheListener) {
    WatchSettings settings = BaseSettings();
    settings.hold_ms = 0;
    AlarmWatch watch(settings);
    // Reads the watch from inside the callback, to pin down that the active set and the
    // acknowledged state are updated before the listener is told.
    struct Snapshot : AlarmListener {
        explicit Snapshot(const AlarmWatch& w) : watch(w) {}
        void AlarmChanged(const AlarmTransition&) override {
            sizes.push_back(watch.Active().size());
            unacknowledged.push_back(watch.Unacknowledged());
        }
        const AlarmWatch& watch;
        std::vector<std::size_t> sizes;
        std::vector<bool> unacknowledged;
    } snapshot(watch);
    watch.SetListener(&snapshot);
    watch.LiveMessageCompleted(Message({.t1 = 3900}), 0);
    watch.Acknowledge(1);
    watch.LiveMessageCompleted(Message({.t1 = 3700}), 2);
    // On the raise the alarm is already in the set, acknowledging keeps it there, and on the clear
    // it is already gone.
    EXPECT_EQ(snapshot.sizes, (std::vector<std::size_t>{1, 1, 0}));
    EXPECT_EQ(snapshot.unacknowledged, (std::vector<bool>{true, false, false}));

    // A null listener detaches the old one. The raise that follows must leave the three recorded
    // snapshots as they are.
    watch.SetListener(nullptr);
    watch.LiveMessageCompleted(Message({.t1 = 3900}), 3);
    EXPECT_EQ(snapshot.sizes.size(), 3u);
}

// Settings changes: an alarm whose rule is gone clears at once and says why; one whose rule stays
// is judged against the new bound at the next message.
TEST(AlarmWatchTest, SettingsChangeClearsAlarmsWithoutRule) {
    WatchSettings settings = BaseSettings();
    settings.hold_ms = 0;
    AlarmWatch watch(settings);
    Recorder recorder;
    watch.SetListener(&recorder);
    // The no-data alarm needs a started stream; without this call the tick below would raise
    // nothing.
    watch.StreamStarted(0);
    watch.LiveMessageCompleted(Message({.t1 = 3900, .humidity = 40}), 0);
    // One minute after the last message, so no_data joins the T1 and humidity alarms as the third.
    watch.Tick(60'000);
    ASSERT_EQ(watch.Active().size(), 3u);

    recorder.lines.clear();
    WatchSettings changed = settings;
    // An empty limit has neither bound, which removes the rule behind the raised humidity alarm.
    changed.limits[static_cast<int>(Quantity::kHumidity)] = {};
    // The rule stays and only its bound moves. T1 at 3900 now fits, yet its alarm must remain
    // until a message is judged.
    changed.limits[static_cast<int>(Quantity::kT1)].high = 4000;
    changed.no_data_alarm = false;
    watch.SetSettings(changed, 61'000);
    // T1 is missing from the list on purpose: a moved bound clears nothing by itself.
    EXPECT_EQ(recorder.lines,
              (std::vector<std::string>{"cleared below_low humidity", "cleared no_data"}));
    EXPECT_EQ(recorder.last.cause, ClearCause::kRuleRemoved);
    EXPECT_EQ(watch.Settings(), changed);

    recorder.lines.clear();
    // 3900 is past the deadband below the new limit of 4000, so T1 clears at once with a hold of
    // zero. Humidity at 40 has no limit left and raises nothing.
    watch.LiveMessageCompleted(Message({.t1 = 3900, .humidity = 40}), 62'000);
    EXPECT_EQ(recorder.lines, std::vector<std::string>{"cleared above_high t1"});
    EXPECT_EQ(recorder.last.cause, ClearCause::kResolved);
}

// The compact program's messages carry seven readings; all seven quantities are among them.
TEST(AlarmWatchTest, SevenReadingMessagesJudgeEveryQuantity) {
    WatchSettings settings;
    settings.hold_ms = 0;
    // With every high limit at 0, a reading of 1 is out of range for each quantity, so one that
    // was skipped would show in the count.
    for (Limit& limit : settings.limits)
        limit.high = 0;
    AlarmWatch watch(settings);
    LiveMessage message = Message({1, 1, 1, 1, 1, 1, 1});
    message.readings = 7;
    watch.LiveMessageCompleted(message, 0);
    EXPECT_EQ(watch.Active().size(), static_cast<std::size_t>(kQuantityCount));
}

// A reading that failed conversion carries the value before it: it is not judged, neither to
// raise nor to clear, while the readings around it are.
TEST(AlarmWatchTest, AReadingNotReceivedFreshIsNotJudged) {
    WatchSettings settings;
    settings.hold_ms = 0;
    settings.limits[0].high = 3800;  // T1
    settings.limits[2].high = 3800;  // T3
    AlarmWatch watch(settings);
    LiveMessage message = Message({.t1 = 3900, .t3 = 3900});
    // Takes the reading number, counted from 1, while the limits above are indexed by quantity
    // from 0: reading 1 is T1, whose limit is limits[0].
    message.MarkStale(1);
    watch.LiveMessageCompleted(message, 0);
    ASSERT_EQ(watch.Active().size(), 1u);
    EXPECT_EQ(watch.Active()[0].key.quantity, Quantity::kT3);

    // The roles swap: T1 is fresh and out, so it raises. T3 carries 3700, which would clear its
    // alarm at once if it were judged.
    LiveMessage back = Message({.t1 = 3900, .t3 = 3700});
    back.MarkStale(3);
    watch.LiveMessageCompleted(back, 1000);
    EXPECT_EQ(watch.Active().size(), 2u) << "T1 raises now; T3's stale value clears nothing";
}

struct DayCase {
    const char* name;
    // Whole dates without a time of day, so the expected day depends on the calendar alone.
    std::chrono::sys_days start, today;
    int day;
};
// The start date itself counts: from 30 November, 1 December is day 2 and 21 December day 22. In
// 2028, 29 February is day 2 and 1 March day 3. Dates before the start give 0, not a negative
// number.
const DayCase kDays[] = {
    {"the start date is day 1", sys_days{2026y / 12 / 1}, sys_days{2026y / 12 / 1}, 1},
    {"across a month end", sys_days{2026y / 11 / 30}, sys_days{2026y / 12 / 21}, 22},
    {"across a leap day", sys_days{2028y / 2 / 28}, sys_days{2028y / 3 / 1}, 3},
    {"before the start date", sys_days{2026y / 12 / 10}, sys_days{2026y / 12 / 9}, 0},
};

TEST(AlarmWatchTest, IncubationDay) {
    for (const DayCase& c : kDays) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IncubationDay(c.start, c.today), c.day);
    }
}

// A row's two cells as text, with either decimal separator. Each is read on its own: "37,x" gives
// no temperature, but the 55 beside it still counts.
struct RowCase {
    const char* temperature;
    const char* humidity;
    // Hundredths of a degree and whole per cent, the same units as the live readings they are
    // compared with. No value means there is no set point to follow.
    std::optional<std::int32_t> expect_temperature, expect_humidity;
};
// The set points are what the transmission gives the controller for that row.
const RowCase kRows[] = {
    {"37,5", "55", 3750, 55},
    {"37.5", "55", 3750, 55},
    {"37", "60", 3700, 60},
    {"37,25", "55", 3725, 55},
    {"37,05", "55", 3750, 55},  // the fraction part 05 goes out as 50
    {"37,8", "100", 3780, 10},  // two characters per code: 100 goes out as 10
    {"37,5", "55,5", 3750, 55},
    {"", "", std::nullopt, std::nullopt},
    {"abc", "x", std::nullopt, std::nullopt},
    {"37,x", "55", std::nullopt, 55},
};

TEST(AlarmWatchTest, SetPointsFromRow) {
    for (const RowCase& c : kRows) {
        SCOPED_TRACE(std::string(c.temperature) + " / " + c.humidity);
        const DaySetPoints points = SetPointsFromRow(4, c.temperature, c.humidity);
        // The day is passed through unchanged, even when neither cell yields a set point.
        EXPECT_EQ(points.day, 4);
        EXPECT_EQ(points.temperature, c.expect_temperature);
        EXPECT_EQ(points.humidity, c.expect_humidity);
    }
}

}  // namespace
}  // namespace ovistat::watch
