// One level of a series store: the runs of one or more epochs, encoded a block at a time into
// byte pages, with a tree of min/max aggregates over the blocks. The active level keeps its
// newest block decoded, so a point that extends the newest run costs a compare and an increment.
// Standard library only; UI thread; owned by one SeriesStore.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace ovistat::chart {

// Points x0, x0 + 1, ..., x0 + len - 1 of one epoch, all with the value y.
struct Run {
    std::int64_t x0;
    std::int64_t len;
    double y;
    std::uint32_t epoch;

    std::int64_t end() const { return x0 + (len - 1); }
};

// The lowest and the highest value over a stretch of points, each at its first point in the
// series' order (X, then epoch).
struct Extremes {
    double min_y;
    double max_y;
    std::int64_t min_x;
    std::int64_t max_x;
    std::uint32_t min_epoch;
    std::uint32_t max_epoch;

    static Extremes Of(const Run& run) {
        return {run.y, run.y, run.x0, run.x0, run.epoch, run.epoch};
    }
    void Add(const Extremes& other);
};

// The runs of one block that reach into [lo, hi], seen as a pixel column sees them: the first
// and last point inside, and the first point of the lowest and of the highest value.
struct BlockStretch {
    bool any;
    std::uint32_t epoch;
    std::int64_t first_x, last_x, low_x, high_x;
    double first_y, last_y, low_y, high_y;
};

// The lowest and the highest of values seen in order, each where it was first seen. Values
// wander, so these compares would mispredict as branches; kept as selects.
template <class Value, class At>
struct FirstExtremes {
    Value low, high;
    At low_at, high_at;

    FirstExtremes(Value v, At at) : low(v), high(v), low_at(at), high_at(at) {}
    void See(Value v, At at) {
        const bool below = v < low;
        const bool above = v > high;
        low_at = below ? at : low_at;
        low = below ? v : low;
        high_at = above ? at : high_at;
        high = above ? v : high;
    }
};

// Where RunLevel::Stretch left a block: its run `run` starts at x0, valued k hundredths.
struct StretchCursor {
    std::size_t block = ~std::size_t{0};
    std::size_t run = 0;
    std::int64_t x0 = 0;
    std::int64_t k = 0;
};

// Grows in fixed chunks, so a long run never copies what it holds and wastes at most one chunk.
template <class T, std::size_t kChunkBits = 8>
class ChunkedArray {
public:
    static constexpr std::size_t kChunk = std::size_t{1} << kChunkBits;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t i) { return chunks_[i >> kChunkBits][i & (kChunk - 1)]; }
    const T& operator[](std::size_t i) const { return chunks_[i >> kChunkBits][i & (kChunk - 1)]; }
    T& back() { return (*this)[size_ - 1]; }
    void push_back(const T& value) {
        if ((size_ & (kChunk - 1)) == 0) chunks_.push_back(std::make_unique<T[]>(kChunk));
        (*this)[size_++] = value;
    }
    std::size_t MemoryBytes() const {
        return chunks_.size() * kChunk * sizeof(T) +
               chunks_.capacity() * sizeof(std::unique_ptr<T[]>);
    }

private:
    std::vector<std::unique_ptr<T[]>> chunks_;
    std::size_t size_ = 0;
};

class RunLevel {
public:
    // Runs per block: a column's partial blocks are decoded whole, so this bounds the work per
    // column; a block's header and aggregate take 72 bytes, shared by this many runs.
    static constexpr std::size_t kBlockRuns = 64;
    // Runs per block of a merged level. Its epochs interleave there, and a run is encoded
    // against its own epoch's previous run in the block, so a block holds a few runs of each;
    // the header's share shrinks alike.
    static constexpr std::size_t kMergedBlockRuns = 8 * kBlockRuns;

    RunLevel() = default;
    ~RunLevel();
    RunLevel(const RunLevel&) = delete;
    RunLevel& operator=(const RunLevel&) = delete;

    // Active level only. `x` lies above every X the level holds.
    void AppendPoint(std::int64_t x, double y, std::uint32_t epoch) {
        if (!tail_.empty()) {
            Run& last = tail_.back();
            if (x - 1 == last.end() && SameBits(y, last.y)) {
                ++last.len;
                ++points_;
                return;
            }
        }
        AppendNewRun(x, y, epoch);
    }
    // Encodes one block of runs, sorted by (x0, epoch), none of which lies below the blocks
    // already held. Used by compaction.
    void AppendBlock(std::span<const Run> runs);
    // Encodes the open block; the level takes no more points.
    void Seal();

    // Blocks in X order, the open one (if any) last. Block X extents never overlap.
    std::size_t BlockCount() const { return headers_.size() + (tail_.empty() ? 0 : 1); }
    std::int64_t BlockLo(std::size_t i) const {
        return i < headers_.size() ? headers_[i].x_lo : tail_.front().x0;
    }
    std::int64_t BlockHi(std::size_t i) const {
        return i < headers_.size() ? headers_[i].x_hi : tail_.back().end();
    }
    // The runs of block i in (x0, epoch) order. The result stays valid until `scratch` changes
    // (for the open block it points into the level itself).
    const std::vector<Run>& Decode(std::size_t i, std::vector<Run>& scratch) const;
    // What encoded block i holds of [lo, hi], straight from its bytes, when it is plain (see
    // BlockHeader): true then, with `out` filled; false for a block that wants Decode. A frame
    // reads a block at every column edge of every level, and decoding all its runs for the few
    // on either side of the edge was most of a frame's work. `cursor` says where the last call
    // stopped; a call for a stretch of the same block further on goes on from there instead
    // of from the block's first run.
    bool Stretch(std::size_t i, std::int64_t lo, std::int64_t hi, BlockStretch& out,
                 StretchCursor& cursor) const;
    // Over whole encoded blocks first to last, inclusive; the open block has no aggregate.
    Extremes Aggregate(std::size_t first, std::size_t last) const;
    std::size_t EncodedBlocks() const { return headers_.size(); }
    // Hints that block i's header, or its bytes and aggregate, will be read soon. A frame walks
    // the blocks in steps it can foresee, and at a hundred million points it would otherwise
    // wait on memory at every column.
    void PrefetchHeader(std::size_t i) const {
        if (i < headers_.size()) __builtin_prefetch(&headers_[i]);
    }
    void PrefetchBlock(std::size_t i) const {
        if (i >= headers_.size()) return;
        // A plain block of the usual 64 runs spans four lines at most; the larger ones are
        // read on as they are decoded.
        const std::uint8_t* bytes = headers_[i].bytes;
        for (int line = 0; line < 4; ++line)
            __builtin_prefetch(bytes + 64 * line);
        __builtin_prefetch(&tree_[0][i]);
    }

    std::uint64_t PointCount() const { return points_; }
    std::uint64_t RunCount() const { return runs_; }
    bool Empty() const { return points_ == 0; }
    std::int64_t MinX() const { return BlockLo(0); }
    std::int64_t MaxX() const { return BlockHi(BlockCount() - 1); }
    double MinY() const { return min_y_; }
    double MaxY() const { return max_y_; }
    std::uint32_t MinEpoch() const { return min_epoch_; }
    std::uint32_t MaxEpoch() const { return max_epoch_; }
    std::size_t MemoryBytes() const;

private:
    struct BlockHeader {
        std::int64_t x_lo;  // x0 of the first run
        std::int64_t x_hi;  // the highest X in the block
        const std::uint8_t* bytes;
        std::uint32_t base_epoch;
        std::uint32_t runs : 30;
        std::uint32_t multi_epoch : 1;  // runs of several epochs, each valued from its own
        // One epoch, every run's length in its tag, its X step and value step a byte each
        // (the first run's value may be a varint): what live readings give nearly always, and
        // what Stretch reads without decoding.
        std::uint32_t plain : 1;
    };

    static bool SameBits(double a, double b);
    void AppendNewRun(std::int64_t x, double y, std::uint32_t epoch);
    void Account(const Run& run);
    void EncodeBlock(std::span<const Run> runs);
    std::uint8_t* Reserve(std::size_t bytes);
    void AddAggregate(const Extremes& block);

    // Encoded blocks and their bytes. Pages never move, so headers hold plain pointers.
    ChunkedArray<BlockHeader> headers_;
    std::vector<std::unique_ptr<std::uint8_t[]>> pages_;      // from the pool, and back to it
    std::vector<std::unique_ptr<std::uint8_t[]>> own_pages_;  // for blocks bigger than a page
    std::size_t page_bytes_ = 0;                              // bytes held by all pages
    std::uint8_t* page_free_ = nullptr;
    std::size_t page_left_ = 0;
    // tree_[0] holds one aggregate per encoded block, tree_[k] one per kFanout^k blocks.
    std::vector<ChunkedArray<Extremes>> tree_;

    std::vector<Run> tail_;  // the open block, decoded
    std::vector<std::uint8_t> encode_scratch_;
    std::vector<std::uint8_t> exception_scratch_;
    std::uint64_t points_ = 0;
    std::uint64_t runs_ = 0;
    double min_y_ = 0;
    double max_y_ = 0;
    std::uint32_t min_epoch_ = 0;
    std::uint32_t max_epoch_ = 0;
};

// Merges levels into one, for compaction: the runs of all inputs in (X, epoch) order, cut into
// blocks at X positions so that block extents stay disjoint (a run crossing a cut is split, and
// pieces that meet again are joined).
std::unique_ptr<RunLevel> MergeLevels(std::span<const RunLevel* const> inputs);

}  // namespace ovistat::chart
