/*
 * Simulates sensor readings and formats them as live-readings messages. Step moves the stored
 * sample at random around the set points that SetTemperature and SetHumidity read from the
 * schedule. LiveFields then puts a sample in the field order of the chosen dialogue, and
 * LiveMessage writes those fields as text. The sample and the random generator carry over between
 * calls, so the readings depend on the seed and on the sequence of calls.
 */
#include "sim/climate_drift.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace ovistat::sim {
namespace {

constexpr int kFallbackTemperature = 3750;
constexpr int kFallbackHumidity = 55;
constexpr int kLowerSensorOffset = 15;

void AppendField(std::string& out, long long value) {
    std::array<char, 24> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), result.ptr);
    out += "\r\n";
}

// Group 0 never supplies a set point, and days past the last group keep reading the last one.
int ClampDay(int day) {
    return std::clamp(day, 1, kGroupCount - 1);
}

}  // namespace

ClimateDrift::ClimateDrift(std::uint64_t seed) : random_(seed) {}

// With a target of 3750 the value wanders evenly between 3740 and 3760. Beyond that the extra 1
// tilts the step back: from 3765 a draw of +2 gives 3767, then 3766.
int ClimateDrift::StepTowards(int value, int target, int spread) {
    std::uniform_int_distribution<int> step(-2, 2);
    int next = value + step(random_);
    if (next > target + 10) --next;
    if (next < target - 10) ++next;
    return std::clamp(next, target - spread, target + spread);
}

Climate ClimateDrift::Step(int set_temperature, int set_humidity) {
    const int lower = set_temperature - kLowerSensorOffset;
    if (!started_) {
        now_ = {set_temperature, set_temperature, lower, lower, set_humidity};
        started_ = true;
    }
    now_.t1 = StepTowards(now_.t1, set_temperature, 40);
    now_.t2 = StepTowards(now_.t2, set_temperature, 40);
    now_.t3 = StepTowards(now_.t3, lower, 40);
    now_.t4 = StepTowards(now_.t4, lower, 40);
    // Humidity moves slowly and in whole percent: one step in four.
    if (std::uniform_int_distribution<int>(0, 3)(random_) == 0) {
        const int step = std::uniform_int_distribution<int>(0, 1)(random_) == 0 ? -1 : 1;
        now_.humidity = std::clamp(now_.humidity + step, set_humidity - 5, set_humidity + 5);
    }
    // Needed even when no step was drawn, because the set point may have changed: going from 55 to
    // 70 lifts a reading of 55 to 65 at once.
    now_.humidity = std::clamp(now_.humidity, set_humidity - 5, set_humidity + 5);
    return now_;
}

int SetTemperature(const StoredSchedule& schedule, int day) {
    const Group& group = schedule[ClampDay(day)];
    // Whole degrees and hundredths are stored apart: 37 and 50 give 3750.
    const int value = group[0] * 100 + group[1];
    return value >= 3000 && value <= 4000 ? value : kFallbackTemperature;
}

int SetHumidity(const StoredSchedule& schedule, int day) {
    const int value = schedule[ClampDay(day)][2];
    return value >= 30 && value <= 90 ? value : kFallbackHumidity;
}

std::vector<long long> LiveFields(Dialogue dialogue, const Climate& c,
                                  std::chrono::seconds running) {
    // 90061 seconds go out as 1 second, 1 minute, 1 hour and 1 day.
    const long long total = running.count();
    if (dialogue == Dialogue::kMain) {
        return {c.t1,
                c.t2,
                c.t3,
                c.t4,
                Average(c.t3, c.t4),
                Average(c.t1, c.t2),
                c.humidity,
                total % 60,
                total / 60 % 60,
                total / 3600 % 24,
                total / 86400,
                0};  // status: no alarm
    }
    return {c.t1, c.t2, Average(c.t3, c.t4), c.t3, c.t4, Average(c.t1, c.t2), c.humidity};
}

std::string LiveMessage(Dialogue dialogue, const Climate& c, std::chrono::seconds running,
                        bool short_end) {
    std::string out = "G\r\n";
    for (long long value : LiveFields(dialogue, c, running))
        AppendField(out, value);
    if (short_end) out.pop_back();
    return out;
}

}  // namespace ovistat::sim
