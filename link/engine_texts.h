// The operator texts the receive engine and the command set write: the status label, the
// labels of the live status lines and the notices of the status area, each defined here only.
// UTF-8 here; the engine turns the labels into code page 1251 once, when it is built. Constants
// and pure functions, usable from any thread.
#pragma once

#include <string>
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

// The transmission stopped at a write the line did not take. `row` is the table's row (0, the
// header, goes out as the preamble), `code` its code 1 to 8; `reason` is the port's own text.
inline std::string TransmissionStoppedAtCode(int row, int code, std::string_view reason) {
    return "Розклад записано не весь: код " + std::to_string(code) + " з 8 рядка " +
           std::to_string(row) + " не передано (" + std::string(reason) +
           "). Коди після нього та «E» не надіслано. Контролер може тепер мати неповний розклад: "
           "запишіть розклад ще раз.";
}

// Why a write stopped that no failing write stopped: the port closed, or another command went out.
inline constexpr std::string_view kWriteStoppedByClose = "порт закрито";
inline constexpr std::string_view kWriteStoppedByCommand = "надіслано іншу команду";

inline std::string TransmissionStoppedAtEnd(std::string_view reason) {
    return "Розклад записано не весь: завершення розкладу («E») не передано (" +
           std::string(reason) +
           "). Контролер може тепер мати неповний розклад: запишіть розклад ще раз.";
}

// A schedule read that stopped decoding: the code for `column` (its header) of table row `row` is
// no integer, so rows `row` to `last_row` still show what they showed before the read. `reason`
// is the conversion's own text, kept as the operator has always read it.
inline std::string ReadIncomplete(int row, int last_row, std::string_view column,
                                  std::string_view reason) {
    const std::string rows = row < last_row ? "рядки " + std::to_string(row) + "–" +
                                                  std::to_string(last_row) + " показують"
                                            : "рядок " + std::to_string(row) + " показує";
    return "Таблицю прочитано не повністю: у рядку " + std::to_string(row) + ", стовпець «" +
           std::string(column) + "», контролер надіслав не число; " + rows +
           " те, що було до читання (" + std::string(reason) + ")";
}

// Reception of the live readings stopped: a message began with `byte`, which is no message
// letter, so nothing is read until the next command.
inline std::string ReceptionInertNotice(char byte) {
    constexpr std::string_view kHex = "0123456789ABCDEF";
    const auto value = static_cast<unsigned char>(byte);
    std::string text = "Покази більше не приймаються: повідомлення почалося з байта 0x";
    text += kHex[value >> 4];
    text += kHex[value & 0x0F];
    if (byte > ' ' && byte < 0x7F) text += std::string(" («") + byte + "»)";
    return text + ", а не з літери повідомлення. Натисніть START, щоб приймати їх знову.";
}

}  // namespace ovistat::link::texts
