// The main program's answer to the controller's "O" (its acknowledgement of "K"): every later
// event of the message applies the connected state again. A mode of the receive engine, owned by
// it; UI thread only. The compact program has no such mode.
#pragma once

#include "link/engine_ports.h"

namespace ovistat::link {

class Acknowledge {
public:
    explicit Acknowledge(ControlStates& controls) : controls_(controls) {}

    void Step() { controls_.ApplyConnected(); }

private:
    ControlStates& controls_;
};

}  // namespace ovistat::link
