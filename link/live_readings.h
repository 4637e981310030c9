// The live readings (the controller's stream after "G"): collects each reading's digits, makes a
// chart point per byte, tells the chunk's points and then its status lines once per chunk, and
// tells the listeners of each closed message. This is the path every streamed byte takes, so the
// per-byte work is a branch, a buffer append and a point put in a buffer kept from chunk to
// chunk; what allocates, formats or calls out happens once per chunk. A mode of the receive
// engine, owned by it; UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "link/engine_wiring.h"
#include "link/message_state.h"
#include "link/protocol_profile.h"
#include "link/reading_texts.h"

namespace ovistat::link {

class LiveReadings {
public:
    LiveReadings(const ProtocolProfile& profile, EngineWiring& wiring, EngineEvents& events);

    // One chunk of the stream as the dispatcher read it; an empty one does nothing.
    void LiveChunk(const std::string& chunk, MessageState& message);
    // The next point goes to X 0 (a command restarts the stream).
    void RestartPoints() { point_counter_ = 0; }
    // Tells the chart it is empty and zeroes readings 1 to 8. Leaves the reading index alone, so an
    // open message goes on with the reading it was at.
    void ClearChart();

private:
    void CompleteReading(MessageState& message);
    void ReportMessage();
    // The chunk's points and the status lines as far as the walk got.
    void TellChunk();
    void WriteStatusLines();
    const std::string& Formatted(std::size_t slot, double value);
    double Value(int reading) const { return values_[static_cast<std::size_t>(reading)]; }

    const ProtocolProfile& profile_;
    EngineWiring& wiring_;
    EngineEvents& events_;

    ReadingTexts texts_;
    std::array<double, 12> values_{};  // [reading] 1 to 11
    // Bit r: reading r of the open message failed conversion (the program's own numbers).
    std::uint16_t stale_ = 0;
    std::int64_t point_counter_ = 0;

    // The chunk's points; kept to reuse its buffer.
    std::vector<LivePoint> points_;
    // The status-line labels, turned into code page 1251 once.
    std::vector<std::string> labels_;
    // The lines as last written, and what is told of them; kept to reuse their buffers.
    std::array<std::string, 4> lines_;
    std::array<StatusLine, 4> told_lines_{};
    // The status lines' numbers as last formatted: values 1 to 11, then the two differences.
    // Values change far less often than chunks arrive, and formatting is the costliest part of a
    // chunk.
    struct FormattedNumber {
        std::uint64_t bits = ~std::uint64_t{0};  // of the value; no live value has these bits
        std::string text;
    };
    std::array<FormattedNumber, 14> formatted_;
};

}  // namespace ovistat::link
