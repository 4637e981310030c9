// The serial port of the system the program runs on, with its notifications posted to the UI
// thread through `context`'s event queue (so they stop once `context` is gone). Made once by
// the window, UI thread.
#pragma once

#include <memory>

#include "link/serial_port.h"

class QObject;

namespace ovistat::ui {

std::unique_ptr<link::SerialPort> MakeSystemPort(QObject* context);

}  // namespace ovistat::ui
