// The serial port of the platform the programs are built for (POSIX termios or Win32), routed
// together with the network device servers' lines: the one place that chooses it. Called once by
// the window, on the UI thread; the window owns the port it returns.
#pragma once

#include <memory>

#include "link/serial_port.h"

namespace ovistat::app {

std::unique_ptr<link::SerialPort> MakeSystemPort(link::PostToUiThread post_to_ui_thread);

}  // namespace ovistat::app
