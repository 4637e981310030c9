// Conversion between UTF-8 and code page 1251.
#include "schedule/cp1251.h"

#include <gtest/gtest.h>

#include <string_view>

namespace ovistat::schedule {
namespace {

struct CodePageCase {
    std::string_view utf8;
    std::string_view cp1251;
};

constexpr CodePageCase kBothWays[] = {
    {"", ""},
    {"abc 37,5", "abc 37,5"},
    {"Поворот ", "\xCF\xEE\xE2\xEE\xF0\xEE\xF2 "},
    {"ЄєІіЇїҐґ", "\xAA\xBA\xB2\xB3\xAF\xBF\xA5\xB4"},  // the Ukrainian letters outside А-я
    {"ЁёЂЏџ", "\xA8\xB8\x80\x8F\x9F"},
    {"€№«»–—\u00A0", "\x88\xB9\xAB\xBB\x96\x97\xA0"},
};

TEST(Cp1251, ConvertsBothWays) {
    for (const CodePageCase& c : kBothWays) {
        SCOPED_TRACE(std::string(c.utf8));
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251);
        EXPECT_EQ(Cp1251ToUtf8(c.cp1251), c.utf8);
    }
}

TEST(Cp1251, EveryByteSurvivesTheRoundTrip) {
    for (int b = 0; b < 256; ++b) {
        if (b == 0x98) continue;  // no character there
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(byte)), byte) << b;
    }
    EXPECT_EQ(Cp1251ToUtf8("\x98"), "?");
}

TEST(Cp1251, WhatTheCodePageLacksBecomesAQuestionMark) {
    EXPECT_EQ(Utf8ToCp1251("ä中😀"), "???");
    // Malformed UTF-8: a stray continuation byte, a truncated sequence, an overlong "/",
    // an encoded surrogate.
    EXPECT_EQ(Utf8ToCp1251("a\x80"
                           "b"),
              "a?b");
    EXPECT_EQ(Utf8ToCp1251("\xD0"), "?");
    EXPECT_EQ(Utf8ToCp1251("\xC0\xAF"), "??");
    EXPECT_EQ(Utf8ToCp1251("\xED\xA0\x80"), "???");
}

}  // namespace
}  // namespace ovistat::schedule
