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

// The chart cht1. Series3 to Series6 are titled with the Cyrillic Т, and Series3 has a blank
// after its opening parenthesis, as they always were.
inline constexpr std::string_view kChartTitle = "Графік температури та вологості";
inline constexpr std::array<std::string_view, 7> kSeriesTitles = {
    "T1", "T2", "середнє ( Т1 Т2)", "Т3", "Т4", "середнє (Т3 Т4)", "Вологість %"};
inline constexpr std::string_view kShowWholeChart = "Показати весь графік";
inline constexpr std::string_view kChartHelp =
    "Виділіть область лівою кнопкою миші, щоб збільшити її; коліщатко змінює масштаб; середня "
    "кнопка або Ctrl з лівою кнопкою зсувають графік; подвійне клацання або Home показує весь "
    "графік.";

}  // namespace ovistat::ui::texts
