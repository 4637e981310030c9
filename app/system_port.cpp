#include "app/system_port.h"

#if defined(_WIN32)
#include "serial/win32_serial_port.h"
#else
#include "serial/network_serial_port.h"
#include "serial/port_router.h"
#include "serial/posix_serial_port.h"
#endif

namespace ovistat::app {

std::unique_ptr<link::SerialPort> MakeSystemPort(link::PostToUiThread post_to_ui_thread) {
#if defined(_WIN32)
    // The network lines speak POSIX sockets; on Windows the COM ports alone, for now.
    return std::make_unique<serial::Win32SerialPort>(std::move(post_to_ui_thread));
#else
    return std::make_unique<serial::PortRouter>(
        std::make_unique<serial::PosixSerialPort>(post_to_ui_thread),
        std::make_unique<serial::NetworkSerialPort>(post_to_ui_thread));
#endif
}

}  // namespace ovistat::app
