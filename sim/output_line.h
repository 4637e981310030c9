// The simulator's transmit side: a queue of bytes on their way to the program, which decides how
// many may be written at a time and when. It paces them like a 9600-baud line, cuts them into
// random pieces with short gaps, or slips noise bytes in, so the program meets the arrival
// patterns of a real line. Single-threaded; owned by the simulator's main loop.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "sim/controller_model.h"

namespace ovistat::sim {

struct LineOptions {
    bool baud_pace = false;                   // at most about 960 bytes a second, as 9600 8N1
    std::optional<std::uint64_t> chunk_seed;  // random write sizes and gaps
    unsigned garbage_every = 0;               // one noise byte per this many bytes on average
    std::uint64_t garbage_seed = 1;
};

class OutputLine {
public:
    // Ten bit times of 9600 baud.
    static constexpr std::chrono::nanoseconds kByteTime{1'041'667};

    explicit OutputLine(const LineOptions& options);

    // Queues bytes behind the ones already waiting; noise goes in here when asked for.
    void Push(std::string_view bytes);

    bool empty() const { return queued_.size() == sent_; }
    std::size_t pending() const { return queued_.size() - sent_; }

    // The bytes that may be written at `now`: empty while a gap or the pacing holds them back.
    std::string_view Ready(TimePoint now) const;

    // Forgets every byte not yet written.
    void DropPending() { queued_.resize(sent_); }

    // `count` bytes of Ready() were written at `now` (a write may take fewer than offered).
    void Consume(std::size_t count, TimePoint now);

    // When Ready() will offer bytes again, if any are queued.
    std::optional<TimePoint> NextReady() const;

private:
    std::size_t DrawChunk();

    LineOptions options_;
    std::string queued_;
    std::size_t sent_ = 0;

    std::mt19937_64 chunk_random_;
    std::size_t chunk_left_ = 0;
    TimePoint gap_until_{};

    std::mt19937_64 garbage_random_;
    unsigned until_garbage_ = 0;

    TimePoint line_free_{};  // when the paced line has sent everything written so far
};

}  // namespace ovistat::sim
