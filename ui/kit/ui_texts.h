// Every text the window shows of its own: captions, the dialogs' settings and the error box's
// title. UTF-8 here; the grid and status texts come from the core as code page 1251 instead.
// Constants, UI thread.
#pragma once

#include <array>
#include <string_view>

namespace ovistat::ui::texts {

inline constexpr std::string_view kApplicationTitle = "Ovistat";
inline constexpr std::string_view kWindowCaption = "Мікроклімат";

inline constexpr std::string_view kButton1 = "Connect";
inline constexpr std::string_view kButton2 = "Disconnect";
inline constexpr std::string_view kButton3 = "Записати";
inline constexpr std::string_view kButton4 = "Прочитати";
inline constexpr std::string_view kButton5 = "START";
inline constexpr std::string_view kButton6 = "STOP";
inline constexpr std::string_view kButton7 = "Очистити графік";
inline constexpr std::string_view kButton8 = "Зберегти в";
inline constexpr std::string_view kButton9 = "Прочитати з";
inline constexpr std::string_view kLabel1Design = "OFF";

inline constexpr std::string_view kTabTable = "Таблиця";
inline constexpr std::string_view kTabChart = "Графік";

// Captions of CheckBox1 to CheckBox10, with the Latin T throughout.
inline constexpr std::array<std::string_view, 10> kCheckBoxes = {
    "T1",          "T2",        "середнє (T1 T2)", "T3",        "T4", "середнє (T3 T4)",
    "Вологість %", "CheckBox8", "CheckBox9",       "CheckBox10"};

// The file dialogs, in the "description|pattern|..." form they were designed with.
inline constexpr std::string_view kSaveInitialName = "Таблиця";
// The save dialog asks before it creates a file, as the platform's dialogs word it; "%1" is the
// file's full name.
inline constexpr std::string_view kCreatePrompt = "Файл \"%1\" не существует.\nСоздать его?";
inline constexpr std::string_view kSaveFilter = "текстовые (*.txt)|*.txt|все  файлы|*.*";
inline constexpr std::string_view kOpenFilter =
    "текстовые (*.txt, *.xls)|*.txt; *.xls|все  файлы|*.*";

// The platform's own question when the name the save writes is there already ("%1" the name).
inline constexpr std::string_view kReplacePrompt = "Файл \"%1\" уже существует.\nЗаменить его?";

// What the window says in its status bar, each line behind the time. "%1" and "%2" are filled in
// as each comment says.
// After a read: %1 the days shown, as DaysText gives them.
inline constexpr std::string_view kReadDone = "Прочитано з контролера: %1";
// After a write's read-back: every returned day matched; %1 the days.
inline constexpr std::string_view kWriteVerified = "Записано й перевірено: %1";
// Some days came back otherwise; %1 their numbers, the cells are marked in the table.
inline constexpr std::string_view kWriteDiffers =
    "Записано, але контролер повернув інше для днів %1 (позначено в таблиці)";
// Added to either: days sent that the read-back does not return; %1 their numbers.
inline constexpr std::string_view kWriteUnchecked =
    "; також надіслано, але при читанні контролер їх не повертає: %1";
// The journal of the session, opened from the status bar.
inline constexpr std::string_view kJournalButton = "Журнал…";
inline constexpr std::string_view kJournalTitle = "Журнал сеансу";
// A line older than a few minutes, before its text in the status bar and as its tooltip.
inline constexpr std::string_view kJournalMinutesAgo = "(%1 хв тому)";
inline constexpr std::string_view kJournalHoursAgo = "(%1 год тому)";
inline constexpr std::string_view kWriteUnverified =
    "Записано без перевірки: контролер не повернув таблицю після запису";
// The compact program lists its codes for the operator and sends nothing; its next read is
// checked against them.
inline constexpr std::string_view kCodesListed =
    "Коди таблиці перелічено, у контролер нічого не надіслано; «Прочитати» порівняє перелічені "
    "коди з тим, що тримає контролер";
// The compact program's read after a listing: every returned day holds the listed codes; %1 the
// days.
inline constexpr std::string_view kListingHeld = "Контролер тримає перелічені коди: %1";
// Some days hold other codes; %1 their numbers. The read has put the controller's values in.
inline constexpr std::string_view kListingDiffers =
    "Контролер тримає не ті коди, що перелічено, для днів %1: у таблиці тепер його значення "
    "(позначено; перелічені — у підказці клітинки)";
inline constexpr std::string_view kListingUnchecked =
    "; перелічено, але при читанні контролер їх не повертає: %1";
// Added to a read's line: cells the operator had changed and not written, which the read
// replaced with the controller's values; %1 their days.
inline constexpr std::string_view kEditsReplaced =
    "; ваші незаписані зміни для днів %1 замінено значеннями контролера (позначено)";
// The table's context menu: the operator's values back into the marked cells.
inline constexpr std::string_view kRestoreOwn = "Повернути свої значення в таблицю";
// After that; %1 the days. Nothing is sent until "Записати".
inline constexpr std::string_view kRestored =
    "Повернуто в таблицю ваші значення для днів %1; їх ще не записано в контролер";
inline constexpr std::string_view kSaved = "Збережено: %1";
inline constexpr std::string_view kLoaded = "Завантажено: %1";
// %1 what was sent (a button's caption or a command), no reply began within the watch's time.
inline constexpr std::string_view kNoAnswer = "Контролер не відповідає на %1";
inline constexpr std::string_view kAnswerConnect = "«Connect» (K)";
inline constexpr std::string_view kAnswerEnd = "кінець передачі таблиці (E)";
// A marked cell's tooltip: %1 the operator's text, %2 the controller's; the last line names the
// table's menu entry that puts %1 back.
inline constexpr std::string_view kCellDiffers =
    "Надіслано: «%1»\nКонтролер повернув: «%2»\nКонтекстне меню таблиці: «%3»";
inline constexpr std::string_view kCellListedDiffers =
    "Перелічено: «%1»\nКонтролер тримає: «%2»\nКонтекстне меню таблиці: «%3»";
inline constexpr std::string_view kCellEditReplaced =
    "Ваше незаписане значення: «%1»\nКонтролер тримає: «%2»\nКонтекстне меню таблиці: «%3»";
// A cell the operator's value was put back into.
inline constexpr std::string_view kCellUnwritten =
    "Ще не записано в контролер: «%1»\nКонтролер тримає: «%2»";
// Ukrainian plural forms of "day" behind a count.
inline constexpr std::string_view kDayOne = "день";
inline constexpr std::string_view kDayFew = "дні";
inline constexpr std::string_view kDayMany = "днів";

// The questions before a write (Yes or No, No the default).
inline constexpr std::string_view kAskStartupTable =
    "Таблицю не прочитано з контролера, не завантажено з файлу й не змінено після запуску.\n"
    "Записати її в контролер? Це замінить усю програму інкубації, яку він зараз виконує.";
// %1 the cells, one per line as kOddCell gives them.
inline constexpr std::string_view kAskOddCells =
    "Ці клітинки не порожні й не є числами; контролер отримає з них такі коди, як вийде з "
    "тексту (зазвичай 0):\n%1\nВсе одно записати?";
// %1 the day, %2 the column's header, %3 the cell's text.
inline constexpr std::string_view kOddCell = "день %1, %2: «%3»";
// %1 how many more cells are not listed.
inline constexpr std::string_view kOddCellsMore = "… і ще %1";

// Added to the error of a file that has too few lines for this program's table. %1 its lines, %2
// the lines this program needs.
inline constexpr std::string_view kOtherProgramsFile =
    "Це файл таблиці компактної програми: %1 рядків, а ця програма потребує %2.";
inline constexpr std::string_view kShortFile = "Рядків у файлі: %1, а ця програма потребує %2.";

// The chart cht1 (its series' titles are in session/readings/readings.h).
inline constexpr std::string_view kChartTitle = "Графік температури та вологості";
inline constexpr std::string_view kShowWholeChart = "Показати весь графік";
// The value axes: the temperatures on the left, humidity on the right.
inline constexpr std::string_view kTemperatureAxis = "Температура, °C";
inline constexpr std::string_view kHumidityAxis = "Вологість, %";
// The readout at the mouse: the point counter's X first; "%1" is the number.
inline constexpr std::string_view kReadoutX = "X: %1";
// Export from the chart's context menu.
inline constexpr std::string_view kExportPng = "Зберегти зображення (PNG)…";
inline constexpr std::string_view kExportCsv = "Зберегти точки видимої частини (CSV)…";
inline constexpr std::string_view kExportPngFilter = "Зображення PNG (*.png)";
inline constexpr std::string_view kExportCsvFilter = "Таблиця CSV (*.csv)";
inline constexpr std::string_view kExportPngName = "Графік.png";
inline constexpr std::string_view kExportCsvName = "Графік.csv";
inline constexpr std::string_view kCsvHeaderX = "X";
inline constexpr std::string_view kCsvHeaderSeries = "Серія";
inline constexpr std::string_view kCsvHeaderY = "Значення";
// "%1" is the file's full name.
inline constexpr std::string_view kExportFailed = "Не вдалося зберегти файл \"%1\".";
inline constexpr std::string_view kChartHelp =
    "Виділіть область лівою кнопкою миші, щоб збільшити її; коліщатко змінює масштаб; середня "
    "кнопка або Ctrl з лівою кнопкою зсувають графік; подвійне клацання або Home показує весь "
    "графік.";

// The alarm banner (also the hatchery's).
inline constexpr std::string_view kAcknowledge = "Підтвердити";
inline constexpr std::string_view kSince = "з";
// More alarms than the banner has lines for: "і ще 3".
inline constexpr std::string_view kAndMore = "і ще";

// The mute and the list of every active alarm, reached from the banner.
inline constexpr std::string_view kMute = "Без звуку...";
inline constexpr std::string_view kMuteFor = "Вимкнути звук на";
inline constexpr std::string_view kMuteMinutes = "хв";
inline constexpr std::string_view kMutedUntil = "звук вимкнено до";
inline constexpr std::string_view kUnmute = "Увімкнути звук";
inline constexpr std::string_view kAllAlarms = "Усі тривоги";
inline constexpr std::string_view kAlarmListTitle = "Активні тривоги";
inline constexpr std::string_view kColumnAlarm = "Тривога";
inline constexpr std::string_view kColumnValue = "Значення";
inline constexpr std::string_view kColumnBound = "Межа";
inline constexpr std::string_view kColumnSince = "Відколи";
inline constexpr std::string_view kColumnAcknowledged = "Підтверджено";
inline constexpr std::string_view kYes = "так";
inline constexpr std::string_view kNo = "ні";

// The settings dialog's frame; its pages bring their own texts.
inline constexpr std::string_view kSettingsTitle = "Налаштування";
inline constexpr std::string_view kOk = "OK";
inline constexpr std::string_view kCancel = "Скасувати";

}  // namespace ovistat::ui::texts
