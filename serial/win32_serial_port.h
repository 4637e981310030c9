// The serial port on Win32: a COM port at 9600 8N1 without flow control, opened for overlapped
// I/O and held exclusively. Every operation runs on the UI thread; a watcher thread of the port
// waits on WaitCommEvent for bytes and, where that event never comes (wine on a pseudo-terminal
// completes it at once with an error), polls ClearCommError every few milliseconds instead; it
// hands each arrival to the UI thread through the post function, never waiting for the UI
// thread. Owned by the window (or a test) for the whole run; the destructor closes the port.
//
// Bytes a handler leaves unread are reported again with the next arrival, not before. When the
// device vanishes (an unplugged adapter) the port closes itself and then raises on_lost once.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/serial_port.h"

namespace ovistat::serial {

class Win32SerialPort final : public link::SerialPort {
public:
    explicit Win32SerialPort(link::PostToUiThread post_to_ui_thread);
    ~Win32SerialPort() override;
    Win32SerialPort(const Win32SerialPort&) = delete;
    Win32SerialPort& operator=(const Win32SerialPort&) = delete;

    // The COM ports the system has now (the registry's serial device map), sorted as
    // PortNameLess does: COM1, COM10, COM2.
    std::vector<std::string> ListPorts() override;
    void SetPortName(const std::string& name) override;
    const std::string& PortName() const override { return name_; }
    void Open() override;
    void Close() override;
    void Discard(bool receive, bool transmit) override;
    void WriteText(std::string_view text) override;
    void WriteBytes(const void* data, std::size_t count) override;
    std::string Read(int max_bytes) override;
    bool IsOpen() const override { return watch_ != nullptr; }

private:
    struct Watch;

    void Release() noexcept;
    void HandleLost(const std::string& message);

    link::PostToUiThread post_;
    std::string name_ = "COM1";
    std::shared_ptr<Watch> watch_;
    std::thread watcher_;
};

// "COM5" names the device \\.\COM5; a name with a backslash is a device path typed as it is.
std::wstring Win32DevicePathOf(const std::string& port_name);

}  // namespace ovistat::serial
