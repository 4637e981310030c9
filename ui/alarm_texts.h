// The alarm parts' own texts in the window: the banner, the settings dialog and its alarm page,
// the control that opens it. UTF-8; the descriptions of the alarms themselves come from
// watch/watch_texts.h. Constants, UI thread.
#pragma once

#include <string_view>

namespace ovistat::ui::texts {

inline constexpr std::string_view kAlarmSettingsButton = "Тривоги...";
inline constexpr std::string_view kAlarmSettingsMenu = "Налаштування тривог...";

inline constexpr std::string_view kAcknowledge = "Підтвердити";
inline constexpr std::string_view kSince = "з";
// More alarms than the banner has lines for: "і ще 3".
inline constexpr std::string_view kAndMore = "і ще";
// The day and set points in use: "День 5: 37,5 / 55 %".
inline constexpr std::string_view kDayCaption = "День";
inline constexpr std::string_view kBeforeStart = "Інкубація ще не почалась";
inline constexpr std::string_view kNoSetPoints = "у таблиці немає уставок на цей день";

inline constexpr std::string_view kSettingsTitle = "Налаштування";
inline constexpr std::string_view kAlarmsPage = "Тривоги";
inline constexpr std::string_view kOk = "OK";
inline constexpr std::string_view kCancel = "Скасувати";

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

}  // namespace ovistat::ui::texts
