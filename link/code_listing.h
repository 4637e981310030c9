// The compact program's answer to the controller's "S": instead of writing the schedule, it lists
// the codes of rows 0 to 31 for the status memo, one entry per code, told a row at a time. A mode
// of the receive engine, owned by it; UI thread only.
#pragma once

#include "link/engine_wiring.h"
#include "schedule/value_codes.h"

namespace ovistat::link {

class CodeListing {
public:
    // `codes` is the engine's table, shared with the read and the write.
    CodeListing(EngineWiring& wiring, EngineEvents& events, schedule::ScheduleCodes& codes)
        : wiring_(wiring), events_(events), codes_(codes) {}

    // Throws ConversionError at a row whose parts are no integers; the rows before it are listed.
    void ListScheduleCodes();

private:
    EngineWiring& wiring_;
    EngineEvents& events_;
    schedule::ScheduleCodes& codes_;
};

}  // namespace ovistat::link
