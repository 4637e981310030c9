// Reads the controller's messages back the way a careful program would, strictly, so the tests
// can say exactly where a reply leaves its format. Test-only; used on the test's thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ovistat::sim::testing {

struct ScheduleReply {
    std::vector<std::string> values;  // 256 on success: the preamble group, then days 1 to 31
    std::size_t length = 0;           // bytes the reply took
    std::string error;                // what broke the format; empty on success
};

// "R", CR, LF, then 256 values of digits, each followed by exactly `line_end`.
inline ScheduleReply ReadScheduleReply(std::string_view bytes, std::string_view line_end) {
    ScheduleReply reply;
    const auto fail = [&reply](std::string why) {
        reply.error = std::move(why);
        return reply;
    };
    if (!bytes.starts_with("R\r\n")) return fail("no R, CR, LF at the start");
    std::size_t at = 3;
    for (int index = 0; index < 256; ++index) {
        const std::size_t begin = at;
        while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9')
            ++at;
        if (at == begin) return fail("value " + std::to_string(index) + " has no digits");
        if (bytes.substr(at, line_end.size()) != line_end) {
            return fail("value " + std::to_string(index) + " is not followed by its line end");
        }
        reply.values.emplace_back(bytes.substr(begin, at - begin));
        at += line_end.size();
        // Exactly one line end: a further CR or LF would count as an empty value.
        if (at < bytes.size() && (bytes[at] == '\r' || bytes[at] == '\n') && index < 255) {
            return fail("value " + std::to_string(index) + " has more than one line end");
        }
    }
    reply.length = at;
    return reply;
}

struct LiveMessages {
    std::vector<std::vector<long long>> messages;
    std::string error;
};

// Back-to-back live-readings messages: "G", CR, LF, then `fields` fields of digits and CR LF,
// the last field followed by `last_end`. The bytes must end with a complete message.
inline LiveMessages ReadLiveMessages(std::string_view bytes, int fields,
                                     std::string_view last_end = "\r\n") {
    LiveMessages out;
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.substr(at, 3) != "G\r\n") {
            out.error = "message " + std::to_string(out.messages.size()) + " does not open with G";
            return out;
        }
        at += 3;
        std::vector<long long> values;
        for (int field = 0; field < fields; ++field) {
            long long value = 0;
            const std::size_t begin = at;
            while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') {
                value = value * 10 + (bytes[at++] - '0');
            }
            const std::string_view end = field + 1 == fields ? last_end : "\r\n";
            if (at == begin || bytes.substr(at, end.size()) != end) {
                out.error = "field " + std::to_string(field + 1) + " of message " +
                            std::to_string(out.messages.size()) + " is not digits and its end";
                return out;
            }
            at += end.size();
            values.push_back(value);
        }
        out.messages.push_back(std::move(values));
    }
    return out;
}

}  // namespace ovistat::sim::testing
