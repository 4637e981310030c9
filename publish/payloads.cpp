/*
 * Turns status, live readings, alarms and schedules into JSON text for MQTT, and turns a received
 * topic and payload back into an IncubatorMessage. Outgoing data passes from a payload builder
 * through the number and time helpers into Dump. Incoming data passes the topic check, then the
 * size and nesting limits, then the parser, and ends in the one Read function its topic selects.
 * Most keys are spelled out on both sides, so a key renamed in a builder must be renamed in its
 * reader. Nothing is kept between calls.
 */
#include "publish/payloads.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <nlohmann/json.hpp>

#include "publish/incubator_name.h"

namespace ovistat::publish {

namespace {

using nlohmann::json;
// Built payloads keep their keys in the order written, which reads better than sorted.
using ordered = nlohmann::ordered_json;

// Indexed by the value of Topic when writing, and searched when reading, where the position found
// is cast back to Topic. The order must therefore match the enum: "alarm" stands at 2 because
// Topic::kAlarm is 2.
constexpr std::array<std::string_view, 4> kTopicNames = {"status", "live", "alarm", "schedule"};
constexpr std::array<std::string_view, 3> kChangeNames = {"raised", "acknowledged", "cleared"};
constexpr std::array<std::string_view, 2> kSourceNames = {"read", "verified"};

std::string Dump(const ordered& value) {
    // With the library's default error handler, a malformed UTF-8 byte in a text would make dump
    // throw.
    return value.dump(-1, ' ', false, ordered::error_handler_t::replace);
}

// Pads with zeros on the left and never cuts: 7 at width 2 gives "07", 120 at width 3 stays "120".
// The 12-byte buffer holds the longest 32-bit int, "-2147483648", which has 11 characters.
void AppendPadded(std::string& out, int value, int width) {
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(static_cast<std::size_t>(std::max<long>(0, width - (end - digits))), '0');
    out.append(digits, end);
}

// A whole number goes out without a fraction ("55", not "55.0").
ordered Number(double value) {
    // The bound keeps the cast within std::int64_t; below 1e15 a double also holds every whole
    // number exactly. NaN and infinity fail it and stay doubles, which the library writes as null.
    if (std::abs(value) < 1e15 && value == std::floor(value))
        return static_cast<std::int64_t>(value);
    return value;
}

ordered OptionalNumber(const std::optional<double>& value) {
    return value ? Number(*value) : ordered(nullptr);
}

ordered AlarmJson(const AlarmNotice& alarm) {
    return {{"kind", alarm.kind},
            {"quantity", alarm.quantity},
            {"text", alarm.text},
            {"value", OptionalNumber(alarm.value)},
            {"bound", OptionalNumber(alarm.bound)},
            {"set_point", OptionalNumber(alarm.set_point)},
            {"day", alarm.day},
            {"since", IsoTime(alarm.since)},
            {"acknowledged", alarm.acknowledged}};
}

// Nesting depth of a JSON text, counted outside strings; stops counting once past `limit`. The
// parser itself has no depth bound, and a deep value would cost deep recursion to free.
bool NestsDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            // An escaped character can't end the string: in "a\"[" the quote after the backslash
            // is skipped, so the bracket still counts as text. Testing this flag first also lets a
            // double backslash cancel itself.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

std::optional<double> NumberAt(const json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    const double value = it->get<double>();
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// A string member, cut to `kMaxTextBytes` at a character boundary; empty when absent.
std::string TextAt(const json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    std::string text = it->get<std::string>();
    if (text.size() > kMaxTextBytes) {
        std::size_t cut = kMaxTextBytes;
        // text[cut] is the first byte to be dropped; while it is a UTF-8 continuation byte
        // (10xxxxxx), cutting there would split a character. With a two-byte character at 511 and
        // 512, cut steps from 512 to 511 and the whole character goes.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    return text;
}

template <std::size_t N>
std::optional<std::size_t> IndexOf(const std::array<std::string_view, N>& names,
                                   std::string_view name) {
    for (std::size_t k = 0; k < N; ++k)
        if (names[k] == name) return k;
    return std::nullopt;
}

std::optional<AlarmNotice> ReadAlarm(const json& value) {
    if (!value.is_object()) return std::nullopt;
    AlarmNotice alarm;
    alarm.kind = TextAt(value, "kind");
    alarm.quantity = TextAt(value, "quantity");
    alarm.text = TextAt(value, "text");
    alarm.value = NumberAt(value, "value");
    alarm.bound = NumberAt(value, "bound");
    alarm.set_point = NumberAt(value, "set_point");
    const auto day = NumberAt(value, "day");
    // The range is tested before the cast because converting a double outside int's range is
    // undefined. The fraction is cut, so 12.7 gives day 12, while 1001 gives 0.
    alarm.day = day && *day >= 0 && *day <= 1000 ? static_cast<int>(*day) : 0;
    alarm.since = ParseIsoTime(TextAt(value, "since")).value_or(WallClock::time_point{});
    const auto ack = value.find("acknowledged");
    alarm.acknowledged = ack != value.end() && ack->is_boolean() && ack->get<bool>();
    return alarm;
}

std::optional<WallClock::time_point> TimeAt(const json& object) {
    return ParseIsoTime(TextAt(object, "time"));
}

// The state decides whether the message counts at all; the rest is optional. A null port, which
// StatusPayload sends when none is open, is no string and reads as empty text.
bool ReadStatus(const json& body, IncubatorMessage& message) {
    const std::string state = TextAt(body, "state");
    if (state != "online" && state != "offline") return false;
    message.online = state == "online";
    message.port = TextAt(body, "port");
    const auto streaming = body.find("streaming");
    message.streaming = message.online && streaming != body.end() && streaming->is_boolean() &&
                        streaming->get<bool>();
    return true;
}

bool ReadLive(const json& body, IncubatorMessage& message) {
    LiveSample& live = message.live;
    live.time = TimeAt(body);
    const auto values = body.find("values");
    if (values == body.end() || !values->is_object()) return false;
    auto keep = [&live](std::size_t reading, std::optional<double> value) {
        // An implausible number is flagged and then removed, which tells it from an absent one:
        // humidity 130 leaves values[7] empty with out_of_range[7] true, while a null leaves
        // values[7] empty and the flag false.
        if (value && !Plausible(static_cast<int>(reading), *value)) {
            live.out_of_range[reading] = true;
            value.reset();
        }
        live.values[reading] = value;
    };
    for (std::size_t reading = 1; reading <= readings::kClimateCount; ++reading) {
        const auto it = values->find(readings::Of(static_cast<int>(reading)).id);
        if (it != values->end() && it->is_object()) keep(reading, NumberAt(*it, "value"));
    }
    const auto run = values->find(kRunningTimeName);
    if (run != values->end() && run->is_object()) {
        const auto numbers = run->find("value");
        // The array runs from reading 11 down to 8, the order LivePayload writes, so [3,12,30,7]
        // fills values[11] with 3, [10] with 12, [9] with 30 and [8] with 7. With another length
        // the positions could not be matched to readings, so the whole array is ignored.
        if (numbers != run->end() && numbers->is_array() && numbers->size() == 4) {
            for (std::size_t k = 0; k < 4; ++k) {
                const json& number = (*numbers)[k];
                if (number.is_number() && std::isfinite(number.get<double>()))
                    keep(11 - k, number.get<double>());
            }
        }
    }
    const auto readings = NumberAt(body, "readings");
    // 11 marks the full message; any other or missing count is taken as the compact one with 7.
    // The count is not compared with the values found.
    live.readings = readings && *readings == 11 ? 11 : 7;
    return true;
}

// An unknown change name or an unreadable alarm leaves that optional empty without failing the
// message. Only the active list is required, and its entries that are no objects are skipped.
bool ReadAlarmMessage(const json& body, IncubatorMessage& message) {
    const auto event = body.find("change");
    if (event != body.end() && event->is_string()) {
        if (const auto change = IndexOf(kChangeNames, event->get<std::string>()))
            message.change = static_cast<AlarmChange>(*change);
    }
    if (const auto alarm = body.find("alarm"); alarm != body.end())
        message.alarm = ReadAlarm(*alarm);
    const auto active = body.find("active");
    if (active == body.end() || !active->is_array()) return false;
    for (const json& entry : *active) {
        if (message.active.size() == kMaxAlarms) break;
        if (auto alarm = ReadAlarm(entry)) message.active.push_back(std::move(*alarm));
    }
    return true;
}

bool ReadSchedule(const json& body, IncubatorMessage& message) {
    ScheduleSnapshot& schedule = message.schedule;
    // A missing or invalid time becomes the epoch here, as the snapshot's time is not optional.
    // Any source other than "verified" counts as the weaker claim, a plain read.
    schedule.time = TimeAt(body).value_or(WallClock::time_point{});
    schedule.source =
        TextAt(body, "source") == "verified" ? ScheduleSource::kVerified : ScheduleSource::kRead;
    const auto days = body.find("days");
    if (days == body.end() || !days->is_array()) return false;
    for (const json& entry : *days) {
        if (schedule.days.size() == kMaxDays) break;
        if (!entry.is_object()) continue;
        const auto day = NumberAt(entry, "day");
        // A row without a usable day is dropped alone and the rest still load. Rows keep the
        // sender's order, and two with the same day both stay.
        if (!day || *day < 0 || *day > 1000) continue;
        ScheduleDay row;
        row.day = static_cast<int>(*day);
        for (std::size_t k = 0; k < kScheduleFieldNames.size(); ++k)
            row.fields[k] = NumberAt(entry, kScheduleFieldNames[k]);
        schedule.days.push_back(row);
    }
    return true;
}

}  // namespace

std::string TopicFor(std::string_view name, Topic topic) {
    std::string text = "ovistat/";
    text += name;
    text += '/';
    text += kTopicNames[static_cast<std::size_t>(topic)];
    return text;
}

std::string IsoTime(WallClock::time_point time) {
    using namespace std::chrono;
    // Rounding down, not toward zero, keeps times before 1970 right: one millisecond before the
    // epoch falls on 1969-12-31 with 23:59:59.999 left over. Truncation would give day 0 and a
    // negative time of day.
    const auto ms = floor<milliseconds>(time);
    const auto day = floor<days>(ms);
    const year_month_day date(day);
    const hh_mm_ss clock(ms - day);
    std::string out;
    out.reserve(24);
    AppendPadded(out, static_cast<int>(date.year()), 4);
    out += '-';
    AppendPadded(out, static_cast<int>(static_cast<unsigned>(date.month())), 2);
    out += '-';
    AppendPadded(out, static_cast<int>(static_cast<unsigned>(date.day())), 2);
    out += 'T';
    AppendPadded(out, static_cast<int>(clock.hours().count()), 2);
    out += ':';
    AppendPadded(out, static_cast<int>(clock.minutes().count()), 2);
    out += ':';
    AppendPadded(out, static_cast<int>(clock.seconds().count()), 2);
    out += '.';
    AppendPadded(out, static_cast<int>(clock.subseconds().count()), 3);
    out += 'Z';
    return out;
}

std::optional<WallClock::time_point> ParseIsoTime(std::string_view text) {
    // Exactly YYYY-MM-DDTHH:MM:SS.mmmZ, as IsoTime writes it.
    if (text.size() != 24) return std::nullopt;
    constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd.dddZ";
    // The shape is checked in full before a number is read, so the from_chars calls below meet
    // digits only and their results need no check. A d stands for a digit; the other characters
    // must match exactly.
    for (std::size_t k = 0; k < kShape.size(); ++k) {
        const bool digit = text[k] >= '0' && text[k] <= '9';
        if (kShape[k] == 'd' ? !digit : text[k] != kShape[k]) return std::nullopt;
    }
    auto number = [&](std::size_t at, std::size_t length) {
        int value = 0;
        std::from_chars(text.data() + at, text.data() + at + length, value);
        return value;
    };
    using namespace std::chrono;
    const year_month_day date{year(number(0, 4)), month(static_cast<unsigned>(number(5, 2))),
                              day(static_cast<unsigned>(number(8, 2)))};
    const int h = number(11, 2), m = number(14, 2), s = number(17, 2);
    // date.ok() refuses days the calendar lacks, such as 2026-02-30. Second 60 is refused too,
    // since system_clock does not count leap seconds.
    if (!date.ok() || h > 23 || m > 59 || s > 59) return std::nullopt;
    // The clock counts nanoseconds in 64 bits: about 1678 to 2262. A date outside that (a day
    // of margin at each end) would overflow it, so it is no time at all.
    constexpr auto kFirstDay = ceil<days>(WallClock::time_point::min()) + days(1);
    constexpr auto kLastDay = floor<days>(WallClock::time_point::max()) - days(1);
    const sys_days at(date);
    if (at.time_since_epoch() < kFirstDay.time_since_epoch() ||
        at.time_since_epoch() > kLastDay.time_since_epoch())
        return std::nullopt;
    return WallClock::time_point(sys_days(date) + hours(h) + minutes(m) + seconds(s) +
                                 milliseconds(number(20, 3)));
}

// With `online` false the port and the streaming flag are ignored and the state is the sole key.
// Online, a missing port is written as null and forces streaming to false.
std::string StatusPayload(bool online, std::optional<std::string_view> port, bool streaming) {
    ordered body = {{"state", online ? "online" : "offline"}};
    if (online) {
        body["port"] = port ? ordered(std::string(*port)) : ordered(nullptr);
        body["streaming"] = port.has_value() && streaming;
    }
    return Dump(body);
}

// Bounds are inclusive, and NaN fails every comparison, so it is implausible. The last line serves
// every index outside 1 to 7, so callers must pass a real reading number.
bool Plausible(int reading, double value) {
    if (reading >= 1 && reading <= 6)
        return value >= kLowestTemperature && value <= kHighestTemperature;
    if (reading == 7) return value >= 0 && value <= 100;
    return value >= 0 && value <= kHighestRunningNumber;
}

std::string LivePayload(const LiveReadings& live) {
    ordered values = ordered::object();
    for (int reading = 1; reading <= readings::kClimateCount; ++reading) {
        const readings::Reading& what = readings::Of(reading);
        const std::int32_t raw = live.raw[static_cast<std::size_t>(reading)];
        ordered value = nullptr;
        // A stale reading keeps its entry and unit with a null value. Otherwise raw is divided by
        // the scale as a double: with a scale of 100, raw 2537 gives 25.37 and raw 2500 gives 25,
        // which Number writes without a fraction.
        if (live.Fresh(reading))
            value = what.scale == 1 ? ordered(raw) : Number(raw / double(what.scale));
        values[std::string(what.id)] = {{"value", std::move(value)}, {"unit", what.unit}};
    }
    if (live.readings == readings::kCount) {
        // In the order the status line shows them.
        ordered numbers = ordered::array();
        for (int reading = readings::kCount; reading >= readings::kFirstRunningTime; --reading) {
            numbers.push_back(live.Fresh(reading)
                                  ? ordered(live.raw[static_cast<std::size_t>(reading)])
                                  : ordered(nullptr));
        }
        values[std::string(kRunningTimeName)] = {{"value", std::move(numbers)}};
    }
    return Dump({{"time", IsoTime(live.time)},
                 {"readings",
                  live.readings == readings::kCount ? readings::kCount : readings::kCompactCount},
                 {"values", std::move(values)}});
}

std::string AlarmPayload(const AlarmEvent& event, const std::vector<AlarmNotice>& active) {
    ordered list = ordered::array();
    for (const AlarmNotice& alarm : active)
        list.push_back(AlarmJson(alarm));
    return Dump({{"time", IsoTime(event.time)},
                 {"change", kChangeNames[static_cast<std::size_t>(event.change)]},
                 {"alarm", AlarmJson(event.alarm)},
                 {"active", std::move(list)}});
}

std::string SchedulePayload(const ScheduleSnapshot& schedule) {
    ordered days = ordered::array();
    for (const ScheduleDay& day : schedule.days) {
        ordered row = {{"day", day.day}};
        for (std::size_t k = 0; k < kScheduleFieldNames.size(); ++k)
            row[std::string(kScheduleFieldNames[k])] = OptionalNumber(day.fields[k]);
        days.push_back(std::move(row));
    }
    return Dump({{"time", IsoTime(schedule.time)},
                 {"source", kSourceNames[static_cast<std::size_t>(schedule.source)]},
                 {"days", std::move(days)}});
}

NameFault NameFaultOfTopic(std::string_view topic) {
    constexpr std::string_view kRoot = "ovistat/";
    if (!topic.starts_with(kRoot)) return NameFault::kNone;
    topic.remove_prefix(kRoot.size());
    // The last slash ends the name, so a name with a slash of its own is examined whole:
    // "ovistat/a/b/live" gives "a/b". ParseIncubatorMessage splits at the first slash and refuses
    // that topic, because "b/live" is no kind.
    const std::size_t slash = topic.rfind('/');
    if (slash == std::string_view::npos || !IndexOf(kTopicNames, topic.substr(slash + 1)))
        return NameFault::kNone;
    return CheckIncubatorName(topic.substr(0, slash));
}

std::optional<IncubatorMessage> ParseIncubatorMessage(std::string_view topic,
                                                      std::string_view payload) {
    constexpr std::string_view kRoot = "ovistat/";
    if (!topic.starts_with(kRoot)) return std::nullopt;
    topic.remove_prefix(kRoot.size());
    const std::size_t slash = topic.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash > kMaxNameBytes) return std::nullopt;
    const std::string_view name = topic.substr(0, slash);
    const auto kind = IndexOf(kTopicNames, topic.substr(slash + 1));
    if (!kind || !ValidIncubatorName(name)) return std::nullopt;

    if (payload.size() > kMaxPayloadBytes || NestsDeeperThan(payload, kMaxJsonDepth))
        return std::nullopt;
    try {
        const json body = json::parse(payload, nullptr, false);
        if (body.is_discarded() || !body.is_object()) return std::nullopt;
        // Only the fields of the topic's own kind are filled and the others keep their defaults,
        // so a caller has to look at message.topic first. A reader that fails may leave the
        // message half filled, and it is then dropped.
        IncubatorMessage message;
        message.name = std::string(name);
        message.topic = static_cast<Topic>(*kind);
        bool ok = false;
        switch (message.topic) {
            case Topic::kStatus:
                ok = ReadStatus(body, message);
                break;
            case Topic::kLive:
                ok = ReadLive(body, message);
                break;
            case Topic::kAlarm:
                ok = ReadAlarmMessage(body, message);
                break;
            case Topic::kSchedule:
                ok = ReadSchedule(body, message);
                break;
        }
        if (!ok) return std::nullopt;
        return message;
    } catch (const std::exception&) {
        // Bad input from the network costs that message, never the program.
        return std::nullopt;
    }
}

}  // namespace ovistat::publish
