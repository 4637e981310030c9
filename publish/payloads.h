// What the programs publish under ovistat/<name>/ and how it reads back: the plain values of a
// live-readings message, an alarm and a schedule, their JSON payloads, and the defensive parser
// the hatchery runs on whatever arrives from the network. Pure functions, any thread.
//
// Topics and payloads (all retained but `live`):
//   status    {"state":"online","port":"/dev/ttyUSB0","streaming":true}  (port null while no
//             serial port is open; streaming from the live command until the stop, a read, a
//             write or the port's close)
//             {"state":"offline"}                          (also the broker's last will)
//   live      {"time":"2026-12-22T19:21:39.120Z","readings":11,"values":{"t1":{"value":25.37,
//              "unit":"°C"},...,"humidity":{"value":55,"unit":"%"},"running_time":{"value":
//              [3,12,30,7]}}}
//   alarm     {"time":...,"change":"raised","alarm":{...},"active":[{...}]}  retained, so the last
//             one always lists the alarms active now
//   schedule  {"time":...,"source":"read","days":[{"day":1,"temperature":37.5,...}]}
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "publish/incubator_name.h"
#include "session/readings/readings.h"

namespace ovistat::publish {

using WallClock = std::chrono::system_clock;

// One completed live-readings message (session/readings/readings.h, whose table names each
// reading in the payload), stamped with the time it closed. A reading that is not fresh is
// published as null.
struct LiveReadings : readings::Readings {
    WallClock::time_point time;
};

inline constexpr std::string_view kRunningTimeName = readings::Of(8).id;

enum class AlarmChange { kRaised, kAcknowledged, kCleared };

struct AlarmNotice {
    // What broke: "below_low", "above_high", "below_set_point", "above_set_point", "no_data",
    // "device_lost"; with the quantity for the first four ("t1" ... "avg_t3_t4", "humidity").
    std::string kind;
    std::string quantity;
    std::string text;                 // the operator's line, as the banner shows it (UTF-8)
    std::optional<double> value;      // the latest value, in the quantity's unit
    std::optional<double> bound;      // the bound it crossed
    std::optional<double> set_point;  // set-point kinds: the day's set point
    int day = 0;                      // set-point kinds: the incubation day
    WallClock::time_point since;
    bool acknowledged = false;
};

struct AlarmEvent {
    AlarmChange change = AlarmChange::kRaised;
    AlarmNotice alarm;
    WallClock::time_point time;
};

enum class ScheduleSource { kRead, kVerified };

// A schedule day: temperature, humidity, turn, turn period (h), ventilation duration (min),
// ventilation temperature; an empty cell has no value.
struct ScheduleDay {
    int day = 0;
    std::array<std::optional<double>, 6> fields{};
};
inline constexpr std::array<std::string_view, 6> kScheduleFieldNames = {
    "temperature",   "humidity",        "turn",
    "turn_period_h", "ventilation_min", "ventilation_temperature"};

struct ScheduleSnapshot {
    ScheduleSource source = ScheduleSource::kRead;
    std::vector<ScheduleDay> days;
    WallClock::time_point time;
};

enum class Topic { kStatus, kLive, kAlarm, kSchedule };
std::string TopicFor(std::string_view name, Topic topic);
inline constexpr std::string_view kSubscription = "ovistat/+/#";

// Payloads, compact JSON in UTF-8 (a malformed UTF-8 byte in a text becomes U+FFFD).
std::string StatusPayload(bool online, std::optional<std::string_view> port,
                          bool streaming = false);
std::string LivePayload(const LiveReadings& live);
std::string AlarmPayload(const AlarmEvent& event, const std::vector<AlarmNotice>& active);
std::string SchedulePayload(const ScheduleSnapshot& schedule);

// ISO 8601 in UTC with milliseconds ("2026-12-22T19:21:39.120Z"), and back (nullopt for any
// other shape).
std::string IsoTime(WallClock::time_point time);
std::optional<WallClock::time_point> ParseIsoTime(std::string_view text);

// The values a reading can plausibly take: a temperature sensor's span, humidity in per cent,
// running-time numbers that are counts. Anything else is a fault on the way (or a hostile
// sender) and is shown as out of range, never as digits or on a chart's scale.
inline constexpr double kLowestTemperature = -60;
inline constexpr double kHighestTemperature = 150;
inline constexpr double kHighestRunningNumber = 100000;
bool Plausible(int reading, double value);

// What the hatchery makes of one message. Live values are real values ([1..6] in °C, [7] in %,
// [8..11] the running-time numbers); a reading that is absent or not a number has no value, nor
// does one outside its plausible range (marked in `out_of_range`).
struct LiveSample {
    std::optional<WallClock::time_point> time;  // the sender's, when it gave a valid one
    int readings = 0;
    std::array<std::optional<double>, 12> values{};
    std::array<bool, 12> out_of_range{};
};

struct IncubatorMessage {
    std::string name;
    Topic topic = Topic::kStatus;
    // status
    bool online = false;
    std::string port;
    bool streaming = false;
    // live
    LiveSample live;
    // alarm: the event (when the payload had a readable one) and the active alarms
    std::optional<AlarmChange> change;
    std::optional<AlarmNotice> alarm;
    std::vector<AlarmNotice> active;
    // schedule
    ScheduleSnapshot schedule;
};

// Bounds on what the parser accepts from the network; anything past them is dropped or cut.
inline constexpr std::size_t kMaxPayloadBytes = 64 * 1024;
inline constexpr std::size_t kMaxTextBytes = 512;
inline constexpr std::size_t kMaxAlarms = 64;
inline constexpr std::size_t kMaxDays = 64;
inline constexpr int kMaxJsonDepth = 8;

// nullopt for a topic that is not ovistat/<name>/<status|live|alarm|schedule>, a payload that is
// too large, too deeply nested or not the JSON object its topic carries. Never throws.
std::optional<IncubatorMessage> ParseIncubatorMessage(std::string_view topic,
                                                      std::string_view payload);
// For a topic ovistat/<name>/<kind>, what is wrong with its name (kNone for a sound name or a
// topic of another shape).
NameFault NameFaultOfTopic(std::string_view topic);

}  // namespace ovistat::publish
