// The order the port selector shows port names in, on every system. Pure functions, callable
// from any thread; used by the platform ports' listings and their tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ovistat::serial {

// Case-insensitive, character by character, so COM1, COM10, COM2 and ttyS10 before ttyS2: the
// order operators have always seen. Names equal but for case fall back to byte order, so the
// result does not depend on the order the system yields them in.
bool PortNameLess(std::string_view a, std::string_view b);
void SortPortNames(std::vector<std::string>& names);

}  // namespace ovistat::serial
