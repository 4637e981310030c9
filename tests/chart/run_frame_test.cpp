// A run's points kept between frames against the same points worked out afresh, while the run
// grows: in view, out of it on either side, and growing into the view from before it.
#include "chart/run_frame.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace ovistat::chart {
namespace {

std::vector<Point> Fresh(const SeriesStore& run, std::int64_t x_lo, std::int64_t x_hi,
                         int columns) {
    std::vector<Point> out;
    if (const auto p = run.LastBefore(x_lo)) out.push_back(*p);
    if (x_lo <= x_hi) run.Reduce(x_lo, x_hi, columns, out);
    if (const auto p = run.FirstAfter(x_hi)) out.push_back(*p);
    return out;
}

struct Grid {
    std::int64_t x_lo;
    std::int64_t x_hi;
    int columns;
};

TEST(RunFrameTest, KeptPointsAreWhatAFreshFrameGives) {
    const std::vector<Grid> grids = {
        {0, 19999, 687},     // the whole run and room to grow
        {3000, 3999, 100},   // passed by early: new points only after it
        {15000, 16000, 45},  // reached late: the run grows into it from before
        {0, 99, 300},        // more columns than X
        {-500, -1, 10},      // before the run
    };
    SeriesStore run;
    std::vector<RunFrame> frames(grids.size());
    std::mt19937_64 random(3);
    std::int64_t x = 0;
    double y = 37.5;
    for (int step = 0; step < 400; ++step) {
        // A message's worth: a few runs of points, now and then a gap.
        for (int r = 0; r < 3; ++r) {
            y += static_cast<double>(static_cast<int>(random() % 11) - 5) / 100.0;
            const int length = 1 + static_cast<int>(random() % 6);
            for (int i = 0; i < length; ++i)
                run.Add(x++, y);
        }
        x += static_cast<std::int64_t>(random() % 30);
        if (step % 7 != 0) continue;
        for (std::size_t g = 0; g < grids.size(); ++g) {
            const Grid& grid = grids[g];
            ASSERT_EQ(frames[g].PointsFor(run, grid.x_lo, grid.x_hi, grid.columns),
                      Fresh(run, grid.x_lo, grid.x_hi, grid.columns))
                << "grid " << g << " after step " << step;
        }
    }
    // The same frame asked for another grid, and back.
    RunFrame roaming;
    for (int round = 0; round < 2; ++round) {
        for (const Grid& grid : grids)
            ASSERT_EQ(roaming.PointsFor(run, grid.x_lo, grid.x_hi, grid.columns),
                      Fresh(run, grid.x_lo, grid.x_hi, grid.columns));
    }
    // Dropped before a new run is drawn with it.
    SeriesStore other;
    other.Add(5, 1.0);
    other.Add(6, 2.0);
    frames[0].Drop();
    EXPECT_EQ(frames[0].PointsFor(other, 0, 19999, 687), Fresh(other, 0, 19999, 687));
}

}  // namespace
}  // namespace ovistat::chart
