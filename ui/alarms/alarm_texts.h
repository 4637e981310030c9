// The alarm parts' own texts in the window: the alarm page of the settings dialog and the
// control that opens it (the banner's and the dialog frame's texts are the kit's). UTF-8; the
// descriptions of the alarms themselves come from watch/watch_texts.h. Constants, UI thread.
#pragma once

#include <string_view>

namespace ovistat::ui::texts {

inline constexpr std::string_view kAlarmSettingsButton = "Тривоги...";
inline constexpr std::string_view kAlarmSettingsMenu = "Налаштування тривог...";

// The day and set points in use: "День 5: 37,5 / 55 %".
inline constexpr std::string_view kDayCaption = "День";
inline constexpr std::string_view kBeforeStart = "Інкубація ще не почалась";
inline constexpr std::string_view kNoSetPoints = "у таблиці немає уставок на цей день";

inline constexpr std::string_view kAlarmsPage = "Тривоги";

inline constexpr std::string_view kLimitsGroup = "Межі";
inline constexpr std::string_view kLowColumn = "нижня";
inline constexpr std::string_view kHighColumn = "верхня";
inline constexpr std::string_view kFollowsColumn = "за розкладом";

inline constexpr std::string_view kScheduleGroup = "Стежити за розкладом";
inline constexpr std::string_view kStartDate = "Дата закладки";
inline constexpr std::string_view kTemperatureBand = "Допуск температури ±";
inline constexpr std::string_view kHumidityBand = "Допуск вологості ±, %";

inline constexpr std::string_view kTimingGroup = "Спрацювання";
inline constexpr std::string_view kHoldTime = "Утримання перед тривогою, с";
inline constexpr std::string_view kNoDataAlarm = "Немає даних довше, с";
inline constexpr std::string_view kDeviceLostAlarm = "Пристрій втрачено";

inline constexpr std::string_view kNotANumber = "Не число";

inline constexpr std::string_view kDeadbandColumn = "гістерезис";
inline constexpr std::string_view kDeadbandTip =
    "На скільки значення має повернутися в межі, щоб тривога минула";
inline constexpr std::string_view kIncubatorSettings = "Налаштування інкубатора:";
inline constexpr std::string_view kNoIncubatorYet = "порт ще не вибрано";
inline constexpr std::string_view kCopyAlarms = "Копіювати до іншого...";
inline constexpr std::string_view kCopyTarget = "Інкубатор (назва або порт):";
inline constexpr std::string_view kCopyNeedsOther = "Вкажіть інший інкубатор";
inline constexpr std::string_view kCopiedTo = "Налаштування тривог скопійовано до";

// No sound can be played: said once in the status bar and on the alarm page.
inline constexpr std::string_view kNoAudioDevice =
    "Немає звукового пристрою: тривоги звучатимуть лише системним сигналом або не звучатимуть";

}  // namespace ovistat::ui::texts
