// Reading texts as 32-bit integers, strictly and leniently, and the conversion error's message.
#include "schedule/integer_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace ovistat::schedule {
namespace {

struct IntegerCase {
    std::string_view text;
    std::optional<std::int32_t> value;  // nullopt: not an integer
};

constexpr IntegerCase kIntegers[] = {
    {"0", 0},
    {"037", 37},                     // leading zeros, as the code parts always have
    {"0000000000000000000042", 42},  // any number of them
    {"  12", 12},                    // leading blanks
    {"+5", 5},
    {"-90", -90},
    {"  -7", -7},
    {"$1F", 31},  // every hexadecimal prefix, digits of either case
    {"x1f", 31},
    {"X1F", 31},
    {"0x1f", 31},
    {"0XaB", 171},
    {"-$10", -16},  // the sign goes before the prefix
    {"+0x10", 16},
    {"2147483647", 2147483647},
    {"-2147483648", INT32_MIN},
    {"$7FFFFFFF", 2147483647},
    {"-$80000000", INT32_MIN},
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"-", std::nullopt},
    {"$", std::nullopt},
    {"0x", std::nullopt},
    {"2147483648", std::nullopt},  // one past the range
    {"-2147483649", std::nullopt},
    {"99999999999999999999", std::nullopt},
    {"$80000000", std::nullopt},  // hexadecimal does not wrap into the negatives
    {"$FFFFFFFF", std::nullopt},
    {"12 ", std::nullopt},  // no trailing blanks
    {"1 2", std::nullopt},
    {"\t12", std::nullopt},  // only the blank counts as one
    {"- 5", std::nullopt},
    {"+-5", std::nullopt},
    {"$-10", std::nullopt},
    {"0$10", std::nullopt},
    {"1F", std::nullopt},  // hexadecimal digits need a prefix
    {"0x1G", std::nullopt},
    {"37,5", std::nullopt},
    {"1e3", std::nullopt},
};

TEST(IntegerText, StrictAndLenientReadingAgreeOnEveryCase) {
    for (const IntegerCase& c : kIntegers) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(ParseInteger(c.text), c.value);
        EXPECT_EQ(StrToIntLenient(c.text), c.value.value_or(0));
        if (c.value) {
            EXPECT_EQ(StrToIntStrict(c.text), *c.value);
        } else {
            EXPECT_THROW(StrToIntStrict(c.text), ConversionError);
        }
    }
}

TEST(IntegerText, ErrorMessageNamesTheTextInUtf8) {
    try {
        StrToIntStrict("0-3");
        FAIL() << "no error";
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "'0-3' is not a valid integer value");
    }
    // "абв" in code page 1251
    EXPECT_STREQ(ConversionError("\xE0\xE1\xE2").what(), "'абв' is not a valid integer value");
    EXPECT_STREQ(ConversionError("").what(), "'' is not a valid integer value");
}

}  // namespace
}  // namespace ovistat::schedule
