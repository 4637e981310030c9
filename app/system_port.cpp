#include "app/system_port.h"

#include "serial/posix_serial_port.h"

namespace ovistat::app {

std::unique_ptr<link::SerialPort> MakeSystemPort(link::PostToUiThread post_to_ui_thread) {
    return std::make_unique<serial::PosixSerialPort>(std::move(post_to_ui_thread));
}

}  // namespace ovistat::app
