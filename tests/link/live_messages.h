// Live-readings messages for the tests of both programs, and the status lines read back as
// UTF-8. Pure helpers.
#pragma once

#include <string>
#include <vector>

#include "schedule/cp1251.h"
#include "tests/support/engine_rig.h"

namespace ovistat::link::testing {

// "G", the header line end, then each field with `field_end` behind it.
inline std::string LiveMessage(const std::vector<std::string>& fields,
                               const std::string& field_end = "\r\n",
                               const std::string& header = "\r\n") {
    std::string message = "G" + header;
    for (const std::string& field : fields)
        message += field + field_end;
    return message;
}

inline std::string Line(const EngineRig& rig, std::size_t line) {
    return schedule::Cp1251ToUtf8(rig.status.lines.at(line));
}

}  // namespace ovistat::link::testing
