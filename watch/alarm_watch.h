// The alarm rules of one incubator: fixed low and high limits per quantity, a band around the
// day's set points of the schedule, no live data while the stream runs, the device lost. Each
// condition must hold for the hold time before it raises and be gone for as long before it
// clears, so one noisy reading neither raises nor clears anything. Time is the caller's steady
// clock in milliseconds, handed into every call; nothing here reads a clock, a file or a widget.
// UI thread only (one caller at a time); owned by the window for the whole run. Listeners are
// called synchronously inside the input call that caused the change and must not call back into
// the input methods.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "session/readings/readings.h"

namespace ovistat::watch {

// The seven watched quantities, in the order the operator sees them.
enum class Quantity : int { kT1, kT2, kT3, kT4, kAverageT1T2, kAverageT3T4, kHumidity };
inline constexpr int kQuantityCount = 7;

// The reading number of a quantity in a live message (1 T1, 2 T2, 3 T3, 4 T4, 5 average T3 T4,
// 6 average T1 T2, 7 humidity).
int ReadingOf(Quantity quantity);
// Temperatures are in hundredths of a degree, humidity in whole per cent.
bool IsTemperature(Quantity quantity);

// One completed live-readings message (session/readings/readings.h); a reading that is not
// fresh is not judged.
using LiveMessage = readings::Readings;

// Either bound may be absent; a value equal to a bound is in range.
struct Limit {
    std::optional<std::int32_t> low;
    std::optional<std::int32_t> high;
    friend bool operator==(const Limit&, const Limit&) = default;
};

struct WatchSettings {
    std::array<Limit, kQuantityCount> limits{};

    // Schedule tracking: day 1 is the start date; the day's row gives the set points.
    bool track_schedule = false;
    std::chrono::sys_days start_date{};
    std::int32_t temperature_band = 50;  // hundredths either side of the temperature set point
    std::int32_t humidity_band = 5;      // per cent either side of the humidity set point
    // Which quantities follow the day's set point (temperatures follow the temperature,
    // humidity the humidity).
    std::array<bool, kQuantityCount> follows_schedule{false, false, false, false, true, true, true};

    // How far back inside its bound a raised limit alarm's value must come before it counts as
    // in range again (units as the quantity's), so a value wandering on a limit raises once.
    std::array<std::int32_t, kQuantityCount> deadband{20, 20, 20, 20, 20, 20, 2};

    std::int64_t hold_ms = 60'000;  // a condition must last this long to raise and to clear
    bool no_data_alarm = true;
    std::int64_t no_data_ms = 60'000;  // silence while started that raises "no data"
    bool device_lost_alarm = true;

    friend bool operator==(const WatchSettings&, const WatchSettings&) = default;
};

// The set points taken from one day's row of the schedule table.
struct DaySetPoints {
    int day = 0;  // 1-based incubation day; 0 or less: before the start date
    std::optional<std::int32_t> temperature;  // hundredths; absent: no usable cell that day
    std::optional<std::int32_t> humidity;     // per cent
    friend bool operator==(const DaySetPoints&, const DaySetPoints&) = default;
};

// 1 on the start date, 2 the day after, ...; 0 or negative before it.
int IncubationDay(std::chrono::sys_days start, std::chrono::sys_days today);

// The set points the controller is given for a row whose temperature and humidity cells read
// as `temperature_cell` and `humidity_cell` (code page 1251 bytes as the grid holds them): the
// temperature as the transmission encodes it (whole part, then the fraction part times ten, in
// hundredths: "37,5" is 3750), the humidity as an integer. A cell that the controller could not
// be given as a number (empty, letters) gives no set point.
DaySetPoints SetPointsFromRow(int day, std::string_view temperature_cell,
                              std::string_view humidity_cell);

enum class AlarmKind : int {
    kBelowLow,       // under the fixed low limit
    kAboveHigh,      // over the fixed high limit
    kBelowSetPoint,  // under the day's set point minus the band
    kAboveSetPoint,  // over the day's set point plus the band
    kNoData,         // stream started, no completed live message for no_data_ms
    kDeviceLost,     // the port's device vanished
};

// What names one alarm: a kind and, for the four limit kinds, the quantity.
struct AlarmKey {
    AlarmKind kind = AlarmKind::kNoData;
    Quantity quantity = Quantity::kT1;  // meaningful for the limit kinds only
};
bool IsLimitKind(AlarmKind kind);
// The quantity counts only for the limit kinds.
bool operator==(const AlarmKey& a, const AlarmKey& b);

// One active alarm as the banner, the history and the publisher see it.
struct Alarm {
    AlarmKey key;
    std::int64_t since_ms = 0;   // when the condition began (the hold started; for no data the
                                 // last message or the start of the stream)
    std::int64_t raised_ms = 0;  // when it was raised (since_ms + the hold)
    bool acknowledged = false;
    // Limit kinds: the latest value, the bound it is beyond, and for the set-point kinds the
    // day's set point and the day. Units as the quantity's.
    std::int32_t value = 0;
    std::int32_t bound = 0;
    std::optional<std::int32_t> set_point;
    int day = 0;
    // How far beyond the bound, always positive while out of range (value - bound above,
    // bound - value below).
    std::int32_t Excess() const;
};

enum class AlarmChange : int { kRaised, kAcknowledged, kCleared };

// Why an alarm cleared.
enum class ClearCause : int {
    kResolved,     // back in range, data again, the device connected again
    kStopped,      // "no data" after STOP: no data is expected any more
    kRuleRemoved,  // the operator removed its limit or turned its kind off
};

struct AlarmTransition {
    AlarmChange change = AlarmChange::kRaised;
    Alarm alarm;  // as it stood at the change (a cleared one: its last out-of-range value)
    std::int64_t at_ms = 0;
    ClearCause cause = ClearCause::kResolved;  // kCleared only
};

class AlarmListener {
public:
    virtual ~AlarmListener() = default;
    virtual void AlarmChanged(const AlarmTransition& transition) = 0;
};

class AlarmWatch {
public:
    explicit AlarmWatch(WatchSettings settings = {});

    // New settings. Alarms whose rule is gone (a limit removed, tracking or an alarm kind turned
    // off) clear at once; the others are judged against the new rules from the next message on.
    void SetSettings(const WatchSettings& settings, std::int64_t now_ms);
    const WatchSettings& Settings() const { return settings_; }

    // The day's set points (the window looks up the day's row whenever the day or the table
    // changes). Kept while schedule tracking is off, used only while it is on.
    void SetDaySetPoints(const DaySetPoints& set_points);
    const DaySetPoints& DaySetPointsInUse() const { return set_points_; }

    void LiveMessageCompleted(const LiveMessage& message, std::int64_t now_ms);
    // START and STOP. A stopped stream raises no "no data"; STOP clears one that is raised.
    void StreamStarted(std::int64_t now_ms);
    void StreamStopped(std::int64_t now_ms);
    // The device vanished: raises at once (no hold) and stops the stream. A later Connected()
    // clears it.
    void DeviceLost(std::int64_t now_ms);
    void Connected(std::int64_t now_ms);
    // Runs the no-data timer; call it about once a second.
    void Tick(std::int64_t now_ms);

    // Acknowledges every active alarm not yet acknowledged (one transition each).
    void Acknowledge(std::int64_t now_ms);

    // Silences the sound until `until_ms` without acknowledging anything; an alarm raised
    // after this call ends the mute, so a new alarm always sounds. Unmute() ends it at once.
    void Mute(std::int64_t until_ms);
    void Unmute();
    // The end of the mute while it lasts at `now_ms`.
    std::optional<std::int64_t> MutedUntil(std::int64_t now_ms) const;
    // The sound should play: something is unacknowledged and no mute lasts.
    bool SoundWanted(std::int64_t now_ms) const;

    // Active alarms in the order they were raised.
    const std::vector<Alarm>& Active() const { return active_; }
    // Some active alarm is not acknowledged: the sound should play.
    bool Unacknowledged() const;

    // Who hears the changes: one listener, the incubator's session, which tells everyone else
    // (the window, the history, publishing) in its own order; nullptr: nobody.
    void SetListener(AlarmListener* listener) { listener_ = listener; }

private:
    // 4 limit kinds x 7 quantities, then no data and device lost.
    static constexpr int kKeyCount = 4 * kQuantityCount + 2;
    static int IndexOf(const AlarmKey& key);

    // `out` is the condition now; `reading` carries the value, bound and set point it was
    // judged against.
    void Judge(bool out, const Alarm& reading, std::int64_t now_ms);
    // Judges a limit kind: out beyond its bound, and while raised until the value is back
    // inside the bound by the quantity's deadband.
    void JudgeLimit(bool rule, const Alarm& reading, std::int64_t now_ms);
    void Raise(Alarm alarm, std::int64_t now_ms);
    void Clear(const AlarmKey& key, std::int64_t now_ms, ClearCause cause = ClearCause::kResolved);
    bool RuleExists(const AlarmKey& key) const;
    void Notify(const AlarmTransition& transition);
    Alarm* FindActive(const AlarmKey& key);

    WatchSettings settings_;
    DaySetPoints set_points_;
    std::vector<Alarm> active_;
    // Per key, since when its condition has differed from its place in the active set (out of
    // range while not raised, back in range while raised); -1 while it does not.
    std::array<std::int64_t, kKeyCount> changing_since_;
    bool stream_started_ = false;
    std::int64_t last_data_ms_ = 0;
    std::optional<std::int64_t> muted_until_;
    AlarmListener* listener_ = nullptr;
};

}  // namespace ovistat::watch
