// Code page 1251 for the core's fixed texts: the source is UTF-8, cells and status lines are
// 8-bit. A character outside the code page, malformed UTF-8 and the one byte without a character
// (0x98) become "?". Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace ovistat::schedule {

std::string Utf8ToCp1251(std::string_view utf8);
std::string Cp1251ToUtf8(std::string_view bytes);

}  // namespace ovistat::schedule
