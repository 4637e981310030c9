// When the live chart is drawn again, against a target that counts frames: nothing visible
// changed, no frame; the newest column or the view changed, a frame with the points a whole
// new reduction gives; and the view that follows the data, its grid and its value ranges.
#include "chart/frame_planner.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ovistat::chart {
namespace {

struct CountingTarget : FrameTarget {
    int frames = 0;
    View view;
    FramePoints points;
    void Draw(const View& v, const FramePoints& p) override {
        ++frames;
        view = v;
        points = p;
    }
};

// What a frame of `view` should hold, built from nothing.
FramePoints WholeFrame(const ChartStore& store, const View& view, int shown_up_to = 7) {
    FramePlanner fresh(store);
    fresh.SetAxis(7, 1);
    for (int s = shown_up_to + 1; s <= 7; ++s)
        fresh.SetShown(s, false);
    CountingTarget target;
    fresh.Redraw(view, target);
    return target.points;
}

struct Rig {
    ChartStore store;
    FramePlanner planner{store};
    CountingTarget target;
    std::int64_t x = 0;
    double temperature = 37.0;

    Rig() { planner.SetAxis(7, 1); }
    void Add(int series, std::int64_t at, double y) {
        store.Series(series).Add(at, y);
        planner.Added(at);
    }
    // One message's worth: six points of T1, four of humidity.
    void Message(double t1, double humidity) {
        for (int i = 0; i < 6; ++i)
            Add(1, x++, t1);
        for (int i = 0; i < 4; ++i)
            Add(7, x++, humidity);
        x += 47;
    }
    View Following() const { return planner.FollowingView(600, 250); }
};

TEST(FramePlannerTest, DrawsWhenThePictureChangesOrTheViewMoves) {
    Rig rig;
    for (int m = 0; m < 2000; ++m)
        rig.Message(37.0 + (m % 50) * 0.02, 55);
    const View view = rig.Following();
    ASSERT_TRUE(rig.planner.Update(view, rig.target));
    ASSERT_EQ(rig.target.frames, 1);

    struct Step {
        const char* what;
        std::function<View(Rig&)> act;  // returns the view to update with
        bool draws;
    };
    const Step steps[] = {
        {"nothing new", [&](Rig&) { return view; }, false},
        {"the newest column's values again: the same picture",
         [&](Rig& r) {
             r.Message(37.0 + (1999 % 50) * 0.02, 55);
             return view;
         },
         false},
        {"the same view asked again", [&](Rig&) { return view; }, false},
        {"a new lowest value in the newest column",
         [&](Rig& r) {
             r.Message(30.0, 55);
             return view;
         },
         true},
        {"humidity jumps on its own axis",
         [&](Rig& r) {
             r.Message(30.0, 90);
             return view;
         },
         true},
        {"another X range",
         [&](Rig&) {
             View v = view;
             v.x_hi -= 1000;
             return v;
         },
         true},
        {"back to the whole view", [&](Rig&) { return view; }, true},
        {"another width",
         [&](Rig&) {
             View v = view;
             v.columns = 599;
             return v;
         },
         true},
        {"another value range",
         [&](Rig&) {
             View v = view;
             v.y[0].hi += 1;
             return v;
         },
         true},
        {"back again", [&](Rig&) { return view; }, true},
        {"a series hidden",
         [&](Rig& r) {
             r.planner.SetShown(2, false);
             return view;
         },
         true},
        {"hidden again: no change",
         [&](Rig& r) {
             r.planner.SetShown(2, false);
             return view;
         },
         false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = rig.target.frames;
        const View v = step.act(rig);
        EXPECT_EQ(rig.planner.Update(v, rig.target), step.draws);
        EXPECT_EQ(rig.target.frames - before, step.draws ? 1 : 0);
        if (step.draws) {
            // Column by column or whole, a frame holds what a whole new reduction gives.
            const FramePoints whole = WholeFrame(rig.store, v, 1);
            EXPECT_EQ(rig.target.points[0], whole[0]);
            EXPECT_TRUE(rig.target.points[1].empty());
            EXPECT_EQ(rig.target.view, v);
        }
    }
}

TEST(FramePlannerTest, PointsOutsideAZoomedViewCountOnlyWhereTheLineEntersIt) {
    Rig rig;
    for (std::int64_t x = 0; x < 1000; ++x)
        rig.Add(1, x, static_cast<double>(x % 7));
    View zoom = rig.Following();
    zoom.x_lo = 100;
    zoom.x_hi = 400;
    ASSERT_TRUE(rig.planner.Update(zoom, rig.target));
    // Appended far to the right: the first point after the view stays the same.
    rig.Add(1, 1000, 3.0);
    EXPECT_FALSE(rig.planner.Update(zoom, rig.target));
    // After STOP and START, points at low X: one now lies just before the view... not past
    // point 99 of the earlier epoch, which stays the last before it.
    rig.Add(1, 50, 6.0);
    EXPECT_FALSE(rig.planner.Update(zoom, rig.target));
    // One inside the view shows.
    rig.Add(1, 150, 6.5);
    EXPECT_TRUE(rig.planner.Update(zoom, rig.target));
    EXPECT_EQ(rig.target.points[0], WholeFrame(rig.store, zoom)[0]);
    // Removing points cannot be followed column by column.
    rig.store.Series(1).Clear();
    rig.planner.Invalidate();
    EXPECT_TRUE(rig.planner.Update(zoom, rig.target));
    EXPECT_TRUE(rig.target.points[0].empty());
}

TEST(FramePlannerTest, TheLastPointShowsOnceAnotherFollowsIt) {
    // A column's last point is only the start of the line to the next one: at the end of the
    // series it is not drawn apart from the column's extremes, so a new last value inside
    // them needs no frame, until a point in the next column draws the line from it.
    Rig rig;
    View view;
    view.x_lo = 0;
    view.x_hi = 99;
    view.columns = 10;
    view.rows = 100;
    view.y[0] = {0, 100};
    for (std::int64_t x = 0; x < 5; ++x)
        rig.Add(1, x, x % 2 == 0 ? 10.0 : 50.0);
    ASSERT_TRUE(rig.planner.Update(view, rig.target));
    rig.Add(1, 5, 30.0);  // column 0, between its extremes
    EXPECT_FALSE(rig.planner.Update(view, rig.target));
    rig.Add(1, 12, 30.0);  // column 1: the line from the last point of column 0 shows
    EXPECT_TRUE(rig.planner.Update(view, rig.target));
    EXPECT_EQ(rig.target.points[0], WholeFrame(rig.store, view)[0]);
}

TEST(FramePlannerTest, TheFollowingViewKeepsItsGridWhileTheDataGrowsIntoIt) {
    Rig rig;
    rig.Message(37.0, 55);
    const View first = rig.Following();
    EXPECT_EQ(first.x_lo, 0);
    EXPECT_GE(first.x_hi, rig.x - 1);
    std::vector<View> views{first};
    for (int m = 0; m < 20000; ++m) {
        rig.Message(37.0 + (m % 10) * 0.01, 55);
        const View v = rig.Following();
        if (!(v == views.back())) views.push_back(v);
        // Every point is in view, and once the data is wider than the plot it fills most of it.
        const std::int64_t last = rig.x - 48;
        ASSERT_GE(v.x_hi, last);
        if (v.x_hi + 1 > v.columns) {
            ASSERT_GE(static_cast<double>(last + 1) * FramePlanner::kGridGrowth + v.columns,
                      static_cast<double>(v.x_hi + 1));
        }
    }
    // 20000 messages (over a million X, about 1900 X a column at the end) re-laid the grid
    // some 30 times, each a quarter wider, and the value range a few times at the start.
    EXPECT_LT(views.size(), 45u);

    // Each axis is scaled to its own shown series and keeps its range while they stay in it.
    const View v = rig.Following();
    EXPECT_LE(v.y[0].lo, 37.0);
    EXPECT_GE(v.y[0].hi, 37.09);
    EXPECT_LT(v.y[0].hi - v.y[0].lo, 1.0);
    EXPECT_LE(v.y[1].lo, 55.0);
    EXPECT_GE(v.y[1].hi, 55.0);
    ASSERT_TRUE(rig.planner.Update(v, rig.target));
    rig.Message(37.05, 55);
    EXPECT_EQ(rig.Following().y, v.y);
    rig.Message(39.0, 55);
    EXPECT_GE(rig.Following().y[0].hi, 39.0);
    // Without humidity shown its axis has nothing to fit.
    rig.planner.SetShown(7, false);
    EXPECT_EQ(rig.Following().y[1], ValueRange{});
}

}  // namespace
}  // namespace ovistat::chart
