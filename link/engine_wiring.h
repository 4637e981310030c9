// The window parts the receive engine and its modes write to, as one bundle handed to the engine
// when the window builds it. All on the UI thread; every part must outlive the engine.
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
    Gauge& gauge;
    SeriesSet& series;
    CheckBoxes& checks;
    StatusBox& status;
    ControlStates& controls;
    ErrorReport& errors;
    char decimal_separator;
    // Waits out the pause after every code of the write. nullptr: no pause, the codes follow
    // each other at once (a peer that keeps up without the gap).
    CodePacer* pacer;
    EngineEvents* events = nullptr;  // nullptr: nobody listens
};

}  // namespace ovistat::link
