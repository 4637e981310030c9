// What the receive engine and its modes work with, as one bundle handed to the engine when the
// window builds it: the port, the grid, the window's control states and error report, and the
// listener its events go to. All on the UI thread; every part must outlive the engine.
#pragma once

#include "link/code_pacer.h"
#include "link/engine_events.h"
#include "link/engine_ports.h"
#include "link/serial_port.h"
#include "schedule/grid_store.h"

namespace ovistat::link {

struct EngineWiring {
    SerialPort& port;
    schedule::GridStore& grid;
    ControlStates& controls;
    ErrorReport& errors;
    char decimal_separator;
    // Waits out the pause after every code of the write. nullptr: no pause, the codes follow
    // each other at once (a peer that keeps up without the gap).
    CodePacer* pacer;
    EngineEvents* events = nullptr;  // nullptr: nobody listens, nothing is shown
};

}  // namespace ovistat::link
