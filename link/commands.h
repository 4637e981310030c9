// The single-byte commands as every part of the engine writes them: the byte on the line, then
// the listeners told. UI thread, called by the command set and by the modes that answer the
// controller.
#pragma once

#include <string_view>

#include "link/engine_events.h"
#include "link/serial_port.h"

namespace ovistat::link {

// Errors of the port leave as SerialError; the listeners hear only of a byte that went out.
inline void SendCommand(SerialPort& port, EngineEvents& events, char command) {
    port.WriteText(std::string_view(&command, 1));
    events.CommandSent(command);
}

}  // namespace ovistat::link
