/*
 * Turns alarm values and enums into text in two separate vocabularies: fixed ASCII ids for
 * machines, picked by enum position, and Ukrainian sentences for the operator. A transition's text
 * is a lead word plus either the full alarm description or, once the alarm has cleared, the reason
 * it ended. Descriptions are built from formatted values joined with single blanks. In the other
 * direction, typed numbers are parsed into the same integer hundredths that the temperatures use.
 * Nothing is kept between calls.
 */
#include "watch/watch_texts.h"

#include <algorithm>

#include "schedule/number_form.h"

namespace ovistat::watch {
namespace {

// Indexed by the enum's numeric value, as are the two tables below, so the entries must stay in
// the order of the enumerators. Reordering either side alone compiles but gives alarms the wrong
// id.
constexpr std::array<std::string_view, kQuantityCount> kQuantityIds = {
    "t1", "t2", "t3", "t4", "avg_t1_t2", "avg_t3_t4", "humidity"};
constexpr std::array<std::string_view, 6> kKindIds = {
    "below_low", "above_high", "below_set_point", "above_set_point", "no_data", "device_lost"};
constexpr std::array<std::string_view, 3> kChangeIds = {"raised", "acknowledged", "cleared"};

std::string_view QuantityName(Quantity quantity) {
    return texts::kQuantityNames[static_cast<std::size_t>(quantity)];
}

// An empty part adds no blank, so a missing piece leaves no double space. The views may point into
// temporaries of the calling expression, because the text is copied before that expression ends.
std::string Join(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (std::string_view part : parts) {
        if (!text.empty() && !part.empty()) text += ' ';
        text += part;
    }
    return text;
}

std::string_view RelationText(AlarmKind kind) {
    switch (kind) {
        case AlarmKind::kBelowLow:
            return texts::kBelowLow;
        case AlarmKind::kAboveHigh:
            return texts::kAboveHigh;
        case AlarmKind::kBelowSetPoint:
            return texts::kBelowSetPoint;
        case AlarmKind::kAboveSetPoint:
            return texts::kAboveSetPoint;
        default:
            return {};
    }
}

// The cause is checked before the kind: a "no data" alarm ended by STOP must not claim that data
// is arriving again. The kind decides only for a resolved alarm.
std::string_view ClearedText(const AlarmTransition& transition) {
    if (transition.cause == ClearCause::kRuleRemoved) return texts::kRuleRemoved;
    if (transition.cause == ClearCause::kStopped) return texts::kDataNotExpected;
    switch (transition.alarm.key.kind) {
        case AlarmKind::kNoData:
            return texts::kDataBack;
        case AlarmKind::kDeviceLost:
            return texts::kDeviceBack;
        default:
            return texts::kBackInRange;
    }
}

}  // namespace

std::string_view QuantityId(Quantity quantity) {
    return kQuantityIds[static_cast<std::size_t>(quantity)];
}

std::string_view KindId(AlarmKind kind) {
    return kKindIds[static_cast<std::size_t>(kind)];
}

std::string_view ChangeId(AlarmChange change) {
    return kChangeIds[static_cast<std::size_t>(change)];
}

// Works in integers, so no rounding occurs. Blanks are trimmed at the ends only; one inside, or
// after the minus, rejects the text.
std::optional<std::int32_t> ParseHundredths(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, last - first + 1);
    const bool negative = text.front() == '-';
    if (negative) text.remove_prefix(1);
    std::int64_t whole = 0;
    std::int64_t fraction = 0;
    int whole_digits = 0;
    // Also tells "37" from "37,": both give 3700, but after the separator a second one is refused.
    int fraction_digits = -1;  // -1: no separator yet
    for (char c : text) {
        if (c == ',' || c == '.') {
            if (fraction_digits >= 0) return std::nullopt;
            fraction_digits = 0;
        } else if (c >= '0' && c <= '9') {
            if (fraction_digits < 0) {
                // Leading zeros count towards the seven digits. The cap keeps the running value
                // small however long the text is.
                if (++whole_digits > 7) return std::nullopt;
                whole = whole * 10 + (c - '0');
            } else {
                if (++fraction_digits > 2) return std::nullopt;
                fraction = fraction * 10 + (c - '0');
            }
        } else {
            return std::nullopt;
        }
    }
    // One digit on either side is enough: ",5" gives 50, while "-" or "," alone is no number. With
    // whole below 100000 the result is at most 9999999, which fits 32 bits.
    if (whole_digits + std::max(fraction_digits, 0) == 0 || whole >= 100'000) return std::nullopt;
    // A single decimal means tenths: "37,5" has fraction 5, which becomes 50, giving 3750, whereas
    // "37,05" stays 3705.
    if (fraction_digits == 1) fraction *= 10;
    const std::int64_t hundredths = whole * 100 + fraction;
    // The sign is applied last, since a whole part of zero could not carry it: "-0,5" gives -50.
    return static_cast<std::int32_t>(negative ? -hundredths : hundredths);
}

std::string FormatValue(Quantity quantity, std::int32_t value, char separator) {
    if (!IsTemperature(quantity)) return Join({std::to_string(value), texts::kPercent});
    return schedule::FormatGeneral(value / 100.0, separator);
}

std::string AlarmDescription(const Alarm& alarm, char separator) {
    const AlarmKind kind = alarm.key.kind;
    if (kind == AlarmKind::kNoData) return std::string(texts::kNoData);
    if (kind == AlarmKind::kDeviceLost) return std::string(texts::kDeviceLost);
    const Quantity quantity = alarm.key.quantity;
    const auto value = [&](std::int32_t v) { return FormatValue(quantity, v, separator); };
    const std::string head = Join({QuantityName(quantity), value(alarm.value) + ":"});
    if (kind == AlarmKind::kBelowSetPoint || kind == AlarmKind::kAboveSetPoint) {
        // Measured from the set point, the number the operator knows from the table; the band
        // only decides when it is too far.
        const std::int32_t set_point = alarm.set_point.value_or(0);
        // With set point 3750 and band 50 the bound is 3700; a value of 3690 is 10 beyond the
        // bound, but the distance told here is 60.
        const std::int32_t distance =
            alarm.value > set_point ? alarm.value - set_point : set_point - alarm.value;
        const std::string day = "(" + Join({texts::kDay, std::to_string(alarm.day)}) + ")";
        return Join({head, RelationText(kind), value(set_point), day, texts::kBy, value(distance)});
    }
    return Join({head, RelationText(kind), value(alarm.bound), texts::kBy, value(alarm.Excess())});
}

std::string TransitionText(const AlarmTransition& transition, char separator) {
    switch (transition.change) {
        case AlarmChange::kRaised:
            return std::string(texts::kRaised) + ": " +
                   AlarmDescription(transition.alarm, separator);
        case AlarmChange::kAcknowledged:
            return std::string(texts::kAcknowledged) + ": " +
                   AlarmDescription(transition.alarm, separator);
        case AlarmChange::kCleared:
            break;
    }
    const Alarm& alarm = transition.alarm;
    // The quantity is named for limit kinds only; for the others the key still holds a default
    // that would print as T1. The value is left out because a cleared alarm carries its last
    // out-of-range one.
    const std::string what = IsLimitKind(alarm.key.kind)
                                 ? std::string(QuantityName(alarm.key.quantity)) + " "
                                 : std::string();
    return std::string(texts::kCleared) + ": " + what + std::string(ClearedText(transition));
}

}  // namespace ovistat::watch
