// The operator texts the receive engine and the command set write: the status label and the
// labels of the live status lines, each defined here only. UTF-8 here; the engine turns them into
// code page 1251 once, when it is built. Constants, usable from any thread.
#pragma once

#include <string_view>

namespace ovistat::link::texts {

inline constexpr std::string_view kLabelConnected = "ON";
inline constexpr std::string_view kLabelDisconnected = "OFF";

// Main program, four status lines. The averages' labels carry the Cyrillic "Т" (U+0422); every
// other T is Latin, as the controller's own display writes them.
inline constexpr std::string_view kMainAverage12 = "Середнє (Т1 Т2)=";
inline constexpr std::string_view kMainT1 = "  T1=";
inline constexpr std::string_view kMainT2 = "  T2=";
inline constexpr std::string_view kMainAverage34 = "Середнє (Т3 Т4)=";
inline constexpr std::string_view kMainT3 = "  T3=";
inline constexpr std::string_view kMainT4 = "  T4=";
inline constexpr std::string_view kMainHumidity = "Вологість %=";
inline constexpr std::string_view kMainDiff12 = "  d(T1 T2)=";
inline constexpr std::string_view kMainDiff34 = "  d(T3 T4)=";
inline constexpr std::string_view kMainRunTime = "Час роботи  ";
inline constexpr std::string_view kMainRunTimeSeparator = ":";

// Compact variant, three memo lines.
inline constexpr std::string_view kCompactT1 = "T1=";
inline constexpr std::string_view kCompactT3 = "  T3=";
inline constexpr std::string_view kCompactHumidity = "          Вологість %=";
inline constexpr std::string_view kCompactT2 = "T2=";
inline constexpr std::string_view kCompactT4 = "  T4=";
inline constexpr std::string_view kCompactAverage12 = "Середнє (Т1 Т2)=";
inline constexpr std::string_view kCompactAverage34 = "  Середнє (Т3 Т4)=";

}  // namespace ovistat::link::texts
