// The window parts the receive engine and its modes write to, as one bundle handed to the engine
// when the window builds it. All on the UI thread; every part must outlive the engine.
#pragma once

#include <chrono>
#include <functional>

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
    // The pause after every code of the write; tests pass one that returns at once. Left empty,
    // the engine sleeps.
    std::function<void(std::chrono::milliseconds)> pause;
    EngineEvents* events = nullptr;  // nullptr: nobody listens
};

}  // namespace ovistat::link
