// Reading a text as a signed 32-bit integer: optional leading blanks, an optional sign, then to
// the end of the text decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X".
// Anything else, the empty text included, is not an integer. Pure functions, any thread.
//
// Only the blank (0x20) is a leading blank. The range is that of the signed value whatever the
// notation: "$7FFFFFFF" and "-$80000000" are the limits, and "$80000000" is not an integer rather
// than a negative one. Leading zeros may be as many as they like.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ovistat::schedule {

// A text that had to be an integer and was not. The message, UTF-8, names the text:
// "'<text>' is not a valid integer value".
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(std::string_view text);
};

std::optional<std::int32_t> ParseInteger(std::string_view text);
// Throws ConversionError.
std::int32_t StrToIntStrict(std::string_view text);
// A text that is not an integer counts as 0.
std::int32_t StrToIntLenient(std::string_view text) noexcept;

}  // namespace ovistat::schedule
