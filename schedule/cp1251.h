// Code page 1251, the program's one codec of it: the core's fixed texts (the source is UTF-8,
// cells and status lines are 8-bit) and the widgets' boundary alike. A character outside the code
// page and malformed UTF-8 become "?". Byte 0x98 is the one byte the code page leaves without a
// character: it decodes to "?" too, and nothing encodes to it. Some converters give it U+0098, a
// C1 control, which a cell or a status line would show as nothing at all and the next edit would
// turn into "?" anyway; "?" shows the operator that a byte came that stands for no character.
// Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace ovistat::schedule {

std::string Utf8ToCp1251(std::string_view utf8);
std::string Cp1251ToUtf8(std::string_view bytes);

}  // namespace ovistat::schedule
