// Writing the schedule (the main program's answer to the controller's "S"): the whole table as
// 256 paced codes, the trailing byte and "E"; and the controller's "E" after a write, which asks
// for the read-back. A mode of the receive engine, owned by it; UI thread only. The write goes
// out one step at a time: the engine waits out the pause after each code through its pacer, so
// the thread is free between two codes while the controller gets the gaps it needs.
#pragma once

#include <array>
#include <chrono>
#include <string>
#include <string_view>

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

    // The write begins: both queues emptied, so no stale byte is taken for the controller's; the
    // preamble's first code is next.
    void Begin();
    // What comes next goes out: one code, row by row, and true (the pause, then the next step);
    // or, once every code and the pause after it are done, the trailing byte and "E" (the
    // message closes just before "E"), and false. A failing write ends the write and leaves as
    // SerialError naming where it stopped.
    bool SendNext(MessageState& message);
    // A write goes on between Begin and the step that sent "E" or failed.
    bool Active() const { return active_; }
    // Ends the write before its end, for `reason`; the operator's text of where it stopped.
    std::string Abandon(std::string_view reason);

    // The controller's "E": the message closes and the read-back is asked for.
    void HandleEndLetter(MessageState& message);

private:
    EngineWiring& wiring_;
    EngineEvents& events_;
    schedule::ScheduleCodes& codes_;
    bool active_ = false;
    int row_ = 0;
    int field_ = 1;  // the next code, 1 to 8, of row_; row_ == kRows: the end is next
    std::array<std::array<std::string, schedule::kFieldCount>, kRows> sent_;
    std::string outgoing_code_;  // kept to reuse its buffer
};

}  // namespace ovistat::link
