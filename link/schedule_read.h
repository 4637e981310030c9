// Reading the schedule (the controller's reply to "R"): sorts the reply's bytes into the schedule
// codes by field and group and, once the reply has passed its 31st group, decodes the groups the
// grid shows into it. A mode of the receive engine, owned by it; UI thread only.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "link/engine_wiring.h"
#include "link/message_state.h"
#include "link/protocol_profile.h"
#include "schedule/value_codes.h"

namespace ovistat::link {

// A read whose reply holds a code that is no integer: its message names the table's row and
// column and keeps the conversion's own text.
class ReadIncompleteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ScheduleRead {
public:
    // `codes` is the engine's table, shared with the write and the code listing.
    ScheduleRead(const ProtocolProfile& profile, EngineWiring& wiring, EngineEvents& events,
                 schedule::ScheduleCodes& codes)
        : profile_(profile), wiring_(wiring), events_(events), codes_(codes) {}

    // One chunk of the reply as the dispatcher read it (possibly empty). Every chunk after the
    // 31st group decodes into the grid again, as the controller's program always did; the
    // listeners hear of the decode once per reply. Throws ReadIncompleteError at the first group
    // that does not decode; the groups before it are in the grid.
    void UploadChunk(const std::string& chunk, MessageState& message);

private:
    // The message of a read that stopped at `group`.
    std::string Incomplete(int group, std::string_view reason) const;

    const ProtocolProfile& profile_;
    EngineWiring& wiring_;
    EngineEvents& events_;
    schedule::ScheduleCodes& codes_;
    schedule::DecodedSchedule decoded_;
    // The byte before, which a value's code starts with; a line end empties it.
    std::string previous_byte_;
};

}  // namespace ovistat::link
