// Controller replies to "R" for the schedule-read tests of both programs: every group's codes are
// integers and differ by group, so a grid row shows which group filled it. Pure helpers.
#pragma once

#include <array>
#include <string>

namespace ovistat::link::testing {

// Codes of group g: temperature (10 + g).50, humidity 55, turn code 02, period 12, duration 30,
// ventilation temperature 37.05.
inline std::array<std::string, 8> GroupCodes(int group) {
    return {std::to_string(10 + group % 90), "50", "55", "02", "12", "30", "37", "05"};
}

// "R", two line ends, then `groups` groups with `value_end` behind every value.
inline std::string ReadReply(int groups, const std::string& value_end = "\r",
                             const std::string& header = "\r\r") {
    std::string reply = "R" + header;
    for (int group = 1; group <= groups; ++group) {
        for (const std::string& code : GroupCodes(group))
            reply += code + value_end;
    }
    return reply;
}

// The controller's reply to the read-back after a write that sent `sent` (per grid row 0..31,
// row r being group r + 1): each code as it went out, "\r" behind every one.
inline std::string ReadBackOf(const std::array<std::array<std::string, 8>, 32>& sent) {
    std::string reply = "R\r\r";
    for (const auto& row : sent) {
        for (const std::string& code : row)
            reply += code + "\r";
    }
    return reply;
}

}  // namespace ovistat::link::testing
