// The climate inside the simulated incubator: four temperature sensors and a humidity sensor that
// wander around the day's set points, and the live-readings messages that report them. Used on
// the simulator's one thread; owned by the ControllerModel.
#pragma once

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sim/stored_schedule.h"

namespace ovistat::sim {

// One sample. Temperatures in hundredths of a degree, humidity in percent.
struct Climate {
    int t1 = 0, t2 = 0, t3 = 0, t4 = 0;
    int humidity = 0;
};

class ClimateDrift {
public:
    explicit ClimateDrift(std::uint64_t seed);

    // The next sample: each sensor takes a small random step, pulled back towards the set point
    // so a long run stays plausible. The lower sensors (T3, T4) sit a little below the upper ones.
    Climate Step(int set_temperature, int set_humidity);

private:
    int StepTowards(int value, int target, int spread);

    std::mt19937_64 random_;
    bool started_ = false;
    Climate now_;
};

// The set points for the day the incubator has reached; days without a usable setting (the zero
// days after the hatch, a garbled upload) fall back to 37.50 degrees and 55 percent.
int SetTemperature(const StoredSchedule& schedule, int day);
int SetHumidity(const StoredSchedule& schedule, int day);

// Averages as the controller sends them: hundredths, rounded half up.
inline int Average(int a, int b) {
    return (a + b + 1) / 2;
}

// A live-readings message of either dialogue: "G", CR LF, then each field as digits and CR LF.
// The main controller sends T1 to T4, the averages of T3/T4 and T1/T2, humidity, the running
// time as seconds, minutes, hours and days, and a status field; the compact one sends T1, T2, the
// average of T3/T4, T3, T4, the average of T1/T2 and humidity. With `short_end` the last field
// ends with CR alone, which is all the program needs to close the message.
// The fields of a live-readings message in wire order: twelve in the main dialogue, seven in the
// compact one.
std::vector<long long> LiveFields(Dialogue dialogue, const Climate& climate,
                                  std::chrono::seconds running);
std::string LiveMessage(Dialogue dialogue, const Climate& climate, std::chrono::seconds running,
                        bool short_end = false);

}  // namespace ovistat::sim
