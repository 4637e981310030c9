// The series store against a plain sorted vector with the same insertion rule: order across
// restarts, the per-column reduction, the edge points of a view, bounds and exact values.
#include "chart/series_store.h"

#include "chart/run_level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace ovistat::chart {
namespace {

__extension__ using Wide = __int128;

// A point goes after the last point whose X is not greater: so the series' order is the
// arrival order sorted stably by X, which is how this plain vector gets it.
class Reference {
public:
    void Add(std::int64_t x, double y) {
        if (std::isnan(y)) return;
        arrivals_.push_back({x, y});
        sorted_ = false;
    }
    void Clear() {
        arrivals_.clear();
        sorted_ = false;
    }
    std::size_t Size() const { return arrivals_.size(); }
    const std::vector<Point>& All() const { return Points(); }

    std::vector<Point> Reduce(std::int64_t x_lo, std::int64_t x_hi, int columns) const {
        const std::vector<Point>& points = Points();
        std::vector<Point> out;
        if (columns <= 0 || x_lo > x_hi) return out;
        const Wide span = Wide{x_hi} - x_lo + 1;
        for (int c = 0; c < columns; ++c) {
            const Wide lo = Wide{x_lo} + Wide{c} * span / columns;
            const Wide hi = Wide{x_lo} + Wide{c + 1} * span / columns - 1;
            if (lo > hi) continue;
            const auto begin = static_cast<std::size_t>(
                std::lower_bound(points.begin(), points.end(), static_cast<std::int64_t>(lo),
                                 [](const Point& p, std::int64_t v) { return p.x < v; }) -
                points.begin());
            std::size_t end = begin;
            while (end < points.size() && points[end].x <= hi)
                ++end;
            if (begin == end) continue;
            std::size_t low = begin, high = begin;
            for (std::size_t i = begin; i < end; ++i) {
                if (points[i].y < points[low].y) low = i;
                if (points[i].y > points[high].y) high = i;
            }
            std::vector<std::size_t> picks{begin, low, high, end - 1};
            std::sort(picks.begin(), picks.end());
            picks.erase(std::unique(picks.begin(), picks.end()), picks.end());
            for (std::size_t i : picks)
                out.push_back(points[i]);
        }
        return out;
    }
    std::optional<Point> LastBefore(std::int64_t x) const {
        std::optional<Point> found;
        for (const Point& p : Points()) {
            if (p.x < x) found = p;
        }
        return found;
    }
    std::optional<Point> FirstAfter(std::int64_t x) const {
        for (const Point& p : Points()) {
            if (p.x > x) return p;
        }
        return std::nullopt;
    }
    std::optional<Bounds> GetBounds() const {
        const std::vector<Point>& points = Points();
        if (points.empty()) return std::nullopt;
        Bounds b{points.front().x, points.back().x, points[0].y, points[0].y};
        for (const Point& p : points) {
            b.y_min = std::min(b.y_min, p.y);
            b.y_max = std::max(b.y_max, p.y);
        }
        return b;
    }

private:
    const std::vector<Point>& Points() const {
        if (!sorted_) {
            points_ = arrivals_;
            std::stable_sort(points_.begin(), points_.end(),
                             [](const Point& a, const Point& b) { return a.x < b.x; });
            sorted_ = true;
        }
        return points_;
    }
    std::vector<Point> arrivals_;
    mutable std::vector<Point> points_;
    mutable bool sorted_ = true;
};

// Both stores fed alike.
struct Pair {
    SeriesStore store;
    Reference reference;
    void Add(std::int64_t x, double y) {
        store.Add(x, y);
        reference.Add(x, y);
    }
    void Clear() {
        store.Clear();
        reference.Clear();
    }
};

std::string Show(const std::vector<Point>& points) {
    std::string s;
    for (const Point& p : points)
        s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return s;
}

// Bit for bit: -0.0 is not 0.0 here.
bool SameBits(const std::vector<Point>& a, const std::vector<Point>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].x != b[i].x ||
            std::bit_cast<std::uint64_t>(a[i].y) != std::bit_cast<std::uint64_t>(b[i].y))
            return false;
    }
    return true;
}

void ExpectSameReduction(const Pair& pair, std::int64_t x_lo, std::int64_t x_hi, int columns) {
    std::vector<Point> got;
    pair.store.Reduce(x_lo, x_hi, columns, got);
    const std::vector<Point> want = pair.reference.Reduce(x_lo, x_hi, columns);
    ASSERT_TRUE(SameBits(got, want)) << "range " << x_lo << ".." << x_hi << " at " << columns
                                     << " columns\n got  " << Show(got) << "\n want " << Show(want);
}

void ExpectSameEdges(const Pair& pair, std::int64_t x) {
    EXPECT_EQ(pair.store.LastBefore(x), pair.reference.LastBefore(x)) << "before " << x;
    EXPECT_EQ(pair.store.FirstAfter(x), pair.reference.FirstAfter(x)) << "after " << x;
}

// Every point in [x_lo, x_hi], in the series' order, bit for bit.
void ExpectSamePoints(const Pair& pair, std::int64_t x_lo, std::int64_t x_hi) {
    std::vector<Point> got, want;
    pair.store.ForEachPoint(x_lo, x_hi, [&](const Point& p) { got.push_back(p); });
    for (const Point& p : pair.reference.All()) {
        if (p.x >= x_lo && p.x <= x_hi) want.push_back(p);
    }
    EXPECT_TRUE(SameBits(got, want)) << "points in " << x_lo << ".." << x_hi;
}

void ExpectSameBounds(const Pair& pair) {
    const auto got = pair.store.GetBounds();
    const auto want = pair.reference.GetBounds();
    ASSERT_EQ(got.has_value(), want.has_value());
    if (!got) return;
    EXPECT_EQ(got->x_min, want->x_min);
    EXPECT_EQ(got->x_max, want->x_max);
    EXPECT_EQ(got->y_min, want->y_min);
    EXPECT_EQ(got->y_max, want->y_max);
}

// One reading's points as the engine adds them: consecutive X, one value.
void AddRun(Pair& pair, std::int64_t& x, int length, double y) {
    for (int i = 0; i < length; ++i)
        pair.Add(x++, y);
}

TEST(SeriesStoreTest, EmptySeriesHasNothingToShow) {
    SeriesStore store;
    std::vector<Point> out;
    store.Reduce(0, 100, 10, out);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(store.GetBounds());
    EXPECT_FALSE(store.LastBefore(5));
    EXPECT_FALSE(store.FirstAfter(5));
    EXPECT_EQ(store.PointCount(), 0u);
    EXPECT_EQ(store.LevelCount(), 0u);
}

TEST(SeriesStoreTest, NanIsNotStored) {
    Pair pair;
    pair.Add(0, 1.0);
    pair.Add(1, std::numeric_limits<double>::quiet_NaN());
    pair.Add(2, 1.0);
    EXPECT_EQ(pair.store.PointCount(), 2u);
    ExpectSameReduction(pair, 0, 2, 3);
}

// Small fixtures, each with the ranges that show its case.
struct Scenario {
    const char* name;
    std::vector<std::vector<Point>> epochs;            // fed one after the other
    std::vector<std::array<std::int64_t, 3>> queries;  // x_lo, x_hi, columns
};

const std::vector<Scenario>& Scenarios() {
    static const std::vector<Scenario> scenarios = {
        {"ties across a restart go after the old points",
         {{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}, {{0, 2}, {1, 2}, {2, 2}}},
         {{0, 5, 6}, {0, 5, 1}, {0, 5, 2}, {1, 1, 1}}},
        {"the same X twice in a row is a restart of its own",
         {{{3, 5}, {3, 4}, {3, 6}, {3, 4}}},
         {{3, 3, 1}, {0, 10, 1}, {0, 10, 50}}},
        {"a restart below the old data and one above it",
         {{{100, 1}, {101, 2}, {102, 3}}, {{0, 9}, {1, 9}}, {{50, 7}, {200, 8}}},
         {{0, 300, 1}, {0, 300, 3}, {0, 300, 301}, {90, 110, 2}}},
        {"a column spanning run boundaries takes first, lowest, highest and last",
         {{{0, 5}, {1, 5}, {2, 3}, {3, 3}, {4, 9}, {5, 9}, {6, 4}, {7, 4}, {8, 3}, {9, 9}}},
         {{0, 9, 1}, {0, 9, 2}, {1, 8, 1}, {2, 7, 3}}},
        {"equal lowest values: the first of them is shown",
         {{{0, 2}, {1, 1}, {2, 3}, {3, 1}, {4, 3}, {5, 2}}, {{1, 1}, {2, 3}}},
         {{0, 5, 1}, {2, 5, 1}}},
        {"a range partly or wholly outside the data",
         {{{10, 1}, {11, 2}, {12, 3}, {20, 4}, {21, 5}}},
         {{-100, 15, 4}, {15, 1000, 7}, {-5, 5, 3}, {22, 40, 3}, {13, 19, 5}, {0, 30, 100}}},
        {"more columns than X values leaves columns empty",
         {{{0, 1}, {1, 2}, {2, 3}}, {{1, 7}}},
         {{0, 2, 10}, {0, 2, 3}, {-3, 5, 1000}}},
        {"negative and extreme X",
         {{{INT64_MIN, 1}, {INT64_MIN + 1, 1}, {-5, 2}, {INT64_MAX - 1, 3}, {INT64_MAX, 3}},
          {{INT64_MIN, 9}}},
         {{INT64_MIN, INT64_MAX, 1},
          {INT64_MIN, INT64_MAX, 687},
          {INT64_MIN, -1, 3},
          {INT64_MAX - 3, INT64_MAX, 4}}},
    };
    return scenarios;
}

TEST(SeriesStoreTest, SmallFixturesMatchTheReference) {
    for (const Scenario& scenario : Scenarios()) {
        SCOPED_TRACE(scenario.name);
        Pair pair;
        for (const auto& epoch : scenario.epochs) {
            for (const Point& p : epoch)
                pair.Add(p.x, p.y);
        }
        for (const auto& [lo, hi, columns] : scenario.queries) {
            ExpectSameReduction(pair, lo, hi, static_cast<int>(columns));
            ExpectSameEdges(pair, lo);
            ExpectSameEdges(pair, hi);
        }
        ExpectSameBounds(pair);
        EXPECT_EQ(pair.store.PointCount(), pair.reference.Size());
    }
}

TEST(SeriesStoreTest, ValuesComeBackBitForBit) {
    const double values[] = {25.37,
                             0.3,
                             0.1 + 0.2,  // one bit off 0.3: another run, kept as a double
                             0.3,
                             -0.0,
                             0.0,
                             48,
                             -3.5,
                             1e300,
                             -1e300,
                             5e-324,
                             4e13,  // just past the hundredths form
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             21474836.47,
                             -21474836.48};
    Pair pair;
    std::int64_t x = 0;
    // Enough of them for several encoded blocks, not only the open one.
    for (int round = 0; round < 10; ++round) {
        for (double v : values)
            AddRun(pair, x, 1 + round % 3, v);
    }
    ExpectSameReduction(pair, 0, x - 1, static_cast<int>(x));
    ExpectSameReduction(pair, 0, x - 1, 5);
    ExpectSameBounds(pair);
}

TEST(SeriesStoreTest, RunsAreKeptAsRunsNotPoints) {
    // The engine's pattern: six points of one reading, then other series' points in between.
    SeriesStore store;
    std::int64_t x = 0;
    for (int message = 0; message < 5000; ++message) {
        for (int i = 0; i < 6; ++i)
            store.Add(x + i, 20.0 + (message % 7) / 100.0);
        x += 56;
    }
    EXPECT_EQ(store.PointCount(), 30000u);
    EXPECT_EQ(store.RunCount(), 5000u);
    // A value that stays put across consecutive X joins the run however long it gets.
    SeriesStore flat;
    for (int i = 0; i < 100000; ++i)
        flat.Add(i, 37.5);
    EXPECT_EQ(flat.RunCount(), 1u);
}

TEST(SeriesStoreTest, ClearStartsOver) {
    Pair pair;
    std::int64_t x = 0;
    for (int i = 0; i < 500; ++i)
        AddRun(pair, x, 6, i % 3);
    x = 0;
    for (int i = 0; i < 500; ++i)
        AddRun(pair, x, 6, i % 5);
    pair.Clear();
    EXPECT_EQ(pair.store.PointCount(), 0u);
    EXPECT_FALSE(pair.store.GetBounds());
    x = 0;
    AddRun(pair, x, 4, 1.5);
    x = 2;
    AddRun(pair, x, 4, 2.5);
    ExpectSameReduction(pair, 0, 10, 11);
    ExpectSameReduction(pair, 0, 10, 1);
    ExpectSameBounds(pair);
}

TEST(SeriesStoreTest, ManyRestartsAreCompactedToFewLevels) {
    Pair pair;
    std::mt19937_64 random(7);
    for (int epoch = 0; epoch < 40; ++epoch) {
        std::int64_t x = 0;
        const int messages = 20 + static_cast<int>(random() % 200);
        for (int m = 0; m < messages; ++m) {
            AddRun(pair, x, 1 + static_cast<int>(random() % 8),
                   static_cast<double>(random() % 50) / 10.0);
            x += static_cast<std::int64_t>(random() % 60);
        }
        if (epoch % 2 == 0) {
            // Every other epoch, queries while a merge may still be under way.
            ExpectSameReduction(pair, 0, 20000, 97);
        } else {
            pair.store.FinishCompaction();
            EXPECT_LE(pair.store.LevelCount(), SeriesStore::kMaxFrozenLevels + 1);
        }
    }
    const std::int64_t top = pair.reference.GetBounds()->x_max;
    for (int columns : {1, 3, 97, 687, static_cast<int>(top + 1), 5000})
        ExpectSameReduction(pair, 0, top, columns);
    for (std::int64_t x : {std::int64_t{0}, std::int64_t{1}, top / 2, top, top + 1})
        ExpectSameEdges(pair, x);
    ExpectSameBounds(pair);
    EXPECT_EQ(pair.store.PointCount(), pair.reference.Size());
}

// Seeded streams of what the engine and the operator do: readings in runs, STOP and START
// (X back to 0), a restart somewhere lower, clearing, and now and then a stray point.
struct RandomCase {
    std::uint64_t seed;
    int steps;
    int max_run;
    int value_levels;  // few distinct values make ties of lowest and highest common
};

class SeriesStoreRandomTest : public testing::TestWithParam<RandomCase> {};

TEST_P(SeriesStoreRandomTest, MatchesTheReference) {
    const RandomCase param = GetParam();
    std::mt19937_64 random(param.seed);
    Pair pair;
    std::int64_t x = 0;
    const auto pick = [&](std::uint64_t n) { return static_cast<std::int64_t>(random() % n); };
    const auto check = [&] {
        const auto bounds = pair.reference.GetBounds();
        const std::int64_t lo = bounds ? bounds->x_min : 0;
        const std::int64_t hi = bounds ? bounds->x_max : 100;
        const std::int64_t width = hi - lo + 1;
        for (int q = 0; q < 6; ++q) {
            std::int64_t a = lo - width / 4 + pick(static_cast<std::uint64_t>(width * 3 / 2 + 1));
            std::int64_t b = lo - width / 4 + pick(static_cast<std::uint64_t>(width * 3 / 2 + 1));
            if (a > b) std::swap(a, b);
            const int columns =
                q == 0 ? static_cast<int>(b - a + 1) : 1 + static_cast<int>(pick(900));
            ExpectSameReduction(pair, a, b, columns);
            ExpectSameEdges(pair, a);
            ExpectSameEdges(pair, b);
            if (q < 2) ExpectSamePoints(pair, a, b);
        }
        ExpectSameReduction(pair, lo, hi, 687);
        ExpectSameBounds(pair);
        ASSERT_EQ(pair.store.PointCount(), pair.reference.Size());
    };
    for (int step = 0; step < param.steps; ++step) {
        const std::int64_t action = pick(1000);
        if (action < 3) {
            pair.Clear();
            x = 0;
        } else if (action < 15) {
            x = 0;  // STOP and START
        } else if (action < 20) {
            x = std::max<std::int64_t>(0, x - pick(5000));
        } else if (action < 25) {
            pair.Add(pick(20000), static_cast<double>(pick(param.value_levels)));
        } else {
            const double y = static_cast<double>(pick(param.value_levels)) / 100.0;
            AddRun(pair, x, 1 + static_cast<int>(pick(static_cast<std::uint64_t>(param.max_run))),
                   y);
            x += pick(60);
        }
        if (step % 1000 == 999) {
            check();
            if (testing::Test::HasFatalFailure()) return;
        }
    }
    check();
}

INSTANTIATE_TEST_SUITE_P(Streams, SeriesStoreRandomTest,
                         testing::Values(RandomCase{1, 3000, 6, 4000}, RandomCase{2, 3000, 3, 3},
                                         RandomCase{3, 6000, 12, 40}, RandomCase{4, 2000, 1, 2},
                                         RandomCase{5, 4000, 30, 100000}));

TEST(SeriesStoreTest, BigLevelsMergedAcrossRestartsMatchTheReference) {
    // Epochs long enough for several levels of the aggregate tree; enough restarts that
    // compaction merges the longest one too.
    Pair pair;
    std::mt19937_64 random(11);
    double y = 37.5;
    std::int64_t top = 0;
    for (int runs : {120000, 60000, 60000, 30000, 30000, 30000, 30000, 30000}) {
        std::int64_t x = static_cast<std::int64_t>(random() % 1000);
        for (int run = 0; run < runs; ++run) {
            y += static_cast<double>(static_cast<int>(random() % 21) - 10) / 100.0;
            y = std::round(y * 100.0) / 100.0;
            AddRun(pair, x, 2 + static_cast<int>(random() % 5), y);
            x += 40 + static_cast<std::int64_t>(random() % 10);
        }
        top = std::max(top, x);
        pair.store.FinishCompaction();
        EXPECT_LE(pair.store.LevelCount(), SeriesStore::kMaxFrozenLevels + 1);
    }
    for (int columns : {1, 2, 687, 4096})
        ExpectSameReduction(pair, 0, top, columns);
    for (int q = 0; q < 40; ++q) {
        const auto a = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(top));
        const std::int64_t b = a + static_cast<std::int64_t>(random() % 200000);
        ExpectSameReduction(pair, a, b, 1 + static_cast<int>(random() % 700));
        ExpectSameEdges(pair, a);
    }
    ExpectSameBounds(pair);
    EXPECT_EQ(pair.store.PointCount(), pair.reference.Size());
}

// The frozen levels' share kept between frames: every reduction through one FrozenColumns must
// be what a fresh reduction gives, whatever happened to the store since it was filled.
struct KeptView {
    std::int64_t x_lo;
    std::int64_t x_hi;
    int columns;
};

void ExpectKeptReduction(const Pair& pair, const KeptView& v, FrozenColumns& keep) {
    std::vector<Point> got;
    pair.store.Reduce(v.x_lo, v.x_hi, v.columns, got, &keep);
    const std::vector<Point> want = pair.reference.Reduce(v.x_lo, v.x_hi, v.columns);
    ASSERT_TRUE(SameBits(got, want))
        << "kept, range " << v.x_lo << ".." << v.x_hi << " at " << v.columns << " columns\n got  "
        << Show(got) << "\n want " << Show(want);
    // A stretch of the grid's columns, as a frame reduces the ones new points reached.
    const int first = v.columns / 3;
    const int last = std::min(v.columns - 1, first + 4);
    std::vector<Point> part;
    pair.store.ReduceColumns(v.x_lo, v.x_hi, v.columns, first, last, part, &keep);
    const Wide span = Wide{v.x_hi} - v.x_lo + 1;
    const auto start = [&](int c) {
        return static_cast<std::int64_t>(Wide{v.x_lo} + Wide{c} * span / v.columns);
    };
    std::vector<Point> part_want;
    for (int c = first; c <= last; ++c) {
        if (start(c) > start(c + 1) - 1) continue;
        for (const Point& p : pair.reference.Reduce(start(c), start(c + 1) - 1, 1))
            part_want.push_back(p);
    }
    ASSERT_TRUE(SameBits(part, part_want))
        << "kept, columns " << first << ".." << last << " of " << v.columns << "\n got  "
        << Show(part) << "\n want " << Show(part_want);
}

TEST(FrozenColumnsTest, KeptReductionIsAFreshOne) {
    const std::vector<KeptView> views = {
        {0, 29999, 687},    // the whole chart
        {9000, 9400, 61},   // zoomed in
        {5, 64, 200},       // more columns than X: some hold nothing
        {0, 29999, 1},      // one column
        {40000, 50000, 9},  // past the data
    };
    for (const int restarts : {0, 1, 3, 9}) {
        SCOPED_TRACE("restarts " + std::to_string(restarts));
        Pair pair;
        std::mt19937_64 random(static_cast<std::uint64_t>(restarts) + 21);
        std::int64_t x = 0;
        const auto stream = [&](int runs) {
            for (int r = 0; r < runs; ++r) {
                AddRun(pair, x, 1 + static_cast<int>(random() % 6),
                       static_cast<double>(random() % 300) / 100.0);
                x += static_cast<std::int64_t>(random() % 40);
            }
        };
        for (int epoch = 0; epoch <= restarts; ++epoch) {
            x = static_cast<std::int64_t>(random() % 500);
            stream(1500);
        }
        std::vector<FrozenColumns> keeps(views.size());
        for (std::size_t v = 0; v < views.size(); ++v) {
            ExpectKeptReduction(pair, views[v], keeps[v]);  // fills it
            stream(40);                                     // the active level grows
            ExpectKeptReduction(pair, views[v], keeps[v]);  // kept, the active level swept
        }
        // One keep for changing views: each new grid replaces the old.
        FrozenColumns roaming;
        for (const KeptView& v : views)
            ExpectKeptReduction(pair, v, roaming);
        // A restart freezes the active level; merges (past three frozen levels) hold the same
        // points, and what was kept before them stays good.
        x = 100;
        stream(300);
        for (std::size_t v = 0; v < views.size(); ++v)
            ExpectKeptReduction(pair, views[v], keeps[v]);
        pair.store.FinishCompaction();
        for (std::size_t v = 0; v < views.size(); ++v)
            ExpectKeptReduction(pair, views[v], keeps[v]);
        // Cleared and filled anew: nothing of the old levels may come back.
        pair.Clear();
        x = 0;
        stream(200);
        x = 10;
        stream(200);
        for (std::size_t v = 0; v < views.size(); ++v)
            ExpectKeptReduction(pair, views[v], keeps[v]);
        if (testing::Test::HasFatalFailure()) return;
    }
}

TEST(FrozenColumnsTest, KeptForOneStoreIsNotTakenForAnother) {
    Pair a, b;
    std::int64_t xa = 0, xb = 0;
    AddRun(a, xa, 50, 1.0);
    xa = 0;
    AddRun(a, xa, 50, 2.0);
    AddRun(b, xb, 50, 3.0);
    xb = 0;
    AddRun(b, xb, 50, 4.0);
    FrozenColumns keep;
    const KeptView view{0, 49, 10};
    ExpectKeptReduction(a, view, keep);
    ExpectKeptReduction(b, view, keep);
}

// A series' reduction made from its epochs' own reductions (as the chart does for a series drawn
// as several runs) must be the series store's, column by column, whatever the restarts did to
// its levels: epochs over the same X, ties of lowest and highest across epochs, merged levels.
TEST(MergeReductionsTest, EpochsMergedAreTheSeriesReduction) {
    struct Stream {
        const char* name;
        int restarts;
        int value_levels;  // few values: ties across epochs in most columns
        int max_run;       // above 7, and gaps above 255: blocks read by decoding
        int max_gap;
    };
    const Stream streams[] = {
        {"one epoch", 0, 300, 6, 57},
        {"three restarts of readings", 3, 300, 6, 57},
        {"three restarts, two values", 3, 2, 6, 57},
        {"nine restarts, merged levels", 9, 40, 6, 57},
        {"long runs and wide gaps", 4, 3000, 30, 600},
    };
    const std::vector<KeptView> views = {
        {0, 59999, 687},     // the whole chart
        {12000, 12400, 61},  // zoomed in
        {5, 64, 200},        // more columns than X: some hold nothing
        {0, 59999, 1},       // one column
        {-500, 300, 9},      // from before the data
        {70000, 90000, 9},   // past the data
    };
    for (const Stream& stream : streams) {
        SCOPED_TRACE(stream.name);
        std::mt19937_64 random(static_cast<std::uint64_t>(stream.restarts * 131 + stream.max_run));
        Pair pair;
        std::vector<std::unique_ptr<SeriesStore>> epochs;
        for (int e = 0; e <= stream.restarts; ++e) {
            epochs.push_back(std::make_unique<SeriesStore>());
            std::int64_t x = static_cast<std::int64_t>(random() % 700);
            std::int64_t hundredths = 3700;
            while (x < 50000) {
                hundredths += static_cast<std::int64_t>(random() % 9) - 4;
                const double y = static_cast<double>(
                                     hundredths % static_cast<std::int64_t>(stream.value_levels)) /
                                 100.0;
                const int length =
                    1 + static_cast<int>(random() % static_cast<unsigned>(stream.max_run));
                for (int i = 0; i < length; ++i, ++x) {
                    pair.Add(x, y);
                    epochs.back()->Add(x, y);
                }
                x +=
                    1 + static_cast<std::int64_t>(random() % static_cast<unsigned>(stream.max_gap));
            }
        }
        pair.store.FinishCompaction();
        for (const KeptView& v : views) {
            std::vector<std::vector<Point>> reductions(epochs.size());
            std::vector<const std::vector<Point>*> runs;
            for (std::size_t e = 0; e < epochs.size(); ++e) {
                epochs[e]->Reduce(v.x_lo, v.x_hi, v.columns, reductions[e]);
                runs.push_back(&reductions[e]);
            }
            std::vector<Point> got;
            MergeReductions(v.x_lo, v.x_hi, v.columns, runs, got);
            std::vector<Point> want;
            pair.store.Reduce(v.x_lo, v.x_hi, v.columns, want);
            ASSERT_TRUE(SameBits(got, want))
                << "range " << v.x_lo << ".." << v.x_hi << " at " << v.columns << " columns\n got  "
                << Show(got) << "\n want " << Show(want);
            ASSERT_TRUE(SameBits(want, pair.reference.Reduce(v.x_lo, v.x_hi, v.columns)));
        }
    }
}

// Compaction on its own: the merged level holds exactly the points of its inputs, in the
// series' order, in blocks whose X extents do not overlap.
TEST(MergeLevelsTest, KeepsEveryPointInOrder) {
    struct Case {
        const char* name;
        int epochs;
        int runs;
        int max_run;
        int max_gap;
        bool readings;  // each epoch's values wander in hundredths, now and then a double
    };
    const Case cases[] = {
        {"two overlapping epochs, long runs split at block cuts", 2, 3000, 40, 3, false},
        {"many short epochs over the same X", 12, 200, 6, 50, false},
        {"adjacent X in every epoch: runs of all epochs interleave", 5, 500, 3, 1, false},
        // Each run is valued against its own epoch's last one: epochs far apart in value, and
        // more of them than the encoder keeps track of, so some fall back to the run before.
        {"readings of many epochs over the same X", 70, 300, 6, 57, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937_64 random(static_cast<std::uint64_t>(c.epochs * 1000 + c.runs));
        std::vector<std::unique_ptr<RunLevel>> levels;
        Reference reference;
        for (int e = 0; e < c.epochs; ++e) {
            auto level = std::make_unique<RunLevel>();
            std::int64_t x = static_cast<std::int64_t>(random() % 20);
            std::int64_t hundredths = 3000 + 13 * e;
            for (int r = 0; r < c.runs; ++r) {
                hundredths += static_cast<std::int64_t>(random() % 7) - 3;
                double y = static_cast<double>(random() % 4);
                if (c.readings) y = r % 17 == 5 ? 0.1 + 0.2 : static_cast<double>(hundredths) / 100;
                const int length =
                    1 + static_cast<int>(random() % static_cast<unsigned>(c.max_run));
                for (int i = 0; i < length; ++i) {
                    level->AppendPoint(x, y, static_cast<std::uint32_t>(e));
                    reference.Add(x, y);
                    ++x;
                }
                x += static_cast<std::int64_t>(random() % static_cast<unsigned>(c.max_gap));
            }
            level->Seal();
            levels.push_back(std::move(level));
        }
        // Merge in two rounds, so merged levels are merged again.
        const std::size_t half = levels.size() / 2;
        std::vector<const RunLevel*> first, second;
        for (std::size_t i = 0; i < levels.size(); ++i) {
            (i < half ? first : second).push_back(levels[i].get());
        }
        const auto a = MergeLevels(first);
        const auto b = MergeLevels(second);
        const std::vector<const RunLevel*> both{b.get(), a.get()};
        const auto merged = MergeLevels(both);

        ASSERT_EQ(merged->PointCount(), reference.Size());
        std::vector<std::pair<std::int64_t, std::uint32_t>> order;  // (x, epoch) of every point
        std::vector<Point> points;
        std::vector<chart::Run> scratch;
        for (std::size_t i = 0; i < merged->BlockCount(); ++i) {
            if (i > 0) {
                ASSERT_LT(merged->BlockHi(i - 1), merged->BlockLo(i));
            }
            for (const chart::Run& run : merged->Decode(i, scratch)) {
                ASSERT_GE(run.x0, merged->BlockLo(i));
                ASSERT_LE(run.end(), merged->BlockHi(i));
                for (std::int64_t x = run.x0; x <= run.end(); ++x) {
                    order.emplace_back(x, run.epoch);
                    points.push_back({x, run.y});
                }
            }
        }
        std::vector<std::size_t> index(order.size());
        for (std::size_t i = 0; i < index.size(); ++i)
            index[i] = i;
        std::sort(index.begin(), index.end(),
                  [&](std::size_t l, std::size_t r) { return order[l] < order[r]; });
        std::vector<Point> sorted;
        for (std::size_t i : index)
            sorted.push_back(points[i]);
        EXPECT_TRUE(SameBits(sorted, reference.All()));
    }
}

}  // namespace
}  // namespace ovistat::chart
