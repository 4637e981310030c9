// Every operator-visible text of the history store, in one place. Constant data; any thread.
#pragma once

#include <string_view>

namespace ovistat::history::texts {

inline constexpr std::string_view kDiskFull =
    "Історія: диск заповнений, запис призупинено; дані чекають у черзі.";
inline constexpr std::string_view kNoAccessPrefix = "Історія: немає дозволу на запис у «";
inline constexpr std::string_view kNoAccessSuffix = "»; дані чекають у черзі.";
inline constexpr std::string_view kBusy =
    "Історія: файл зайнятий іншою програмою; запис чекає своєї черги.";
inline constexpr std::string_view kSetAsidePrefix =
    "Історія: файл не був файлом історії; його збережено як «";
inline constexpr std::string_view kSetAsideSuffix = "», почато новий файл.";
inline constexpr std::string_view kDamagedPrefix = "Історія: файл «";
inline constexpr std::string_view kDamagedMiddle = "» пошкоджено; його збережено як «";
inline constexpr std::string_view kDamagedSuffix = "», почато новий файл, запис триває.";
// The event the fresh file begins with; PATH and NAME as in the status lines.
inline constexpr std::string_view kEventDamagedPrefix = "Файл історії «";
inline constexpr std::string_view kEventDamagedMiddle = "» пошкоджено; збережено як «";
inline constexpr std::string_view kEventForeignMiddle = "» не був файлом історії; збережено як «";
inline constexpr std::string_view kEventSetAsideSuffix = "», почато новий файл";
// A path that names no file a history can live in: «PATH» then one of these.
inline constexpr std::string_view kFolderSuffix =
    "» — тека, а не файл; вкажіть шлях до файлу в ній (--history ФАЙЛ)";
inline constexpr std::string_view kSpecialMiddle = "» — не звичайний файл, а ";
inline constexpr std::string_view kSpecialSuffix = "; вкажіть звичайний файл (--history ФАЙЛ)";
inline constexpr std::string_view kDeviceKind = "пристрій";
inline constexpr std::string_view kPipeKind = "іменований канал";
inline constexpr std::string_view kSocketKind = "сокет";
inline constexpr std::string_view kOtherKind = "особливий файл";
inline constexpr std::string_view kHistoryPrefix = "Історія: ";
inline constexpr std::string_view kWaitingSuffix = "; дані чекають у черзі.";
inline constexpr std::string_view kCannotSetAside =
    "файл не можна записувати, а перейменувати його не вдалося: ";
inline constexpr std::string_view kFailedPrefix = "Історія: помилка запису (";
inline constexpr std::string_view kFailedSuffix = "); спробую ще раз.";
inline constexpr std::string_view kDroppedPrefix =
    "Історія: черга переповнена, втрачено повідомлень: ";
inline constexpr std::string_view kResumed = "Історія: запис відновлено.";

// Column titles of an exported table: the time, readings 1 to 7 by the labels of the status
// lines, and the running time.
inline constexpr std::string_view kTimeColumn = "Час";
inline constexpr std::string_view kReadingColumns[] = {
    "T1", "T2", "T3", "T4", "Середнє (Т3 Т4)", "Середнє (Т1 Т2)", "Вологість %"};
inline constexpr std::string_view kRunningTimeColumn = "Час роботи";
inline constexpr std::string_view kIncubatorColumn = "Інкубатор";
// The exported table's second section, under a blank line.
inline constexpr std::string_view kEventsSection = "Події";
inline constexpr std::string_view kEventColumn = "Подія";

}  // namespace ovistat::history::texts
