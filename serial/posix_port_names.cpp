#include "serial/posix_port_names.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <system_error>

#if defined(__linux__)
#include <linux/serial.h>
#endif

#include "link/serial_port.h"
#include "link/serial_texts.h"

namespace ovistat::serial {

using link::SerialError;
namespace texts = link::texts;

namespace {

namespace fs = std::filesystem;

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The UART type the serial core reports, -1 when it cannot be told. 0 is PORT_UNKNOWN: the
// 8250 driver registers ttyS0..ttyS31 whether or not a chip answers, and those must not be listed.
int UartType(const fs::path& tty_folder, const std::string& name) {
    std::ifstream attribute(tty_folder / "type");
    if (attribute) {
        std::string text;
        std::getline(attribute, text);
        int type = -1;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), type);
        return error == std::errc() ? type : -1;
    }
#if defined(__linux__)
    // Older kernels have no attribute; ask the driver. A placeholder may refuse the open itself.
    const int fd = ::open(("/dev/" + name).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    serial_struct info{};
    const int result = ::ioctl(fd, TIOCGSERIAL, &info);
    ::close(fd);
    return result == 0 ? info.type : 0;
#else
    (void)name;
    return -1;
#endif
}

bool IsSerialPort(const fs::path& tty_folder, const std::string& name) {
    if (StartsWith(name, "ttyUSB") || StartsWith(name, "ttyACM") || StartsWith(name, "rfcomm")) {
        return true;
    }
    std::error_code error;
    if (!fs::exists(tty_folder / "device", error)) return false;  // consoles, ptys, ptmx
    if (StartsWith(name, "ttyS")) return UartType(tty_folder, name) != 0;
    return true;
}

}  // namespace

std::vector<std::string> ListSerialPortsIn(const fs::path& tty_class_folder) {
    std::error_code error;
    fs::directory_iterator entries(tty_class_folder, error);
    if (error) throw SerialError(texts::kPortListFailed);
    std::vector<std::string> names;
    for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
        std::string name = entries->path().filename().string();
        if (IsSerialPort(entries->path(), name)) names.push_back(std::move(name));
    }
    if (error) throw SerialError(texts::kPortListFailed);
    SortPortNames(names);
    return names;
}

std::string DevicePathOf(const std::string& port_name) {
    if (port_name.find('/') != std::string::npos) return port_name;
    return "/dev/" + port_name;
}

}  // namespace ovistat::serial
