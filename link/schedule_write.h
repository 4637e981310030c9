// Writing the schedule (the main program's answer to the controller's "S"): the whole table as
// 256 paced codes, the trailing byte and "E"; and the controller's "E" after a write, which asks
// for the read-back. A mode of the receive engine, owned by it; UI thread only. The pauses block
// the event loop, as they always have: the controller needs the gaps.
#pragma once

#include <chrono>
#include <string>

#include "link/engine_wiring.h"
#include "link/message_state.h"
#include "schedule/value_codes.h"

namespace ovistat::link {

class ScheduleWrite {
public:
    // The gap the controller gets after each code. A timed pause rather than a count, so the
    // controller sees the same pace on any processor.
    static constexpr std::chrono::milliseconds kCodePause{15};
    // The one byte between the last code and "E". A controller that waits for it still gets it;
    // one that scans for the "E" skips it.
    static constexpr unsigned char kTrailingByte = 0x00;
    static constexpr int kRows = 32;  // the preamble row 0 and days 1 to 31

    // `codes` is the engine's table, shared with the read and the code listing.
    ScheduleWrite(EngineWiring& wiring, EngineEvents& events, schedule::ScheduleCodes& codes)
        : wiring_(wiring), events_(events), codes_(codes) {}

    // The write begins: both queues emptied, so no stale byte is taken for the controller's.
    void Begin() { wiring_.port.Discard(true, true); }
    // The codes row by row; the message closes just before "E".
    void Transmit(MessageState& message);
    // The controller's "E": the message closes and the read-back is asked for.
    void AnswerEnd(MessageState& message);

private:
    void Pause(std::chrono::milliseconds length);

    EngineWiring& wiring_;
    EngineEvents& events_;
    schedule::ScheduleCodes& codes_;
    std::string outgoing_code_;  // kept to reuse its buffer
};

}  // namespace ovistat::link
