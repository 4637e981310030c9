/*
 * Reads integers in one pass over the text: blanks, sign, prefix, then digits. ParseInteger does
 * all the work, and the two StrToInt functions differ only in what they make of its nullopt.
 */
#include "schedule/integer_text.h"

#include <limits>

#include "schedule/cp1251.h"
#include "schedule/schedule_texts.h"

namespace ovistat::schedule {
namespace {

int DigitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') {
        v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        v = c - 'A' + 10;
    }
    // Rejects digits too large for the base, such as "a" in decimal; the -1 of an unknown
    // character passes through unchanged.
    return v < base ? v : -1;
}

}  // namespace

ConversionError::ConversionError(std::string_view text)
    : std::runtime_error(NotAnIntegerMessage(Cp1251ToUtf8(text))) {}

std::optional<std::int32_t> ParseInteger(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    int base = 10;
    const std::string_view rest = text.substr(pos);
    // The prefix comes after the sign, so "-$1F" reads as 1 * 16 + 15 = 31, negated.
    if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X')) {
        base = 16;
        pos += 1;
    } else if (rest.starts_with("0x") || rest.starts_with("0X")) {
        base = 16;
        pos += 2;
    }
    // Stops "", "-" and "$" here, since the loop below would run no step and give 0.
    if (pos >= text.size()) return std::nullopt;

    // Accumulated as a magnitude in 64 bits and capped just past the limit, so any number of
    // digits (leading zeros included) is read without overflow.
    const std::int64_t limit =
        negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                 : std::numeric_limits<std::int32_t>::max();
    std::int64_t magnitude = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = DigitValue(text[pos], base);
        if (digit < 0) return std::nullopt;
        magnitude = magnitude * base + digit;
        // Checked after each digit, so the next step starts from at most 2^31. "$80000000" exceeds
        // the positive limit by one, while "-$80000000" just meets the negative one.
        if (magnitude > limit) return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::int32_t StrToIntStrict(std::string_view text) {
    const std::optional<std::int32_t> value = ParseInteger(text);
    if (!value) throw ConversionError(text);
    return *value;
}

std::int32_t StrToIntLenient(std::string_view text) noexcept {
    return ParseInteger(text).value_or(0);
}

}  // namespace ovistat::schedule
