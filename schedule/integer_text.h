// Reading a text as a signed 32-bit integer: optional leading blanks, an optional sign, then to
// the end of the text decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X".
// Anything else, the empty text included, is not an integer. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ovistat::schedule {

// A text that had to be an integer and was not; the message names the text.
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
