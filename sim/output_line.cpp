#include "sim/output_line.h"

#include <algorithm>

namespace ovistat::sim {
namespace {

// How far the paced line may catch up after the process woke late: a few bytes, so a sleepy
// scheduler does not slow the line down, but no burst a real UART could not make.
constexpr long kCatchUpBytes = 4;
constexpr std::size_t kLargestChunk = 24;
constexpr std::chrono::microseconds kLongestGap{3000};

}  // namespace

OutputLine::OutputLine(const LineOptions& options)
    : options_(options),
      chunk_random_(options.chunk_seed.value_or(0)),
      // The readings draw from the same seed; the noise must not repeat their pattern.
      garbage_random_(options.garbage_seed ^ 0x9E3779B97F4A7C15ULL) {
    if (options_.chunk_seed) chunk_left_ = DrawChunk();
    if (options_.garbage_every > 0) {
        until_garbage_ = std::uniform_int_distribution<unsigned>(
            1, 2 * options_.garbage_every - 1)(garbage_random_);
    }
}

void OutputLine::Push(std::string_view bytes) {
    // Drop what has gone out, so a long run does not keep the whole conversation.
    if (sent_ > 0 && sent_ == queued_.size()) {
        queued_.clear();
        sent_ = 0;
    }
    if (options_.garbage_every == 0) {
        queued_ += bytes;
        return;
    }
    for (char byte : bytes) {
        if (--until_garbage_ == 0) {
            queued_ +=
                static_cast<char>(std::uniform_int_distribution<int>(0, 255)(garbage_random_));
            until_garbage_ = std::uniform_int_distribution<unsigned>(
                1, 2 * options_.garbage_every - 1)(garbage_random_);
        }
        queued_ += byte;
    }
}

std::string_view OutputLine::Ready(TimePoint now) const {
    if (empty() || now < gap_until_) return {};
    std::size_t count = pending();
    if (options_.chunk_seed) count = std::min(count, chunk_left_);
    if (options_.baud_pace) {
        if (now < line_free_) return {};
        const auto slots = static_cast<std::size_t>((now - line_free_) / kByteTime) + 1;
        count = std::min({count, slots, static_cast<std::size_t>(kCatchUpBytes)});
    }
    return std::string_view(queued_).substr(sent_, count);
}

std::size_t OutputLine::DrawChunk() {
    return std::uniform_int_distribution<std::size_t>(1, kLargestChunk)(chunk_random_);
}

void OutputLine::Consume(std::size_t count, TimePoint now) {
    if (count == 0) return;
    sent_ += count;
    if (options_.baud_pace) {
        line_free_ = std::max(line_free_, now - kCatchUpBytes * kByteTime) +
                     static_cast<long>(count) * kByteTime;
    }
    if (options_.chunk_seed) {
        chunk_left_ -= std::min(chunk_left_, count);
        if (chunk_left_ == 0) {
            chunk_left_ = DrawChunk();
            const auto gap =
                std::uniform_int_distribution<long>(0, kLongestGap.count())(chunk_random_);
            gap_until_ = now + std::chrono::microseconds(gap);
        }
    }
    if (empty()) {
        queued_.clear();
        sent_ = 0;
    } else if (sent_ >= 64 * 1024) {
        // A line that never quite empties (a slow reader) must not keep everything it sent.
        queued_.erase(0, sent_);
        sent_ = 0;
    }
}

std::optional<TimePoint> OutputLine::NextReady() const {
    if (empty()) return std::nullopt;
    TimePoint at = gap_until_;
    if (options_.baud_pace) at = std::max(at, line_free_);
    return at;
}

}  // namespace ovistat::sim
