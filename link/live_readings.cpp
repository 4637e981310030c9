// The live-readings mode: LiveChunk, the status lines and the clearing of the chart. This is
// the path every streamed byte takes, so the per-byte work is a branch, a buffer append and the
// one AddPoint; everything that allocates or formats happens once per chunk.
#include <bit>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>

#include "link/engine_texts.h"
#include "link/receive_engine.h"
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

void ReceiveEngine::InitStatusLabels() {
    const auto& source = profile_.compact_status_lines ? kCompactLabels : kMainLabels;
    labels_.clear();
    for (std::string_view label : source)
        labels_.push_back(schedule::Utf8ToCp1251(label));
}

void ReceiveEngine::LiveChunk(int count) {
    chunk_ = wiring_.port.Read(count);
    if (chunk_.empty()) return;

    // The check boxes cannot change while this chunk is walked, so once per chunk is the same as
    // once per byte.
    for (int series = 1; series <= kSeriesCount; ++series) {
        wiring_.series.SetActive(series, wiring_.checks.Checked(series));
    }

    try {
        for (char byte : chunk_) {
            if (byte == '\r' || byte == '\n') {
                // Completing a reading puts the counter back to 1, so it never passes 3.
                if (++line_end_counter_ >= 3) CompleteReading();
            } else {
                reading_texts_.Append(reading_index_, byte);
            }
            if (reading_index_ >= 1 && reading_index_ <= kSeriesCount) {
                const auto reading = static_cast<std::size_t>(reading_index_);
                wiring_.series.AddPoint(profile_.series_of_reading[reading], point_counter_,
                                        live_values_[reading]);
            }
            ++point_counter_;
            if (reading_index_ >= profile_.live_close_index && message_open_) {
                message_open_ = false;
                ReportLiveMessage();
            }
        }
    } catch (...) {
        // The lines show the values as far as the walk got, as they would after every byte.
        WriteStatusLines();
        throw;
    }
    WriteStatusLines();
}

void ReceiveEngine::ReportLiveMessage() {
    // The listeners number the readings as the main program receives them; the compact
    // program's averages and single temperatures arrive in another order.
    static constexpr std::array<int, 8> kCompactToMain = {0, 1, 2, 5, 3, 4, 6, 7};
    LiveMessage message;
    message.readings = profile_.live_last_stored;
    for (int reading = 1; reading <= profile_.live_last_stored; ++reading) {
        const double value = live_values_[static_cast<std::size_t>(reading)];
        const double raw = reading <= profile_.live_last_scaled ? value * 100.0 : value;
        const int number = profile_.compact_status_lines
                               ? kCompactToMain[static_cast<std::size_t>(reading)]
                               : reading;
        message.raw[static_cast<std::size_t>(number)] = static_cast<std::int32_t>(std::lround(raw));
    }
    Events().LiveMessageCompleted(message);
}

void ReceiveEngine::CompleteReading() {
    const int reading = reading_index_;
    if (reading >= 1 && reading <= profile_.live_last_stored) {
        const std::string_view text = reading_texts_.Get(reading);
        const auto value =
            reading_texts_.Overlong(reading) ? std::nullopt : schedule::ParseInteger(text);
        if (value) {
            live_values_[static_cast<std::size_t>(reading)] =
                reading <= profile_.live_last_scaled ? *value / 100.0 : *value;
        } else {
            // One bad field costs its own value only: it keeps the value before, and the rest
            // of the message is read as usual instead of piling into this reading's text.
            Report(schedule::ConversionError(text));
        }
    }
    reading_texts_.Reset(reading);
    if (reading_index_ < std::numeric_limits<std::int32_t>::max()) ++reading_index_;
    line_end_counter_ = 1;
}

// Slots 1 to 11 hold live values in the general form, kDiff12Slot and kDiff34Slot the
// differences in the two-decimal form.
constexpr std::size_t kDiff12Slot = 12;
constexpr std::size_t kDiff34Slot = 13;

const std::string& ReceiveEngine::Formatted(std::size_t slot, double value) {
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

void ReceiveEngine::WriteStatusLines() {
    auto value = [&](int reading) -> const std::string& {
        return Formatted(static_cast<std::size_t>(reading), LiveValue(reading));
    };
    auto line = [&](int number, std::initializer_list<std::string_view> parts) {
        line_.clear();
        for (std::string_view part : parts)
            line_ += part;
        wiring_.status.ReplaceLine(number, line_);
    };
    const auto& l = labels_;

    if (profile_.compact_status_lines) {
        line(0, {l[kT1], value(1), l[kT3], value(4), l[kHumidity], value(7)});
        line(1, {l[kT2], value(2), l[kT4], value(5)});
        line(2, {l[kAverage12], value(6), l[kAverage34], value(3)});
        return;
    }
    const std::string& d12 = Formatted(kDiff12Slot, std::abs(LiveValue(1) - LiveValue(2)));
    const std::string& d34 = Formatted(kDiff34Slot, std::abs(LiveValue(4) - LiveValue(3)));
    line(0, {l[kAverage12], value(6), l[kT1], value(1), l[kT2], value(2)});
    line(1, {l[kAverage34], value(5), l[kT3], value(3), l[kT4], value(4)});
    line(2, {l[kHumidity], value(7), l[kDiff12], d12, l[kDiff34], d34});
    line(3, {l[kRunTime], value(11), l[kRunTimeSeparator], value(10), l[kRunTimeSeparator],
             value(9), l[kRunTimeSeparator], value(8)});
}

void ReceiveEngine::ClearChart() {
    for (int series = 1; series <= kSeriesCount; ++series)
        wiring_.series.RemoveAllPoints(series);
    point_counter_ = 0;
    for (int reading = 1; reading <= 8; ++reading) {
        live_values_[static_cast<std::size_t>(reading)] = 0.0;
    }
}

}  // namespace ovistat::link
