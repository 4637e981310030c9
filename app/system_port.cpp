#include "app/system_port.h"

#include "serial/network_serial_port.h"
#include "serial/port_router.h"
#include "serial/posix_serial_port.h"

namespace ovistat::app {

std::unique_ptr<link::SerialPort> MakeSystemPort(link::PostToUiThread post_to_ui_thread) {
    return std::make_unique<serial::PortRouter>(
        std::make_unique<serial::PosixSerialPort>(post_to_ui_thread),
        std::make_unique<serial::NetworkSerialPort>(post_to_ui_thread));
}

}  // namespace ovistat::app
