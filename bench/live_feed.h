// The chart points a live stream makes, generated without the engine: per message the seven
// readings' runs at the X the engine would give them, the values moving as an incubator's do.
// Shared by the benchmark programs; single-threaded, owned by the program that feeds.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>

#include "chart/series_store.h"

namespace ovistat::bench {

// One live-readings message of the main protocol: CR LF, readings 1 to 6 as four digits and
// CR LF each, humidity as two digits, then the time fields. A reading's points are the two line
// ends in front of its digits and the digits themselves.
struct MessageShape {
    static constexpr std::array<int, 7> kSeriesOfReading = {1, 2, 4, 5, 6, 3, 7};
    static constexpr std::array<int, 7> kPoints = {6, 6, 6, 6, 6, 6, 4};
    static constexpr int kPointBytes = 40;
    static constexpr int kTailBytes = 17;  // "7\r\n30\r\n12\r\n3\r\n0\r\n" after humidity
    static constexpr int kXPerMessage = kPointBytes + kTailBytes;
    static constexpr int kWireBytes = kXPerMessage + 1;  // and the letter "G"
};

class LiveFeed {
public:
    // change_every: a value moves once in this many messages (1: every message).
    LiveFeed(std::uint64_t seed, int change_every) : random_(seed), change_every_(change_every) {
        for (int r = 0; r < 6; ++r)
            hundredths_[static_cast<std::size_t>(r)] = 3700 + r * 10;
        hundredths_[6] = 5500;  // humidity, a whole number kept as hundredths
    }

    // Adds one message's points to the seven series of a ChartStore, or through any
    // add(series, x, y), such as the chart widget's AddPoint.
    void AddMessage(chart::ChartStore& store) {
        AddMessage(
            [&store](int series, std::int64_t x, double y) { store.Series(series).Add(x, y); });
    }
    template <class Add>
    void AddMessage(Add&& add) {
        std::int64_t x = x_;
        for (int r = 0; r < 7; ++r) {
            const auto i = static_cast<std::size_t>(r);
            const double y = r < 6 ? static_cast<double>(hundredths_[i]) / 100.0
                                   : static_cast<double>(hundredths_[i] / 100);
            const int series = MessageShape::kSeriesOfReading[i];
            for (int p = 0; p < MessageShape::kPoints[i]; ++p)
                add(series, x++, y);
        }
        x_ += MessageShape::kXPerMessage;
        ++messages_;
        Step();
    }
    void Restart() { x_ = 0; }
    std::uint64_t Messages() const { return messages_; }

private:
    // Temperatures wander by 0.01 to 0.05 degrees, humidity by 1 %, inside a plausible band.
    void Step() {
        for (int r = 0; r < 7; ++r) {
            if (change_every_ > 1 && random_() % static_cast<unsigned>(change_every_) != 0)
                continue;
            const std::int64_t step = r < 6 ? 1 + static_cast<std::int64_t>(random_() % 5) : 100;
            const std::int64_t low = 3000;
            const std::int64_t high = r < 6 ? 4000 : 9000;
            std::int64_t& value = hundredths_[static_cast<std::size_t>(r)];
            value += (random_() & 1) != 0 ? step : -step;
            if (value < low) value = 2 * low - value;
            if (value > high) value = 2 * high - value;
        }
    }

    std::mt19937_64 random_;
    int change_every_;
    std::array<std::int64_t, 7> hundredths_{};
    std::int64_t x_ = 0;
    std::uint64_t messages_ = 0;
};

// The bytes of live-readings messages as the controller sends them: the letter "G", CR LF,
// then the twelve fields, each ended by CR LF; readings 1 to 6 in hundredths, every value
// moving every message.
class LiveWire {
public:
    explicit LiveWire(std::uint64_t seed) : random_(seed) {}

    std::string Message() {
        std::string out = "G\r\n";
        for (int r = 0; r < 6; ++r) {
            std::int64_t& t = temperatures_[static_cast<std::size_t>(r)];
            t += (random_() & 1) != 0 ? 1 + static_cast<std::int64_t>(random_() % 5)
                                      : -1 - static_cast<std::int64_t>(random_() % 5);
            t = std::clamp<std::int64_t>(t, 3000, 4000);
            Field(out, t);
        }
        humidity_ += (random_() & 1) != 0 ? 1 : -1;
        humidity_ = std::clamp<std::int64_t>(humidity_, 30, 90);
        Field(out, humidity_);
        ++seconds_;
        Field(out, seconds_ % 60);
        Field(out, seconds_ / 60 % 60);
        Field(out, seconds_ / 3600 % 24);
        Field(out, seconds_ / 86400);
        Field(out, 0);
        return out;
    }

private:
    static void Field(std::string& out, std::int64_t value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out.append(digits, end);
        out += "\r\n";
    }
    std::mt19937_64 random_;
    std::array<std::int64_t, 6> temperatures_{3750, 3740, 3745, 3710, 3720, 3715};
    std::int64_t humidity_ = 55;
    std::int64_t seconds_ = 0;
};

}  // namespace ovistat::bench
