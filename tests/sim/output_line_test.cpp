// The simulator's transmit line on a simulated clock: bytes leave in order and complete, in
// random pieces when asked, no faster than 9600 baud when paced, and with noise slipped in.

#include "sim/output_line.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace ovistat::sim {
namespace {

using std::chrono::milliseconds;

const TimePoint kStart{};

struct Write {
    TimePoint at;
    std::string bytes;
};

// Writes everything the line offers, waking whenever it says it will offer more; `max_write`
// plays a terminal that takes fewer bytes than offered.
std::vector<Write> Drain(OutputLine& line, std::size_t max_write = SIZE_MAX) {
    std::vector<Write> writes;
    TimePoint now = kStart;
    for (int guard = 0; !line.empty() && guard < 1'000'000; ++guard) {
        const std::string_view ready = line.Ready(now);
        if (ready.empty()) {
            const auto next = line.NextReady();
            EXPECT_TRUE(next.has_value());
            EXPECT_GT(*next, now) << "nothing ready, yet nothing to wait for";
            now = *next;
            continue;
        }
        const std::string taken(ready.substr(0, std::min(max_write, ready.size())));
        line.Consume(taken.size(), now);
        writes.push_back({now, taken});
    }
    return writes;
}

std::string Joined(const std::vector<Write>& writes) {
    std::string all;
    for (const Write& w : writes)
        all += w.bytes;
    return all;
}

std::string Sample(std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i)
        bytes += "G\r\n3750\r\n"[i % 10];
    return bytes;
}

TEST(OutputLine, PlainLineOffersEverythingAtOnceAndKeepsOrderOverShortWrites) {
    OutputLine line(LineOptions{});
    line.Push("abc");
    line.Push("def");
    EXPECT_EQ(line.Ready(kStart), "abcdef");

    const auto writes = Drain(line, 4);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].bytes, "abcd");
    EXPECT_EQ(writes[1].bytes, "ef");
    EXPECT_TRUE(line.empty());
    EXPECT_EQ(line.NextReady(), std::nullopt);
}

// A stopped stream's tail goes; what is already on the wire stays sent, and what follows is whole.
TEST(OutputLine, DroppingPendingBytesKeepsWhatWasWrittenAndWhatComesNext) {
    OutputLine line(LineOptions{});
    line.Push("G\r\n3750\r\n");
    line.Consume(5, kStart);
    line.DropPending();
    EXPECT_TRUE(line.empty());
    line.Push("S");
    EXPECT_EQ(line.Ready(kStart), "S");
}

TEST(OutputLine, RandomChunksVaryInSizeWithGapsAndRepeatPerSeed) {
    const std::string bytes = Sample(3000);
    const auto run = [&](std::uint64_t seed) {
        LineOptions options;
        options.chunk_seed = seed;
        OutputLine line(options);
        line.Push(bytes);
        return Drain(line);
    };
    const auto writes = run(7);
    EXPECT_EQ(Joined(writes), bytes);

    std::set<std::size_t> sizes;
    int gaps = 0;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        sizes.insert(writes[i].bytes.size());
        if (i > 0 && writes[i].at > writes[i - 1].at) ++gaps;
    }
    EXPECT_GT(sizes.size(), 10u);
    EXPECT_GT(gaps, static_cast<int>(writes.size()) / 2);

    const auto sizes_of = [](const std::vector<Write>& w) {
        std::vector<std::size_t> s;
        for (const Write& write : w)
            s.push_back(write.bytes.size());
        return s;
    };
    EXPECT_EQ(sizes_of(run(7)), sizes_of(writes));
    EXPECT_NE(sizes_of(run(8)), sizes_of(writes));
}

TEST(OutputLine, ChunkBoundariesHoldWhenTheTerminalTakesLess) {
    LineOptions options;
    options.chunk_seed = 3;
    OutputLine line(options);
    const std::string bytes = Sample(500);
    line.Push(bytes);
    EXPECT_EQ(Joined(Drain(line, 1)), bytes);
}

TEST(OutputLine, BaudPacingKeepsToNineHundredSixtyBytesASecond) {
    LineOptions options;
    options.baud_pace = true;
    OutputLine line(options);
    const std::string bytes = Sample(1920);
    line.Push(bytes);
    const auto writes = Drain(line);
    EXPECT_EQ(Joined(writes), bytes);

    // Never ahead of the line by more than a few bytes of catch-up, at any moment.
    std::size_t sent = 0;
    for (const Write& w : writes) {
        sent += w.bytes.size();
        const auto byte_times = (w.at - kStart) / OutputLine::kByteTime;
        EXPECT_LE(static_cast<long long>(sent), byte_times + 5) << "after " << sent << " bytes";
    }
    const auto took = writes.back().at - kStart;
    EXPECT_GT(took, milliseconds(1950));
    EXPECT_LT(took, milliseconds(2010));
}

TEST(OutputLine, PacingAndChunksTogetherStillDeliverEverything) {
    LineOptions options;
    options.baud_pace = true;
    options.chunk_seed = 11;
    OutputLine line(options);
    const std::string bytes = Sample(960);
    line.Push(bytes);
    const auto writes = Drain(line);
    EXPECT_EQ(Joined(writes), bytes);
    EXPECT_GT(writes.back().at - kStart, milliseconds(990));
}

TEST(OutputLine, GarbageIsSlippedInWithoutLosingOrMovingABytes) {
    LineOptions options;
    options.garbage_every = 100;
    options.garbage_seed = 5;
    OutputLine line(options);
    const std::string bytes = Sample(20'000);
    line.Push(bytes);
    const std::string out = Joined(Drain(line));

    // About one in a hundred: 200 expected.
    ASSERT_GT(out.size(), bytes.size() + 120);
    ASSERT_LT(out.size(), bytes.size() + 280);
    // What was sent is still there, in order, as a subsequence of what went out.
    std::size_t matched = 0;
    for (char c : out) {
        if (matched < bytes.size() && c == bytes[matched]) ++matched;
    }
    EXPECT_EQ(matched, bytes.size());
}

}  // namespace
}  // namespace ovistat::sim
