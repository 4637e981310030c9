// The alarm texts: the operator's Ukrainian descriptions (UTF-8) and the stable ASCII ids that
// payloads and history rows carry. Defined once here; constants and pure functions, any thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "watch/alarm_watch.h"

namespace ovistat::watch {

namespace texts {

inline constexpr std::array<std::string_view, kQuantityCount> kQuantityNames = {
    "T1", "T2", "T3", "T4", "середнє (T1 T2)", "середнє (T3 T4)", "вологість"};

inline constexpr std::string_view kBelowLow = "нижче межі";
inline constexpr std::string_view kAboveHigh = "вище межі";
inline constexpr std::string_view kBelowSetPoint = "нижче уставки";
inline constexpr std::string_view kAboveSetPoint = "вище уставки";
inline constexpr std::string_view kBy = "на";
inline constexpr std::string_view kDay = "день";
inline constexpr std::string_view kPercent = "%";
inline constexpr std::string_view kNoData = "немає даних від пристрою";
inline constexpr std::string_view kDeviceLost = "пристрій втрачено";
inline constexpr std::string_view kBackInRange = "знову в межах";
inline constexpr std::string_view kDataBack = "дані знову надходять";
inline constexpr std::string_view kDataNotExpected = "потік зупинено";
inline constexpr std::string_view kDeviceBack = "пристрій знову підключено";
inline constexpr std::string_view kRuleRemoved = "правило вимкнено";

inline constexpr std::string_view kRaised = "Тривога";
inline constexpr std::string_view kAcknowledged = "Тривогу підтверджено";
inline constexpr std::string_view kCleared = "Тривога минула";

}  // namespace texts

// Machine names: lower-case ASCII, never translated.
std::string_view QuantityId(Quantity quantity);  // "t1" ... "avg_t1_t2", "avg_t3_t4", "humidity"
std::string_view KindId(AlarmKind kind);         // "below_low", ... "no_data", "device_lost"
std::string_view ChangeId(AlarmChange change);   // "raised", "acknowledged", "cleared"

// A number as the operator types a limit or a band: optional blanks, an optional "-", digits, and
// at most two decimals behind a "," or a "."; in hundredths ("37,5" is 3750). Anything else, the
// empty text and whole parts from 100000 up included, is no number.
std::optional<std::int32_t> ParseHundredths(std::string_view text);

// A quantity's value for the operator: "38,45" for a temperature in hundredths, "55 %" for
// humidity.
std::string FormatValue(Quantity quantity, std::int32_t value, char separator);

// What is wrong, without the time: "T1 38,45: вище межі 38 на 0,45",
// "середнє (T1 T2) 36,9: нижче уставки 37,5 (день 5) на 0,1", "немає даних від пристрою".
std::string AlarmDescription(const Alarm& alarm, char separator);

// One line for a change, as the history and the status line show it: "Тривога: <description>",
// "Тривогу підтверджено: <description>", "Тривога минула: T1 знову в межах".
std::string TransitionText(const AlarmTransition& transition, char separator);

}  // namespace ovistat::watch
