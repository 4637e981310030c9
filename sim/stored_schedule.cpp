#include "sim/stored_schedule.h"

namespace ovistat::sim {
namespace {

struct Stage {
    int first_day, last_day;
    int temperature;  // hundredths of a degree
    int humidity;
    int turn_degrees;
    int turn_period_hours;
    int ventilation_minutes;
    int ventilation_temperature;  // hundredths of a degree
};

// Warm and dry at the start, cooler as the embryos make their own heat, turning stops three days
// before the hatch, humidity goes up for it and the growing chicks need more air every stage.
constexpr Stage kStages[] = {
    {1, 3, 3770, 55, 90, 1, 0, 3800},    {4, 7, 3760, 55, 90, 1, 2, 3800},
    {8, 11, 3750, 55, 90, 2, 5, 3790},   {12, 14, 3740, 53, 90, 2, 10, 3780},
    {15, 17, 3730, 53, 90, 2, 15, 3770}, {18, 18, 3730, 60, 0, 0, 15, 3770},
    {19, 21, 3720, 70, 0, 0, 20, 3760},
};

}  // namespace

StoredSchedule DefaultSchedule(Dialogue dialogue) {
    const int turn_step = dialogue == Dialogue::kMain ? 45 : 90;
    StoredSchedule schedule{};
    schedule[0].fill(1);
    for (const Stage& stage : kStages) {
        for (int day = stage.first_day; day <= stage.last_day; ++day) {
            schedule[day] = {stage.temperature / 100,
                             stage.temperature % 100,
                             stage.humidity,
                             stage.turn_degrees / turn_step,
                             stage.turn_period_hours,
                             stage.ventilation_minutes,
                             stage.ventilation_temperature / 100,
                             stage.ventilation_temperature % 100};
        }
    }
    return schedule;
}

std::optional<int> DecodeCode(std::string_view code) {
    if (code == "oo") return 0;
    if (code.size() != 2) return std::nullopt;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!digit(code[0]) || !digit(code[1])) return std::nullopt;
    return (code[0] - '0') * 10 + (code[1] - '0');
}

}  // namespace ovistat::sim
