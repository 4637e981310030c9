// A serial line on a device server on the network, behind the SerialPort contract:
// "tcp://HOST:PORT" (the line's bytes on a raw TCP connection) or "rfc2217://HOST:PORT" (telnet
// with the COM port option, which sets the server's line to 9600 8N1 without flow control). Every
// operation runs on the UI thread; a watcher thread of the port receives from the connection into a
// queue of the port and posts a notification to the UI thread per arrival, never waiting for the UI
// thread. A connection lost or closed by the server is a vanished device. Owned by whoever owns the
// port router (the window, or a test); the destructor closes the connection.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/serial_port.h"

namespace ovistat::serial {

class NetworkSerialPort final : public link::SerialPort {
public:
    explicit NetworkSerialPort(link::PostToUiThread post_to_ui_thread);
    ~NetworkSerialPort() override;
    NetworkSerialPort(const NetworkSerialPort&) = delete;
    NetworkSerialPort& operator=(const NetworkSerialPort&) = delete;

    // Network lines are not discovered: the operator names them (the settings keep the names).
    std::vector<std::string> ListPorts() override { return {}; }
    void SetPortName(const std::string& name) override;
    const std::string& PortName() const override { return name_; }
    // Connects (a few seconds at most) and, for RFC 2217, waits for the server to confirm the
    // line settings. A name that is no network name fails with kNoSuchPort.
    void Open() override;
    void Close() override;
    // Empties our receive queue (writes leave nothing queued on our side).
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
    std::string name_;
    std::shared_ptr<Watch> watch_;
    std::thread watcher_;
};

}  // namespace ovistat::serial
