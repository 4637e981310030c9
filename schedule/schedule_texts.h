// The texts of the schedule table that the operator sees: the grid's header row and the messages
// of the conversion and file errors. Defined once here, UTF-8; constants and pure functions, any
// thread.
#pragma once

#include <array>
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

}  // namespace ovistat::schedule
