// Naming and listing of the serial ports on a POSIX system: which devices count as serial ports,
// the order the port selector shows them in, and the device file a name stands for. Pure functions
// of the file system, callable from any thread; used by PosixSerialPort and its tests.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "serial/port_name_order.h"

namespace ovistat::serial {

// The sorted names (ttyUSB0, not /dev/ttyUSB0) of the serial ports under a sysfs tty class folder
// (normally /sys/class/tty): every tty backed by a device, except the ttyS placeholders of UARTs
// that are not there, plus the virtual rfcomm lines. Throws SerialError when the folder cannot be
// read; no ports is an empty list.
std::vector<std::string> ListSerialPortsIn(const std::filesystem::path& tty_class_folder);

// A bare name from the listing lives in /dev; a name with a "/" is a path the operator typed.
std::string DevicePathOf(const std::string& port_name);

}  // namespace ovistat::serial
