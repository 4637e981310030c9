// Checks on what a live stream from the simulator leaves in the live values and the series: the
// simulator keeps its incubator near 37.5 degrees and 55 percent, so a value far off (or a
// temperature where the humidity belongs) is a misread stream. Test-only, on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "tests/support/engine_stand_ins.h"

namespace ovistat::e2e {

inline void ExpectTemperature(double value) {
    EXPECT_GE(value, 35.0);
    EXPECT_LE(value, 40.0);
}

inline void ExpectHumidity(double value) {
    EXPECT_GE(value, 40.0);
    EXPECT_LE(value, 70.0);
}

// The points one reading's field adds: consecutive X values.
using Run = std::vector<link::testing::Point>;

inline std::vector<Run> Runs(const std::vector<link::testing::Point>& points) {
    std::vector<Run> runs;
    for (const link::testing::Point& point : points) {
        if (runs.empty() || point.x != runs.back().back().x + 1) runs.emplace_back();
        runs.back().push_back(point);
    }
    return runs;
}

// Every series got one run per message, at least `messages` of them. A run plots the value the
// message before completed, so the first run is 0 and every later one a single value that fits
// its series: humidity on series 7, a temperature on the others.
inline void ExpectSeriesFollowTheStream(const link::testing::RecordingSeries& series,
                                        std::size_t messages) {
    for (int number = 1; number <= 7; ++number) {
        SCOPED_TRACE("series " + std::to_string(number));
        const std::vector<Run> runs = Runs(series.points[static_cast<std::size_t>(number)]);
        ASSERT_GE(runs.size(), messages);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const double y = runs[i].front().y;
            for (const link::testing::Point& point : runs[i])
                ASSERT_EQ(point.y, y) << "run " << i << " at x " << point.x;
            if (i == 0) {
                EXPECT_EQ(y, 0.0);
            } else if (number == 7) {
                ExpectHumidity(y);
            } else {
                ExpectTemperature(y);
            }
        }
    }
}

}  // namespace ovistat::e2e
