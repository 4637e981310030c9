// The readings of a live-readings message, once for the whole program: the table of what each
// reading is (its JSON name, unit, scale, chart series, axis, colour, title and each program's
// number for it), and the one struct a completed message travels in, from the engine to the
// history, the alarm rules, publishing and the views. Plain constants and values; any thread.
//
// Readings are numbered as the main program receives them: 1 T1, 2 T2, 3 T3, 4 T4, 5 average
// of T3 and T4, 6 average of T1 and T2 (these six in hundredths of a degree, the integer exactly
// as received), 7 humidity %, 8 to 11 the running-time numbers. The compact program receives
// readings 1 to 7 in its own order (kTable's compact_number) and has no 8 to 11.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ovistat::readings {

inline constexpr int kCount = 11;
inline constexpr int kCompactCount = 7;
// Readings 1 to this are drawn as the chart's series and judged by the alarm rules.
inline constexpr int kClimateCount = 7;
inline constexpr int kFirstRunningTime = 8;

enum class Axis { kNone, kTemperature, kHumidity };

struct Reading {
    int number;             // as the main program receives it
    std::string_view id;    // the JSON name, also the alarm quantity's
    std::string_view unit;  // UTF-8; empty for the running-time numbers
    int scale;              // the received integer is the value times this
    int series;             // the chart's series 1 to 7 (Series1 ...); 0: not drawn
    Axis axis;
    std::uint32_t colour;    // 0xRRGGBB, its series' colour wherever it is drawn
    std::string_view title;  // the series' title (UTF-8) as the live chart's legend shows it
    int compact_number;      // the compact program's own number for it; 0: main program only
};

// Series3 to Series6 are titled with the Cyrillic Т, and Series3 has a blank after its opening
// parenthesis, as they always were.
inline constexpr std::array<Reading, kCount> kTable = {{
    {1, "t1", "°C", 100, 1, Axis::kTemperature, 0xFF0000, "T1", 1},
    {2, "t2", "°C", 100, 2, Axis::kTemperature, 0x008000, "T2", 2},
    {3, "t3", "°C", 100, 4, Axis::kTemperature, 0x0000FF, "Т3", 4},
    {4, "t4", "°C", 100, 5, Axis::kTemperature, 0xFF80C0, "Т4", 5},
    {5, "avg_t3_t4", "°C", 100, 6, Axis::kTemperature, 0x808080, "середнє (Т3 Т4)", 3},
    {6, "avg_t1_t2", "°C", 100, 3, Axis::kTemperature, 0x00FF00, "середнє ( Т1 Т2)", 6},
    {7, "humidity", "%", 1, 7, Axis::kHumidity, 0x000000, "Вологість %", 7},
    {8, "running_time", "", 1, 0, Axis::kNone, 0, "", 0},
    {9, "running_time", "", 1, 0, Axis::kNone, 0, "", 0},
    {10, "running_time", "", 1, 0, Axis::kNone, 0, "", 0},
    {11, "running_time", "", 1, 0, Axis::kNone, 0, "", 0},
}};

// Reading `number` (1 to 11).
constexpr const Reading& Of(int number) {
    return kTable[static_cast<std::size_t>(number - 1)];
}
// The reading drawn as series `series` (1 to 7).
constexpr const Reading& OfSeries(int series) {
    for (const Reading& reading : kTable) {
        if (reading.series == series) return reading;
    }
    return kTable[0];
}
// The main program's number of the compact program's reading `compact_number` (1 to 7).
constexpr int FromCompact(int compact_number) {
    for (const Reading& reading : kTable) {
        if (reading.compact_number == compact_number) return reading.number;
    }
    return 0;
}

// One completed live-readings message. A reading whose field failed conversion is not fresh:
// its raw value is the one before, which the window goes on showing, but nothing records,
// publishes or judges it as received.
struct Readings {
    std::array<std::int32_t, kCount + 1> raw{};  // [1..11]; [0] unused
    int readings = kCount;                       // 11 in the main program, 7 in the compact one
    std::uint16_t stale = 0;                     // bit r: reading r was not received fresh

    bool Has(int reading) const {
        return reading >= 1 && reading <= (readings == kCount ? kCount : kCompactCount);
    }
    bool Fresh(int reading) const { return Has(reading) && ((stale >> reading) & 1u) == 0; }
    void MarkStale(int reading) { stale = static_cast<std::uint16_t>(stale | (1u << reading)); }
    friend bool operator==(const Readings&, const Readings&) = default;
};

}  // namespace ovistat::readings
