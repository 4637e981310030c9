#include "chart/run_level.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace ovistat::chart {
namespace {

constexpr std::size_t kFanout = 16;
constexpr std::size_t kFanoutBits = 4;
// Every level's bytes go in pages of one size. A level wastes at most the rest of its last
// page, and seven series of a few levels each hold a few dozen of them at most.
constexpr std::size_t kPage = std::size_t{256} << 10;

// Pages of levels that went, for the levels that grow. Compaction builds a merged level on its
// worker thread while the UI thread frees the levels merged before; left to the allocator, each
// thread takes fresh memory from an arena of its own while the other's freed pages lie idle,
// and three weeks with restarts held nearly twice what the store needed. One page size makes
// every freed page fit wherever the next one is wanted.
class PagePool {
public:
    // A gigabyte: more than a merge's inputs ever give back; beyond that they go to the
    // allocator.
    static constexpr std::size_t kMaxPages = (std::size_t{1} << 30) / kPage;

    static PagePool& Instance() {
        static PagePool pool;
        return pool;
    }
    std::unique_ptr<std::uint8_t[]> Take() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!free_.empty()) {
                std::unique_ptr<std::uint8_t[]> page = std::move(free_.back());
                free_.pop_back();
                return page;
            }
        }
        // Not value-initialised: the tail of a level's last page is never touched, and stays
        // out of the resident memory where the system maps pages on first use.
        return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[kPage]);
    }
    void Give(std::vector<std::unique_ptr<std::uint8_t[]>>& pages) {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < pages.size() && free_.size() < kMaxPages; ++i)
            free_.push_back(std::move(pages[i]));
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<std::uint8_t[]>> free_;
};

// A block of n runs is three columns of n bytes each (tag, X step from the previous run's x0,
// value step), then what the tags mark as exceptional, in run order. Live readings give runs of
// a few points one message (under 256 X) apart whose value moved by a few hundredths or not at
// all, so a run is its three bytes; and since every run's bytes sit at fixed places, decoding
// does not wait on the run before it.
//
// A merged block interleaves epochs: at one X lie the runs of every epoch that reached it, one
// after the other, so the run before is usually another epoch's and its value far away. A value
// is therefore a step from the same epoch's previous run in the block (its context), and the
// epochs' usual round (each the one after the run before) costs no byte. In a block of one epoch
// the context is simply the run before.
constexpr std::uint8_t kLengthMask = 0x07;    // 1 to 7 in the tag, 0: a varint length follows
constexpr std::uint8_t kEpochNext = 0x08;     // the epoch after the previous run's
constexpr std::uint8_t kEpochChanged = 0x10;  // a zigzag varint epoch step follows
constexpr std::uint8_t kWideStep = 0x20;      // the X step is a varint instead
constexpr int kValueShift = 6;
constexpr std::uint8_t kValueSame = 0;    // the context's value, bit for bit
constexpr std::uint8_t kValueNear = 1;    // the value byte: signed hundredths from the context's
constexpr std::uint8_t kValueFar = 2;     // a zigzag varint of hundredths from the context's
constexpr std::uint8_t kValueDouble = 3;  // the eight bytes of the double follow

// Where a block's runs find their context: the last run of each epoch so far, in a small table
// by the epoch's low bits. Encoder and decoder keep the same table, so an epoch that another one
// pushed out falls back to the run before on both sides.
class EpochContexts {
public:
    static constexpr std::size_t kSlots = 64;
    static constexpr std::size_t kNone = ~std::size_t{0};

    EpochContexts() { last_.fill(kNone); }
    // The context of run i of `epoch`: the epoch's last run, else the run before (kNone for
    // the block's first run).
    std::size_t Of(std::uint32_t epoch, std::size_t i) const {
        const std::size_t slot = epoch & (kSlots - 1);
        if (last_[slot] != kNone && epoch_[slot] == epoch) return last_[slot];
        return i == 0 ? kNone : i - 1;
    }
    void Took(std::uint32_t epoch, std::size_t i) {
        const std::size_t slot = epoch & (kSlots - 1);
        last_[slot] = i;
        epoch_[slot] = epoch;
    }

private:
    std::array<std::size_t, kSlots> last_;
    std::array<std::uint32_t, kSlots> epoch_{};
};

void PutVarint(std::vector<std::uint8_t>& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
}

std::uint64_t GetVarint(const std::uint8_t*& p) {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t byte = *p++;
        v |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) return v;
    }
}

std::uint64_t ZigZag(std::int64_t v) {
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}

std::int64_t UnZigZag(std::uint64_t u) {
    return static_cast<std::int64_t>(u >> 1) ^ -static_cast<std::int64_t>(u & 1);
}

// Readings arrive as integer / 100.0 (or as integers); such a value is kept as its integer,
// and only when k / 100.0 gives back the very same double. The bound keeps k and any step
// between two of them far inside 64 bits and k exact in a double.
bool Hundredths(double y, std::int64_t& k) {
    if (!(std::fabs(y) < 4.0e13)) return false;
    k = std::llround(y * 100.0);
    return std::bit_cast<std::uint64_t>(static_cast<double>(k) / 100.0) ==
           std::bit_cast<std::uint64_t>(y);
}

// The last hundredths a context has seen: a double run hands on its context's.
struct ValueState {
    std::uint64_t bits = 0;
    std::int64_t hundredths = 0;
};

void EncodeRuns(std::span<const Run> runs, std::int64_t x0, std::uint32_t epoch, bool multi_epoch,
                std::vector<std::uint8_t>& out, std::vector<std::uint8_t>& exceptions) {
    const std::size_t n = runs.size();
    out.assign(3 * n, 0);
    exceptions.clear();
    thread_local std::vector<ValueState> states;
    states.resize(n);
    EpochContexts contexts;
    for (std::size_t i = 0; i < n; ++i) {
        const Run& run = runs[i];
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(run.y);
        const std::uint64_t step =
            static_cast<std::uint64_t>(run.x0) - static_cast<std::uint64_t>(x0);
        std::uint8_t tag = run.len <= kLengthMask ? static_cast<std::uint8_t>(run.len) : 0;
        if (step > 0xff) {
            tag |= kWideStep;
            PutVarint(exceptions, step);
        } else {
            out[n + i] = static_cast<std::uint8_t>(step);
        }
        if ((tag & kLengthMask) == 0) PutVarint(exceptions, static_cast<std::uint64_t>(run.len));
        if (run.epoch == epoch + 1 && i > 0) {
            tag |= kEpochNext;
        } else if (run.epoch != epoch) {
            tag |= kEpochChanged;
            PutVarint(exceptions, ZigZag(static_cast<std::int64_t>(run.epoch) -
                                         static_cast<std::int64_t>(epoch)));
        }
        const std::size_t context = multi_epoch ? contexts.Of(run.epoch, i) : i - 1;
        const ValueState from = context == EpochContexts::kNone ? ValueState{} : states[context];
        ValueState& state = states[i];
        state = {bits, from.hundredths};
        std::int64_t k = 0;
        std::uint8_t value = kValueDouble;
        if (context != EpochContexts::kNone && bits == from.bits) {
            value = kValueSame;
        } else if (Hundredths(run.y, k)) {
            const std::int64_t delta = k - from.hundredths;
            if (delta >= -128 && delta <= 127) {
                value = kValueNear;
                out[2 * n + i] = static_cast<std::uint8_t>(static_cast<std::int8_t>(delta));
            } else {
                value = kValueFar;
                PutVarint(exceptions, ZigZag(delta));
            }
            state.hundredths = k;
        } else {
            for (int b = 0; b < 8; ++b)
                exceptions.push_back(static_cast<std::uint8_t>(bits >> (8 * b)));
        }
        out[i] = static_cast<std::uint8_t>(tag | (value << kValueShift));
        if (multi_epoch) contexts.Took(run.epoch, i);
        x0 = run.x0;
        epoch = run.epoch;
    }
    out.insert(out.end(), exceptions.begin(), exceptions.end());
}

// The second half of decoding: the first pass left each hundredths run's integer in its y, and
// a repeated value comes from its context (the run before, unless `contexts` says). Divisions with
// nothing else between them overlap, where one in the first pass would hold every run up.
void FinishValues(const std::uint8_t* tags, std::size_t n, Run* out,
                  const std::uint32_t* contexts) {
    for (std::size_t i = 0; i < n; ++i) {
        switch (tags[i] >> kValueShift) {
            case kValueNear:
            case kValueFar:
                out[i].y = static_cast<double>(std::bit_cast<std::int64_t>(out[i].y)) / 100.0;
                break;
            case kValueSame:
                out[i].y = out[contexts == nullptr ? i - 1 : contexts[i]].y;
                break;
            default:
                break;
        }
    }
}

// kMultiEpoch false: every run's context is the run before, and no table is kept.
template <bool kMultiEpoch>
void DecodeRuns(const std::uint8_t* bytes, std::size_t n, std::int64_t x0, std::uint32_t epoch,
                Run* out) {
    const std::uint8_t* tags = bytes;
    const std::uint8_t* steps = bytes + n;
    const std::uint8_t* values = bytes + 2 * n;
    const std::uint8_t* exception = bytes + 3 * n;
    // Each run's context and the last hundredths it saw, for the runs after it.
    thread_local std::vector<std::int64_t> hundredths_seen;
    thread_local std::vector<std::uint32_t> context_of;
    if (kMultiEpoch) {
        hundredths_seen.resize(n);
        context_of.resize(n);
    }
    [[maybe_unused]] EpochContexts contexts;
    std::int64_t hundredths = 0;  // single epoch: the run before's
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t tag = tags[i];
        const std::uint64_t step = (tag & kWideStep) ? GetVarint(exception) : steps[i];
        x0 = static_cast<std::int64_t>(static_cast<std::uint64_t>(x0) + step);
        const std::int64_t len = (tag & kLengthMask) != 0
                                     ? (tag & kLengthMask)
                                     : static_cast<std::int64_t>(GetVarint(exception));
        if (tag & kEpochNext) {
            ++epoch;
        } else if (tag & kEpochChanged) {
            epoch = static_cast<std::uint32_t>(static_cast<std::int64_t>(epoch) +
                                               UnZigZag(GetVarint(exception)));
        }
        if constexpr (kMultiEpoch) {
            const std::size_t context = contexts.Of(epoch, i);
            hundredths = context == EpochContexts::kNone ? 0 : hundredths_seen[context];
            context_of[i] = static_cast<std::uint32_t>(context);
            contexts.Took(epoch, i);
        }
        std::uint64_t value_bits = 0;
        switch (tag >> kValueShift) {
            case kValueNear:
                hundredths += static_cast<std::int8_t>(values[i]);
                value_bits = static_cast<std::uint64_t>(hundredths);
                break;
            case kValueFar:
                hundredths += UnZigZag(GetVarint(exception));
                value_bits = static_cast<std::uint64_t>(hundredths);
                break;
            case kValueDouble:
                for (int b = 0; b < 8; ++b)
                    value_bits |= static_cast<std::uint64_t>(*exception++) << (8 * b);
                break;
            default:
                break;
        }
        if constexpr (kMultiEpoch) hundredths_seen[i] = hundredths;
        out[i] = Run{x0, len, std::bit_cast<double>(value_bits), epoch};
    }
    FinishValues(tags, n, out, kMultiEpoch ? context_of.data() : nullptr);
}

// A block of one epoch that Stretch can read from its byte columns: no varint but the first
// run's value, and every later value the run before's or a step from it.
bool Plain(const std::uint8_t* tags, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t tag = tags[i];
        if ((tag & (kWideStep | kEpochChanged | kEpochNext)) != 0 || (tag & kLengthMask) == 0)
            return false;
        const int value = tag >> kValueShift;
        if (i == 0 ? value != kValueNear && value != kValueFar
                   : value != kValueSame && value != kValueNear)
            return false;
    }
    return true;
}

bool RunBefore(const Run& a, const Run& b) {
    return a.x0 != b.x0 ? a.x0 < b.x0 : a.epoch < b.epoch;
}

}  // namespace

RunLevel::~RunLevel() {
    // Pages grow to the largest size and stay there, so those from here on are all of it.
    PagePool::Instance().Give(pages_);
}

void Extremes::Add(const Extremes& o) {
    if (o.min_y < min_y ||
        (o.min_y == min_y && (o.min_x != min_x ? o.min_x < min_x : o.min_epoch < min_epoch))) {
        min_y = o.min_y;
        min_x = o.min_x;
        min_epoch = o.min_epoch;
    }
    if (o.max_y > max_y ||
        (o.max_y == max_y && (o.max_x != max_x ? o.max_x < max_x : o.max_epoch < max_epoch))) {
        max_y = o.max_y;
        max_x = o.max_x;
        max_epoch = o.max_epoch;
    }
}

bool RunLevel::SameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

void RunLevel::Account(const Run& run) {
    if (runs_ == 0) {
        min_y_ = max_y_ = run.y;
        min_epoch_ = max_epoch_ = run.epoch;
    } else {
        min_y_ = std::min(min_y_, run.y);
        max_y_ = std::max(max_y_, run.y);
        min_epoch_ = std::min(min_epoch_, run.epoch);
        max_epoch_ = std::max(max_epoch_, run.epoch);
    }
    ++runs_;
    points_ += static_cast<std::uint64_t>(run.len);
}

void RunLevel::AppendNewRun(std::int64_t x, double y, std::uint32_t epoch) {
    if (tail_.size() == kBlockRuns) {
        EncodeBlock(tail_);
        tail_.clear();
    }
    if (tail_.capacity() == 0) tail_.reserve(kBlockRuns);
    const Run run{x, 1, y, epoch};
    tail_.push_back(run);
    Account(run);
}

void RunLevel::AppendBlock(std::span<const Run> runs) {
    if (runs.empty()) return;
    EncodeBlock(runs);
    for (const Run& run : runs)
        Account(run);
}

void RunLevel::Seal() {
    if (!tail_.empty()) EncodeBlock(tail_);
    tail_ = std::vector<Run>();
    encode_scratch_ = std::vector<std::uint8_t>();
    exception_scratch_ = std::vector<std::uint8_t>();
}

void RunLevel::EncodeBlock(std::span<const Run> runs) {
    BlockHeader header{runs.front().x0,
                       runs.front().end(),
                       nullptr,
                       runs.front().epoch,
                       static_cast<std::uint32_t>(runs.size()),
                       false,
                       false};
    Extremes extremes = Extremes::Of(runs.front());
    for (const Run& run : runs) {
        header.x_hi = std::max(header.x_hi, run.end());
        header.multi_epoch = header.multi_epoch || run.epoch != header.base_epoch;
        extremes.Add(Extremes::Of(run));
    }
    EncodeRuns(runs, header.x_lo, header.base_epoch, header.multi_epoch, encode_scratch_,
               exception_scratch_);
    header.plain = !header.multi_epoch && Plain(encode_scratch_.data(), runs.size());
    std::uint8_t* bytes = Reserve(encode_scratch_.size());
    std::memcpy(bytes, encode_scratch_.data(), encode_scratch_.size());
    header.bytes = bytes;
    headers_.push_back(header);
    AddAggregate(extremes);
}

std::uint8_t* RunLevel::Reserve(std::size_t bytes) {
    if (bytes > page_left_) {
        // A block bigger than a page (never met in live data) gets memory of its own.
        const std::size_t size = std::max(kPage, bytes);
        if (size == kPage) {
            pages_.push_back(PagePool::Instance().Take());
        } else {
            own_pages_.push_back(std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size]));
        }
        page_free_ = size == kPage ? pages_.back().get() : own_pages_.back().get();
        page_bytes_ += size;
        page_left_ = size;
    }
    std::uint8_t* at = page_free_;
    page_free_ += bytes;
    page_left_ -= bytes;
    return at;
}

void RunLevel::AddAggregate(const Extremes& block) {
    if (tree_.empty()) tree_.emplace_back();
    const std::size_t leaf = tree_[0].size();
    for (std::size_t k = 0; k < tree_.size(); ++k) {
        const std::size_t node = leaf >> (kFanoutBits * k);
        if (node == tree_[k].size()) {
            tree_[k].push_back(block);
        } else {
            tree_[k][node].Add(block);
        }
    }
    if (tree_.back().size() > kFanout) {
        ChunkedArray<Extremes> up;
        const ChunkedArray<Extremes>& top = tree_.back();
        for (std::size_t i = 0; i < top.size(); ++i) {
            if (i / kFanout == up.size()) {
                up.push_back(top[i]);
            } else {
                up[i / kFanout].Add(top[i]);
            }
        }
        tree_.push_back(std::move(up));
    }
}

Extremes RunLevel::Aggregate(std::size_t first, std::size_t last) const {
    // Block extents never overlap and every node covers neighbouring blocks, so taken in X
    // order a later piece never wins a tie, and the lowest and the highest need only compare
    // values: the full comparison of Extremes::Add, for each of the dozen pieces a column
    // passes at a hundred million points, was a fifth of a frame. The pieces on the right of
    // each tree level wait in `right`, from the highest X down, until the levels above have
    // been taken.
    Extremes result = tree_[0][first];
    const auto take = [&result](const Extremes& o) {
        if (o.min_y < result.min_y) {
            result.min_y = o.min_y;
            result.min_x = o.min_x;
            result.min_epoch = o.min_epoch;
        }
        if (o.max_y > result.max_y) {
            result.max_y = o.max_y;
            result.max_x = o.max_x;
            result.max_epoch = o.max_epoch;
        }
    };
    // At most kFanout - 1 pieces wait per tree level, and a tree over 2^64 blocks has 16.
    const Extremes* right[(kFanout - 1) * 16];
    std::size_t waiting = 0;
    std::size_t lo = first + 1;
    std::size_t hi = last + 1;
    for (std::size_t k = 0; lo < hi; ++k) {
        const ChunkedArray<Extremes>& level = tree_[k];
        if (k + 1 == tree_.size()) {
            for (std::size_t i = lo; i < hi; ++i)
                take(level[i]);
            break;
        }
        while (lo < hi && lo % kFanout != 0)
            take(level[lo++]);
        while (lo < hi && hi % kFanout != 0)
            right[waiting++] = &level[--hi];
        lo /= kFanout;
        hi /= kFanout;
    }
    while (waiting > 0)
        take(*right[--waiting]);
    return result;
}

const std::vector<Run>& RunLevel::Decode(std::size_t i, std::vector<Run>& scratch) const {
    if (i == headers_.size()) return tail_;
    const BlockHeader& header = headers_[i];
    scratch.resize(header.runs);
    if (header.multi_epoch) {
        DecodeRuns<true>(header.bytes, header.runs, header.x_lo, header.base_epoch, scratch.data());
    } else {
        DecodeRuns<false>(header.bytes, header.runs, header.x_lo, header.base_epoch,
                          scratch.data());
    }
    return scratch;
}

bool RunLevel::Stretch(std::size_t i, std::int64_t lo, std::int64_t hi, BlockStretch& out,
                       StretchCursor& cursor) const {
    if (i >= headers_.size()) return false;
    const BlockHeader& header = headers_[i];
    if (!header.plain) return false;
    const std::size_t n = header.runs;
    const std::uint8_t* tags = header.bytes;
    const std::uint8_t* steps = tags + n;
    const std::uint8_t* values = tags + 2 * n;
    // Values stay hundredths until a point is taken: k / 100.0 is strictly monotonic in k (a
    // plain block's values are all such that the division gives them back), so the integers
    // order as the values do. A plain block's runs are disjoint and ascending.
    std::size_t r = 0;
    std::int64_t x0 = header.x_lo;
    std::int64_t k = 0;
    if (cursor.block == i && cursor.x0 <= lo) {
        // A column edge inside the block: the column after it goes on from the run the one
        // before it ended in, rather than reading the block's first half once more.
        r = cursor.run;
        x0 = cursor.x0;
        k = cursor.k;
    } else {
        const std::uint8_t* exception = tags + 3 * n;
        k = (tags[0] >> kValueShift) == kValueNear ? static_cast<std::int8_t>(values[0])
                                                   : UnZigZag(GetVarint(exception));
    }
    // Runs are disjoint, so a run whose successor starts at or below lo ends below it.
    while (r + 1 < n && x0 + steps[r + 1] <= lo) {
        ++r;
        x0 += steps[r];
        k += static_cast<std::int8_t>(values[r]);
    }
    if (x0 + ((tags[r] & kLengthMask) - 1) < lo) {
        if (r + 1 == n) {
            cursor = {i, r, x0, k};
            out.any = false;
            return true;
        }
        ++r;
        x0 += steps[r];
        k += static_cast<std::int8_t>(values[r]);
    }
    if (x0 > hi) {
        cursor = {i, r, x0, k};
        out.any = false;
        return true;
    }
    const std::int64_t first_x = std::max(x0, lo);
    const std::int64_t first_k = k;
    FirstExtremes<std::int64_t, std::int64_t> extremes(k, first_x);
    while (r + 1 < n && x0 + steps[r + 1] <= hi) {
        ++r;
        x0 += steps[r];
        k += static_cast<std::int8_t>(values[r]);
        extremes.See(k, x0);
    }
    // Run r is the last that starts inside; it may reach past hi, into the next column.
    cursor = {i, r, x0, k};
    out.any = true;
    out.epoch = header.base_epoch;
    out.first_x = first_x;
    out.first_y = static_cast<double>(first_k) / 100.0;
    out.last_x = std::min(x0 + ((tags[r] & kLengthMask) - 1), hi);
    out.last_y = static_cast<double>(k) / 100.0;
    out.low_x = extremes.low_at;
    out.low_y = static_cast<double>(extremes.low) / 100.0;
    out.high_x = extremes.high_at;
    out.high_y = static_cast<double>(extremes.high) / 100.0;
    return true;
}

std::size_t RunLevel::MemoryBytes() const {
    std::size_t bytes = sizeof(*this) + page_bytes_ + headers_.MemoryBytes() +
                        (pages_.capacity() + own_pages_.capacity()) * sizeof(pages_[0]) +
                        tail_.capacity() * sizeof(Run) + encode_scratch_.capacity() +
                        exception_scratch_.capacity() + tree_.capacity() * sizeof(tree_[0]);
    for (const auto& level : tree_)
        bytes += level.MemoryBytes();
    return bytes;
}

namespace {

// Reads a level's runs in order, one decoded block at a time.
class LevelReader {
public:
    explicit LevelReader(const RunLevel& level) : level_(level) { Load(); }
    bool Done() const { return runs_ == nullptr; }
    const Run& Current() const { return (*runs_)[pos_]; }
    void Next() {
        if (++pos_ == runs_->size()) {
            ++block_;
            Load();
        }
    }

private:
    void Load() {
        pos_ = 0;
        runs_ = block_ < level_.BlockCount() ? &level_.Decode(block_, scratch_) : nullptr;
    }
    const RunLevel& level_;
    std::size_t block_ = 0;
    std::size_t pos_ = 0;
    std::vector<Run> scratch_;
    const std::vector<Run>* runs_ = nullptr;
};

// Where the latest run of each epoch sits in the block being built, so that a run continuing it
// (a piece split off at an input's block boundary) joins it again.
class EpochSlots {
public:
    static constexpr std::size_t kNone = ~std::size_t{0};

    EpochSlots(std::uint32_t first, std::uint32_t last, std::uint64_t runs) : first_(first) {
        const std::uint64_t range = std::uint64_t{last} - first + 1;
        if (range <= 4 * runs + 64) dense_.assign(range, kNone);
    }
    std::size_t Get(std::uint32_t epoch) const {
        if (!dense_.empty()) return dense_[epoch - first_];
        const auto it = sparse_.find(epoch);
        return it == sparse_.end() ? kNone : it->second;
    }
    void Set(std::uint32_t epoch, std::size_t slot) {
        if (!dense_.empty()) {
            dense_[epoch - first_] = slot;
        } else {
            sparse_[epoch] = slot;
        }
    }
    void Forget(std::uint32_t epoch) { Set(epoch, kNone); }

private:
    std::uint32_t first_;
    std::vector<std::size_t> dense_;
    std::unordered_map<std::uint32_t, std::size_t> sparse_;
};

}  // namespace

std::unique_ptr<RunLevel> MergeLevels(std::span<const RunLevel* const> inputs) {
    auto out = std::make_unique<RunLevel>();
    std::vector<LevelReader> readers;  // they point into themselves: never reallocated
    readers.reserve(inputs.size());
    std::uint32_t first_epoch = ~std::uint32_t{0};
    std::uint32_t last_epoch = 0;
    std::uint64_t runs = 0;
    for (const RunLevel* level : inputs) {
        if (level->Empty()) continue;
        readers.emplace_back(*level);
        first_epoch = std::min(first_epoch, level->MinEpoch());
        last_epoch = std::max(last_epoch, level->MaxEpoch());
        runs += level->RunCount();
    }
    if (readers.empty()) return out;

    EpochSlots slots(first_epoch, last_epoch, runs);
    std::vector<Run> block;
    std::vector<Run> stay;
    std::vector<Run> carry;
    const std::size_t block_runs =
        first_epoch == last_epoch ? RunLevel::kBlockRuns : RunLevel::kMergedBlockRuns;
    std::size_t limit = block_runs;
    block.reserve(2 * limit);

    // Emits what lies below `cut` as one block and keeps the rest (at most one piece per
    // epoch, all starting at `cut`) as the start of the next.
    const auto flush_below = [&](std::int64_t cut) {
        stay.clear();
        carry.clear();
        for (const Run& run : block) {
            slots.Forget(run.epoch);
            if (run.x0 >= cut) {
                carry.push_back(run);
            } else if (run.end() >= cut) {
                stay.push_back({run.x0, cut - run.x0, run.y, run.epoch});
                carry.push_back({cut, run.end() - cut + 1, run.y, run.epoch});
            } else {
                stay.push_back(run);
            }
        }
        std::sort(stay.begin(), stay.end(), RunBefore);
        out->AppendBlock(stay);
        block.swap(carry);
        for (std::size_t i = 0; i < block.size(); ++i)
            slots.Set(block[i].epoch, i);
        limit = block.size() + block_runs;
    };

    for (;;) {
        LevelReader* next = nullptr;
        for (LevelReader& reader : readers) {
            if (!reader.Done() && (next == nullptr || RunBefore(reader.Current(), next->Current())))
                next = &reader;
        }
        if (next == nullptr) break;
        const Run run = next->Current();
        next->Next();

        const std::size_t slot = slots.Get(run.epoch);
        if (slot != EpochSlots::kNone) {
            Run& open = block[slot];
            if (run.x0 != INT64_MIN && open.end() == run.x0 - 1 &&
                std::bit_cast<std::uint64_t>(open.y) == std::bit_cast<std::uint64_t>(run.y)) {
                open.len += run.len;
                continue;
            }
        }
        if (block.size() >= limit && run.x0 > block.front().x0) flush_below(run.x0);
        slots.Set(run.epoch, block.size());
        block.push_back(run);
    }
    if (!block.empty()) {
        std::sort(block.begin(), block.end(), RunBefore);
        out->AppendBlock(block);
    }
    return out;
}

}  // namespace ovistat::chart
