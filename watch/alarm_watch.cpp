/*
 * Turns live readings and the passing of time into alarms that are raised, acknowledged and
 * cleared, and reports each change to the listener. A completed message is judged quantity by
 * quantity: JudgeLimit decides whether the value is out, Judge waits until that has held long
 * enough, then Raise or Clear changes active_ and notifies. Silence brings no message, so Tick has
 * to be called regularly to notice it. The caller supplies the time everywhere, and hold times
 * work only if those times share one non-negative clock.
 */
#include "watch/alarm_watch.h"

#include <algorithm>
#include <memory>

#include "schedule/grid_store.h"
#include "schedule/integer_text.h"
#include "schedule/value_codes.h"
#include "watch/watch_texts.h"

namespace ovistat::watch {
namespace {

// The kinds judged per quantity. IndexOf multiplies their enum values, so these must be 0 to 3 to
// stay clear of the two slots at the end.
constexpr std::array<AlarmKind, 4> kLimitKinds = {AlarmKind::kBelowLow, AlarmKind::kAboveHigh,
                                                  AlarmKind::kBelowSetPoint,
                                                  AlarmKind::kAboveSetPoint};

std::size_t At(Quantity quantity) {
    return static_cast<std::size_t>(quantity);
}

// A code as it goes onto the line (two characters), read back as the controller reads it.
std::optional<std::int32_t> SentCode(const std::string& code) {
    return schedule::ParseInteger(schedule::NormalizeCode(code));
}

}  // namespace

// A quantity is the reading of the same name in the readings' table.
int ReadingOf(Quantity quantity) {
    for (const readings::Reading& reading : readings::kTable) {
        if (reading.id == QuantityId(quantity)) return reading.number;
    }
    return 0;
}

bool IsTemperature(Quantity quantity) {
    return quantity != Quantity::kHumidity;
}

// The two kinds excluded here concern the whole connection and have no quantity, bound or value to
// compare.
bool IsLimitKind(AlarmKind kind) {
    return kind != AlarmKind::kNoData && kind != AlarmKind::kDeviceLost;
}

bool operator==(const AlarmKey& a, const AlarmKey& b) {
    // The quantity is ignored for the kinds without one, so a key made from the kind alone finds
    // its alarm.
    return a.kind == b.kind && (!IsLimitKind(a.kind) || a.quantity == b.quantity);
}

// How far the value lies beyond the bound, positive on the wrong side. It can be zero or negative
// while the deadband keeps an alarm up: low bound 3700, value 3710 and deadband 20 give -10.
std::int32_t Alarm::Excess() const {
    switch (key.kind) {
        case AlarmKind::kBelowLow:
        case AlarmKind::kBelowSetPoint:
            return bound - value;
        case AlarmKind::kAboveHigh:
        case AlarmKind::kAboveSetPoint:
            return value - bound;
        default:
            return 0;
    }
}

// The start date itself is day 1. A start still ahead gives 0 or less, which LiveMessageCompleted
// takes as no day to track.
int IncubationDay(std::chrono::sys_days start, std::chrono::sys_days today) {
    return static_cast<int>((today - start).count()) + 1;
}

// The row goes through the same encoding the transmission uses, so the set point is the one the
// controller is given, not a second reading of the cell that could disagree with it.
DaySetPoints SetPointsFromRow(int day, std::string_view temperature_cell,
                              std::string_view humidity_cell) {
    DaySetPoints set_points;
    set_points.day = day;
    // Set before the temperature is looked at, so a row with an empty or unusable temperature
    // still keeps its humidity set point.
    set_points.humidity = SentCode(std::string(humidity_cell));
    // An empty cell goes out as 0, but it is a row the operator has not filled in, not a
    // setting of zero degrees.
    if (temperature_cell.find_first_not_of(' ') == std::string_view::npos) return set_points;
    // EncodeRow works on a grid, so the single cell is put into a scratch one at column 1, row 1.
    schedule::GridStore grid(2);
    grid.SetCell(1, 1, std::string(temperature_cell));
    auto codes = std::make_unique<schedule::ScheduleCodes>();
    schedule::EncodeRules strict;
    strict.strict_parts = true;
    try {
        schedule::EncodeRow(grid, 1, *codes, strict);
        const auto whole = SentCode(codes->At(1, 1));
        const auto fraction = SentCode(codes->At(2, 1));
        // Joins the two codes into hundredths: whole 37 and fraction 80 give 3780. If either
        // cannot be read, the temperature stays unset.
        if (whole && fraction) set_points.temperature = *whole * 100 + *fraction;
    } catch (const schedule::ConversionError&) {
        // Not a number the controller could be given: no temperature set point that day.
    }
    return set_points;
}

AlarmWatch::AlarmWatch(WatchSettings settings) : settings_(std::move(settings)) {
    // -1 marks a slot with no change waiting out its hold; Judge tests for it with `since < 0`.
    changing_since_.fill(-1);
}

// Slots run kind by kind, one per quantity, followed by one each for no data and a lost device.
// With five quantities, kind 1 and quantity 2 would take slot 1 * 5 + 2 = 7.
int AlarmWatch::IndexOf(const AlarmKey& key) {
    switch (key.kind) {
        case AlarmKind::kNoData:
            return 4 * kQuantityCount;
        case AlarmKind::kDeviceLost:
            return 4 * kQuantityCount + 1;
        default:
            return static_cast<int>(key.kind) * kQuantityCount + static_cast<int>(key.quantity);
    }
}

// Tells whether the settings ask for this alarm. A day without a set point does not remove the
// rule; LiveMessageCompleted checks that separately.
bool AlarmWatch::RuleExists(const AlarmKey& key) const {
    const Limit& limit = settings_.limits[At(key.quantity)];
    switch (key.kind) {
        case AlarmKind::kBelowLow:
            return limit.low.has_value();
        case AlarmKind::kAboveHigh:
            return limit.high.has_value();
        case AlarmKind::kBelowSetPoint:
        case AlarmKind::kAboveSetPoint:
            return settings_.track_schedule && settings_.follows_schedule[At(key.quantity)];
        case AlarmKind::kNoData:
            return settings_.no_data_alarm;
        case AlarmKind::kDeviceLost:
            return settings_.device_lost_alarm;
    }
    return false;
}

// Alarms whose rule is gone are cleared at once, without a hold. Changed bounds take effect with
// the next live message.
void AlarmWatch::SetSettings(const WatchSettings& settings, std::int64_t now_ms) {
    settings_ = settings;
    // Keys are collected first because Clear erases from active_, which would upset a loop running
    // over it.
    std::vector<AlarmKey> gone;
    for (const Alarm& alarm : active_) {
        if (!RuleExists(alarm.key)) gone.push_back(alarm.key);
    }
    for (const AlarmKey& key : gone)
        Clear(key, now_ms, ClearCause::kRuleRemoved);
    for (int q = 0; q < kQuantityCount; ++q) {
        for (AlarmKind kind : kLimitKinds) {
            const AlarmKey key{kind, static_cast<Quantity>(q)};
            // A hold may be under way with no alarm raised yet. Dropping it makes a rule that is
            // put back later count from the start.
            if (!RuleExists(key)) changing_since_[static_cast<std::size_t>(IndexOf(key))] = -1;
        }
    }
}

// Nothing is judged here; the next live message compares its readings with the new day.
void AlarmWatch::SetDaySetPoints(const DaySetPoints& set_points) {
    set_points_ = set_points;
}

void AlarmWatch::LiveMessageCompleted(const LiveMessage& message, std::int64_t now_ms) {
    last_data_ms_ = now_ms;
    // One completed message ends the no-data alarm immediately, whichever of its values are fresh.
    if (FindActive({AlarmKind::kNoData})) Clear({AlarmKind::kNoData}, now_ms);

    for (int q = 0; q < kQuantityCount; ++q) {
        const auto quantity = static_cast<Quantity>(q);
        const int reading = ReadingOf(quantity);
        // A value the controller did not send this time says nothing about the incubator.
        if (!message.Fresh(reading)) continue;
        Alarm judged;
        judged.value = message.raw[static_cast<std::size_t>(reading)];
        const Limit& limit = settings_.limits[At(quantity)];

        judged.key = {AlarmKind::kBelowLow, quantity};
        // The 0 for a missing limit is a filler: JudgeLimit gets `false` beside it and does not
        // compare.
        judged.bound = limit.low.value_or(0);
        JudgeLimit(limit.low.has_value(), judged, now_ms);
        judged.key = {AlarmKind::kAboveHigh, quantity};
        judged.bound = limit.high.value_or(0);
        JudgeLimit(limit.high.has_value(), judged, now_ms);

        const std::optional<std::int32_t> set_point =
            IsTemperature(quantity) ? set_points_.temperature : set_points_.humidity;
        // Asking about one kind is enough, as RuleExists treats both set point kinds alike.
        const bool tracked = RuleExists({AlarmKind::kBelowSetPoint, quantity}) &&
                             set_points_.day >= 1 && set_point.has_value();
        const std::int32_t band =
            IsTemperature(quantity) ? settings_.temperature_band : settings_.humidity_band;
        // Filled in after the fixed limits are judged, so alarms of those carry no set point or
        // day.
        judged.set_point = set_point;
        judged.day = set_points_.day;
        judged.key = {AlarmKind::kBelowSetPoint, quantity};
        // Set point 3780 with a band of 30 allows 3750 to 3810, both ends included.
        judged.bound = set_point.value_or(0) - band;
        JudgeLimit(tracked, judged, now_ms);
        judged.key = {AlarmKind::kAboveSetPoint, quantity};
        judged.bound = set_point.value_or(0) + band;
        JudgeLimit(tracked, judged, now_ms);
    }
}

// Without a rule the reading counts as inside, so a set point alarm still active on a day without
// a set point clears once the hold has passed.
void AlarmWatch::JudgeLimit(bool rule, const Alarm& reading, std::int64_t now_ms) {
    bool out = false;
    if (rule) {
        const bool below = reading.key.kind == AlarmKind::kBelowLow ||
                           reading.key.kind == AlarmKind::kBelowSetPoint;
        // The deadband applies only to an alarm already up, which stops it from flickering around
        // the bound. With a high limit of 3800 and a deadband of 20, 3801 counts as out, but an
        // active alarm needs 3780 or less to count as back.
        const std::int32_t margin =
            FindActive(reading.key) ? settings_.deadband[At(reading.key.quantity)] : 0;
        // 64 bits: a bound near the edge of its range plus a deadband must not wrap.
        const std::int64_t value = reading.value;
        const std::int64_t bound = reading.bound;
        out = below ? value < bound + margin : value > bound - margin;
    }
    Judge(out, reading, now_ms);
}

// Raising and clearing both need the new state to hold for hold_ms. With a hold of 60000, a value
// first out at 100000 raises its alarm at the first reading from 160000 on.
void AlarmWatch::Judge(bool out, const Alarm& reading, std::int64_t now_ms) {
    std::int64_t& since = changing_since_[static_cast<std::size_t>(IndexOf(reading.key))];
    Alarm* active = FindActive(reading.key);
    // The reading agrees with the present state, so a change under way is dropped: one contrary
    // reading restarts the hold. An active alarm takes over the latest figures here, and so keeps
    // its last out-of-range value while waiting to clear.
    if (out == (active != nullptr)) {
        since = -1;
        if (active) {
            active->value = reading.value;
            active->bound = reading.bound;
            active->set_point = reading.set_point;
            active->day = reading.day;
        }
        return;
    }
    if (since < 0) since = now_ms;
    if (now_ms - since < settings_.hold_ms) return;
    // Saved before the slot is reset, since the alarm's start is the first reading that was out,
    // not the moment of raising.
    const std::int64_t began = since;
    since = -1;
    if (out) {
        Alarm alarm = reading;
        alarm.since_ms = began;
        Raise(alarm, now_ms);
    } else {
        Clear(reading.key, now_ms);
    }
}

void AlarmWatch::StreamStarted(std::int64_t now_ms) {
    stream_started_ = true;
    // Silence is counted from the start, not from data of an earlier stream.
    last_data_ms_ = now_ms;
}

// Out-of-range readings before STOP say nothing about the readings after the next START, so a
// hold under way starts over; raised alarms stay until readings show them gone.
void AlarmWatch::StreamStopped(std::int64_t now_ms) {
    stream_started_ = false;
    // Covers the slots of the four limit kinds, the ones in which Judge keeps holds.
    for (std::size_t i = 0; i < 4 * kQuantityCount; ++i)
        changing_since_[i] = -1;
    if (FindActive({AlarmKind::kNoData})) Clear({AlarmKind::kNoData}, now_ms, ClearCause::kStopped);
}

void AlarmWatch::DeviceLost(std::int64_t now_ms) {
    // Runs first, so the listener hears the no-data alarm end before the lost device is raised.
    StreamStopped(now_ms);
    if (settings_.device_lost_alarm && !FindActive({AlarmKind::kDeviceLost})) {
        Alarm alarm;
        alarm.key = {AlarmKind::kDeviceLost};
        alarm.since_ms = now_ms;
        Raise(alarm, now_ms);
    }
}

void AlarmWatch::Connected(std::int64_t now_ms) {
    if (FindActive({AlarmKind::kDeviceLost})) Clear({AlarmKind::kDeviceLost}, now_ms);
}

void AlarmWatch::Tick(std::int64_t now_ms) {
    if (!stream_started_ || !settings_.no_data_alarm) return;
    // An alarm already up is not raised again on later ticks.
    if (FindActive({AlarmKind::kNoData}) || now_ms - last_data_ms_ < settings_.no_data_ms) return;
    Alarm alarm;
    alarm.key = {AlarmKind::kNoData};
    // Dated from the last data: with no_data_ms at 30000 and data last seen at 10000, a tick at
    // 40000 raises an alarm that began at 10000.
    alarm.since_ms = last_data_ms_;
    Raise(alarm, now_ms);
}

// Acknowledged alarms stay active until they clear; those acknowledged earlier are skipped, so the
// listener hears of each once.
void AlarmWatch::Acknowledge(std::int64_t now_ms) {
    for (std::size_t i = 0; i < active_.size(); ++i) {
        if (active_[i].acknowledged) continue;
        active_[i].acknowledged = true;
        Notify({AlarmChange::kAcknowledged, active_[i], now_ms});
    }
}

void AlarmWatch::Mute(std::int64_t until_ms) {
    muted_until_ = until_ms;
}

void AlarmWatch::Unmute() {
    muted_until_.reset();
}

std::optional<std::int64_t> AlarmWatch::MutedUntil(std::int64_t now_ms) const {
    // The end is exclusive. An expired time is left stored and simply no longer counts.
    if (muted_until_ && now_ms < *muted_until_) return muted_until_;
    return std::nullopt;
}

bool AlarmWatch::SoundWanted(std::int64_t now_ms) const {
    return Unacknowledged() && !MutedUntil(now_ms);
}

bool AlarmWatch::Unacknowledged() const {
    return std::any_of(active_.begin(), active_.end(),
                       [](const Alarm& alarm) { return !alarm.acknowledged; });
}

void AlarmWatch::Raise(Alarm alarm, std::int64_t now_ms) {
    alarm.raised_ms = now_ms;
    alarm.acknowledged = false;
    // A new alarm ends any mute, so it can be heard even if the operator silenced earlier ones.
    muted_until_.reset();
    active_.push_back(alarm);
    Notify({AlarmChange::kRaised, alarm, now_ms});
}

void AlarmWatch::Clear(const AlarmKey& key, std::int64_t now_ms, ClearCause cause) {
    const auto it = std::find_if(active_.begin(), active_.end(),
                                 [&key](const Alarm& alarm) { return alarm.key == key; });
    if (it == active_.end()) return;
    // Copied before the erase, which destroys the element the listener is to be told about.
    const Alarm cleared = *it;
    active_.erase(it);
    changing_since_[static_cast<std::size_t>(IndexOf(key))] = -1;
    Notify({AlarmChange::kCleared, cleared, now_ms, cause});
}

// The pointer holds only until active_ next grows or shrinks.
Alarm* AlarmWatch::FindActive(const AlarmKey& key) {
    const auto it = std::find_if(active_.begin(), active_.end(),
                                 [&key](const Alarm& alarm) { return alarm.key == key; });
    return it == active_.end() ? nullptr : &*it;
}

void AlarmWatch::Notify(const AlarmTransition& transition) {
    if (listener_ != nullptr) listener_->AlarmChanged(transition);
}

}  // namespace ovistat::watch
