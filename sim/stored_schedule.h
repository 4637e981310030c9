// The schedule as the simulated controller keeps it: 32 groups of eight numbers, group 0 the
// preamble and groups 1 to 31 the days. Plain values, no thread of their own; each
// ControllerModel owns one copy.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace ovistat::sim {

enum class Dialogue { kMain, kCompact };

inline constexpr int kGroupCount = 32;
inline constexpr int kValuesPerGroup = 8;
// What the program sends after our "S": two characters per value, every group, no separators.
inline constexpr int kTransmissionBytes = kGroupCount * kValuesPerGroup * 2;

// One day, in wire order: temperature whole and hundredths, humidity, turn (in the dialogue's
// steps), turn period, ventilation duration, ventilation temperature whole and hundredths.
using Group = std::array<int, kValuesPerGroup>;
using StoredSchedule = std::array<Group, kGroupCount>;

// A 21-day chicken incubation; days 22 to 31 are zero. The main controller counts the turn in
// steps of 45 degrees, the compact one in steps of 90, so the same 90-degree turn has a
// different code in each.
StoredSchedule DefaultSchedule(Dialogue dialogue);

// The number a two-character code stands for: two digits as they read, "oo" (an empty cell on
// the program's side) as 0. Anything else is no number the controller could store.
std::optional<int> DecodeCode(std::string_view code);

}  // namespace ovistat::sim
