// The one rule for an incubator's name, as a topic level and as the text a manager reads: applied
// where a program chooses its name (command line, settings, the computer's name) and where the
// hatchery reads one off the network, so both sides refuse the same names. Pure functions, any
// thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ovistat::publish {

inline constexpr std::size_t kMaxNameBytes = 64;

enum class NameFault {
    kNone,
    kEmpty,
    kTooLong,     // more than kMaxNameBytes bytes
    kNotUtf8,     // not valid UTF-8 (would show as replacement characters)
    kControl,     // a control character (C0, DEL, C1): the client library refuses the topic
    kInvisible,   // a bidirectional control or an invisible format character: lets one name
                  // pass for another on the screen
    kTopicChar,   // '/', '+' or '#': a level of its own or a wildcard
    kOuterSpace,  // space at either end: "a" and "a " look alike
};

NameFault CheckIncubatorName(std::string_view name);
inline bool ValidIncubatorName(std::string_view name) {
    return CheckIncubatorName(name) == NameFault::kNone;
}

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool ValidUtf8(std::string_view text);

}  // namespace ovistat::publish
