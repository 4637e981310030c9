// Live-readings messages for the tests of both programs, and the status lines read back as
// UTF-8, whole or as the value a reading shows. Pure helpers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "link/engine_texts.h"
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

// The text the status lines show for reading `reading` (numbered as the program receives them),
// or for the differences d(T1 T2) (-1) and d(T3 T4) (-2); "?" when the lines do not show it.
inline std::string Shown(const EngineRig& rig, int reading) {
    struct Part {
        int line;
        std::vector<std::string_view> labels;
        std::vector<int> readings;  // the value behind each label
    };
    namespace t = texts;
    const std::vector<Part> main = {
        {0, {t::kMainAverage12, t::kMainT1, t::kMainT2}, {6, 1, 2}},
        {1, {t::kMainAverage34, t::kMainT3, t::kMainT4}, {5, 3, 4}},
        {2, {t::kMainHumidity, t::kMainDiff12, t::kMainDiff34}, {7, -1, -2}},
        {3,
         {t::kMainRunTime, t::kMainRunTimeSeparator, t::kMainRunTimeSeparator,
          t::kMainRunTimeSeparator},
         {11, 10, 9, 8}},
    };
    const std::vector<Part> compact = {
        {0, {t::kCompactT1, t::kCompactT3, t::kCompactHumidity}, {1, 4, 7}},
        {1, {t::kCompactT2, t::kCompactT4}, {2, 5}},
        {2, {t::kCompactAverage12, t::kCompactAverage34}, {6, 3}},
    };
    for (const Part& part : rig.profile.compact_status_lines ? compact : main) {
        const std::string line = Line(rig, static_cast<std::size_t>(part.line));
        std::size_t at = 0;
        for (std::size_t i = 0; i < part.labels.size(); ++i) {
            at = line.find(part.labels[i], at);
            if (at == std::string::npos) break;
            at += part.labels[i].size();
            const std::size_t end =
                i + 1 < part.labels.size() ? line.find(part.labels[i + 1], at) : line.size();
            if (part.readings[i] == reading) return line.substr(at, end - at);
        }
    }
    return "?";
}

}  // namespace ovistat::link::testing
