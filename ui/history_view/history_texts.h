// Every operator-visible text of the history in the window: the events as the history keeps
// them, the history view's controls and the export. Constant data; UI thread.
#pragma once

#include <string_view>

namespace ovistat::ui::texts {

// Events; %1 is the detail the window gave.
inline constexpr std::string_view kEventProgramStart = "Програму запущено";
inline constexpr std::string_view kEventProgramEnd = "Програму закрито";
inline constexpr std::string_view kEventConnected = "Підключено: %1";
inline constexpr std::string_view kEventDisconnected = "Відключено: %1";
inline constexpr std::string_view kEventDeviceLost = "Пристрій втрачено: %1";
inline constexpr std::string_view kEventStart = "START";
inline constexpr std::string_view kEventStop = "STOP";
inline constexpr std::string_view kEventChartCleared = "Графік очищено";
inline constexpr std::string_view kEventScheduleRead = "Розклад прочитано";
inline constexpr std::string_view kEventScheduleWritten = "Розклад записано";
inline constexpr std::string_view kEventScheduleVerified = "Розклад перевірено: збігається";
inline constexpr std::string_view kEventScheduleDiffers = "Розклад перевірено: відрізняється";
inline constexpr std::string_view kEventScheduleUnverified = "Розклад не перевірено";
inline constexpr std::string_view kEventFileSaved = "Таблицю збережено: %1";
inline constexpr std::string_view kEventFileLoaded = "Таблицю завантажено: %1";
inline constexpr std::string_view kEventReceiveError = "Помилка: %1";

// The history view (the axes' titles, the file filters and the failed-save line are the live
// chart's).
inline constexpr std::string_view kHistoryButton = "Історія…";
inline constexpr std::string_view kHistoryMenu = "Історія інкубації…";
inline constexpr std::string_view kHistoryCaption = "Історія інкубації";
inline constexpr std::string_view kHistoryFile = "Файл історії: %1";
inline constexpr std::string_view kRangeHour = "Остання година";
inline constexpr std::string_view kRangeDay = "Останній день";
inline constexpr std::string_view kRangeWeek = "Останній тиждень";
inline constexpr std::string_view kRangeSession = "Цей сеанс";
inline constexpr std::string_view kRangeAll = "Усе";
inline constexpr std::string_view kHistoryExportCsv = "Експорт CSV…";
inline constexpr std::string_view kHistoryExportPng = "Зберегти PNG…";
inline constexpr std::string_view kNoHistory = "Історія ще порожня.";
inline constexpr std::string_view kExported = "Експортовано рядків: %1 у «%2».";
inline constexpr std::string_view kCannotRead = "Не вдається прочитати історію: %1";
// A read met a damaged page of the file; %1 the file.
inline constexpr std::string_view kDamagedFile =
    "Файл історії «%1» пошкоджено: показано те, що вдалося прочитати.";
// The view's title and the exported picture's: "Історія інкубації — ovistat, /dev/ttyUSB0,
// «incubator-7»".
inline constexpr std::string_view kNoPortYet = "порт не вибрано";
inline constexpr std::string_view kEventsList = "Події";
// The readout past the newest row or before the oldest of the shown range.
inline constexpr std::string_view kNoDataAfter = "даних немає: останні о %1";
inline constexpr std::string_view kNoDataBefore = "даних немає: перші о %1";

}  // namespace ovistat::ui::texts
