// The serial port on POSIX termios (Linux: the watcher uses epoll): a tty at 9600 8N1, raw, no
// flow control, held exclusively. Every operation runs on the UI thread; a watcher thread of the
// port waits for bytes and posts each arrival to the UI thread without waiting for it to run,
// arrivals meanwhile joining the notification already pending. Owned by the main window (or a
// test) for the whole run; the destructor closes the port.
//
// Bytes a handler leaves unread are reported again with the next arrival, not before. When the
// device vanishes the port closes itself and then raises on_lost once. A handler may close the
// port; one that throws does not stop the watching (the exception leaves the posted task).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/serial_port.h"
#include "serial/posix_port_lock.h"

namespace ovistat::serial {

class PosixSerialPort final : public link::SerialPort {
public:
    // The watcher thread posts through it; a task may outlive the port: it then does nothing.
    using PostToUiThread = link::PostToUiThread;

    // Lock files go to the system's lock folder.
    explicit PosixSerialPort(PostToUiThread post_to_ui_thread);
    // Lock files go to `lock_folder`; an empty one means flock() alone.
    PosixSerialPort(PostToUiThread post_to_ui_thread, std::filesystem::path lock_folder);
    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    // The ttys under /sys/class/tty that are serial ports (see ListSerialPortsIn).
    std::vector<std::string> ListPorts() override;
    void SetPortName(const std::string& name) override;
    const std::string& PortName() const override { return name_; }
    void Open() override;
    // Drops DTR and RTS, stops the watcher (it never waits for the UI thread), releases the
    // device and its locks; a notification still queued then does nothing.
    void Close() override;
    void Discard(bool receive, bool transmit) override;
    void WriteText(std::string_view text) override;
    void WriteBytes(const void* data, std::size_t count) override;
    std::string Read(int max_bytes) override;
    bool IsOpen() const override { return fd_ >= 0; }

private:
    struct Watch;

    // Close without errors: for a vanished device, a failed open and the destructor.
    void Release() noexcept;
    void HandleLost(const std::string& message);

    PostToUiThread post_;
    std::filesystem::path lock_folder_;
    std::string name_ = "COM1";
    int fd_ = -1;
    LockFile lock_file_;
    std::shared_ptr<Watch> watch_;
    std::thread watcher_;
};

}  // namespace ovistat::serial
