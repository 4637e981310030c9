#include "link/live_readings.h"

#include <bit>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>

#include "link/engine_texts.h"
#include "schedule/cp1251.h"
#include "schedule/integer_text.h"
#include "schedule/number_form.h"

namespace ovistat::link {

namespace {

// The order of labels_; each names a text of engine_texts.h.
enum Label : std::size_t {
    kAverage12,
    kT1,
    kT2,
    kAverage34,
    kT3,
    kT4,
    kHumidity,
    kDiff12,
    kDiff34,
    kRunTime,
    kRunTimeSeparator,
    kLabelCount,
};

constexpr std::string_view kMainLabels[kLabelCount] = {
    texts::kMainAverage12,
    texts::kMainT1,
    texts::kMainT2,
    texts::kMainAverage34,
    texts::kMainT3,
    texts::kMainT4,
    texts::kMainHumidity,
    texts::kMainDiff12,
    texts::kMainDiff34,
    texts::kMainRunTime,
    texts::kMainRunTimeSeparator,
};

// The compact lines show no differences and no running time.
constexpr std::string_view kCompactLabels[kLabelCount] = {
    texts::kCompactAverage12,
    texts::kCompactT1,
    texts::kCompactT2,
    texts::kCompactAverage34,
    texts::kCompactT3,
    texts::kCompactT4,
    texts::kCompactHumidity,
    {},
    {},
    {},
    {},
};

constexpr int kSeriesCount = 7;

}  // namespace

LiveReadings::LiveReadings(const ProtocolProfile& profile, EngineWiring& wiring,
                           EngineEvents& events)
    : profile_(profile), wiring_(wiring), events_(events) {
    const auto& source = profile_.compact_status_lines ? kCompactLabels : kMainLabels;
    for (std::string_view label : source)
        labels_.push_back(schedule::Utf8ToCp1251(label));
    for (std::string& line : lines_)
        line.reserve(128);
    points_.reserve(2048);
}

void LiveReadings::LiveChunk(const std::string& chunk, MessageState& message) {
    if (chunk.empty()) return;

    points_.clear();
    try {
        for (char byte : chunk) {
            if (byte == '\r' || byte == '\n') {
                // Completing a reading puts the counter back to 1, so it never passes 3.
                if (++message.line_end >= 3) CompleteReading(message);
            } else {
                texts_.Append(message.reading_index, byte);
            }
            if (message.reading_index >= 1 && message.reading_index <= kSeriesCount) {
                const auto reading = static_cast<std::size_t>(message.reading_index);
                points_.push_back(
                    {profile_.series_of_reading[reading], point_counter_, values_[reading]});
            }
            ++point_counter_;
            if (message.reading_index >= profile_.live_close_index && message.open) {
                message.open = false;
                ReportMessage();
            }
        }
    } catch (...) {
        // The chart and the lines show the walk as far as it got, as they would after every
        // byte.
        TellChunk();
        throw;
    }
    TellChunk();
}

void LiveReadings::TellChunk() {
    events_.LivePointsRead(points_);
    WriteStatusLines();
}

void LiveReadings::ReportMessage() {
    // The listeners number the readings as the main program receives them; the compact
    // program's averages and single temperatures arrive in another order.
    LiveMessage message;
    message.readings = profile_.live_last_stored;
    for (int reading = 1; reading <= profile_.live_last_stored; ++reading) {
        const double value = Value(reading);
        const double raw = reading <= profile_.live_last_scaled ? value * 100.0 : value;
        const int number = profile_.compact_status_lines ? readings::FromCompact(reading) : reading;
        message.raw[static_cast<std::size_t>(number)] = static_cast<std::int32_t>(std::lround(raw));
        if ((stale_ >> reading) & 1u) message.MarkStale(number);
    }
    events_.LiveMessageCompleted(message);
}

void LiveReadings::CompleteReading(MessageState& message) {
    const int reading = message.reading_index;
    // Every message begins with reading 1: what an earlier one left marked is no more.
    if (reading == 1) stale_ = 0;
    if (reading >= 1 && reading <= profile_.live_last_stored) {
        const std::string_view text = texts_.Get(reading);
        const auto value = texts_.Overlong(reading) ? std::nullopt : schedule::ParseInteger(text);
        if (value) {
            values_[static_cast<std::size_t>(reading)] =
                reading <= profile_.live_last_scaled ? *value / 100.0 : *value;
        } else {
            // One bad field costs its own value only: it keeps the value before, and the rest
            // of the message is read as usual instead of piling into this reading's text. The
            // window goes on showing the value before; the listeners hear it was not received.
            stale_ = static_cast<std::uint16_t>(stale_ | (1u << reading));
            wiring_.errors.ReportReceiveError(schedule::ConversionError(text).what());
        }
    }
    texts_.Reset(reading);
    if (message.reading_index < std::numeric_limits<std::int32_t>::max()) ++message.reading_index;
    message.line_end = 1;
}

// Slots 1 to 11 hold live values in the general form, kDiff12Slot and kDiff34Slot the
// differences in the two-decimal form.
constexpr std::size_t kDiff12Slot = 12;
constexpr std::size_t kDiff34Slot = 13;

const std::string& LiveReadings::Formatted(std::size_t slot, double value) {
    FormattedNumber& number = formatted_[slot];
    const auto bits = std::bit_cast<std::uint64_t>(value);
    if (bits != number.bits) {
        number.bits = bits;
        number.text = slot >= kDiff12Slot
                          ? schedule::FormatTwoDecimals(value, wiring_.decimal_separator)
                          : schedule::FormatGeneral(value, wiring_.decimal_separator);
    }
    return number.text;
}

void LiveReadings::WriteStatusLines() {
    auto value = [&](int reading) -> const std::string& {
        return Formatted(static_cast<std::size_t>(reading), Value(reading));
    };
    std::size_t count = 0;
    auto line = [&](int number, std::initializer_list<std::string_view> parts) {
        std::string& text = lines_[count];
        text.clear();
        for (std::string_view part : parts)
            text += part;
        told_lines_[count++] = {number, text};
    };
    const auto& l = labels_;

    if (profile_.compact_status_lines) {
        line(0, {l[kT1], value(1), l[kT3], value(4), l[kHumidity], value(7)});
        line(1, {l[kT2], value(2), l[kT4], value(5)});
        line(2, {l[kAverage12], value(6), l[kAverage34], value(3)});
        events_.StatusLinesWritten(std::span(told_lines_).first(count));
        return;
    }
    const std::string& d12 = Formatted(kDiff12Slot, std::abs(Value(1) - Value(2)));
    const std::string& d34 = Formatted(kDiff34Slot, std::abs(Value(4) - Value(3)));
    line(0, {l[kAverage12], value(6), l[kT1], value(1), l[kT2], value(2)});
    line(1, {l[kAverage34], value(5), l[kT3], value(3), l[kT4], value(4)});
    line(2, {l[kHumidity], value(7), l[kDiff12], d12, l[kDiff34], d34});
    line(3, {l[kRunTime], value(11), l[kRunTimeSeparator], value(10), l[kRunTimeSeparator],
             value(9), l[kRunTimeSeparator], value(8)});
    events_.StatusLinesWritten(std::span(told_lines_).first(count));
}

void LiveReadings::ClearChart() {
    events_.ChartCleared();
    point_counter_ = 0;
    for (int reading = 1; reading <= 8; ++reading) {
        values_[static_cast<std::size_t>(reading)] = 0.0;
    }
}

}  // namespace ovistat::link
