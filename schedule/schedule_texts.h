// The texts of the schedule table that the operator sees: the grid's header row and the messages
// of the conversion and file errors. Defined once here, UTF-8; constants and pure functions, any
// thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ovistat::schedule {

// Row 0 of the grid, columns 0 to 6. The turn's header ends with a blank, as it always has.
inline constexpr std::array<std::string_view, 7> kHeaderTexts = {
    "День",
    "Температура",
    "Вологість %",
    "Поворот ",
    "Період повороту год",
    "Тривалість провітрювання хв",
    "Температура провітрювання",
};

inline std::string NotAnIntegerMessage(std::string_view text_utf8) {
    return "'" + std::string(text_utf8) + "' is not a valid integer value";
}

inline std::string CannotCreateFileMessage(std::string_view path, std::string_view reason) {
    return "Cannot create file \"" + std::string(path) + "\". " + std::string(reason);
}

inline std::string CannotOpenFileMessage(std::string_view path, std::string_view reason) {
    return "Cannot open file \"" + std::string(path) + "\". " + std::string(reason);
}

inline std::string ListIndexMessage(std::size_t index) {
    return "List index out of bounds (" + std::to_string(index) + ")";
}

// What a file that is no regular file is, in the words of the two messages below.
inline constexpr std::string_view kDeviceKind = "пристрій";
inline constexpr std::string_view kPipeKind = "іменований канал";
inline constexpr std::string_view kSocketKind = "сокет";
inline constexpr std::string_view kOtherKind = "особливий файл";

inline std::string NotRegularSaveMessage(std::string_view path, std::string_view kind) {
    return "Розклад не збережено: \"" + std::string(path) + "\" — не звичайний файл, а " +
           std::string(kind) + ". Виберіть інше ім'я файлу.";
}

inline std::string NotRegularLoadMessage(std::string_view path, std::string_view kind) {
    return "Розклад не прочитано: \"" + std::string(path) + "\" — не звичайний файл, а " +
           std::string(kind) + ".";
}

inline std::string FileTooLargeMessage(std::string_view path, std::uintmax_t limit) {
    return "Розклад не прочитано: файл \"" + std::string(path) + "\" більший за " +
           std::to_string(limit) + " байтів, а файл розкладу не буває таким великим.";
}

// `more`: how many lines after the first were cut as well.
inline std::string CutLineMessage(std::string_view path, std::size_t line, std::uintmax_t length,
                                  std::size_t kept, std::size_t more) {
    std::string text = "Рядок " + std::to_string(line) + " файлу \"" + std::string(path) +
                       "\" мав " + std::to_string(length) + " байтів; у клітинку взято перші " +
                       std::to_string(kept) + ".";
    if (more > 0) text += " Так само обрізано ще рядків: " + std::to_string(more) + ".";
    return text + " Збереження запише обрізаний текст.";
}

}  // namespace ovistat::schedule
