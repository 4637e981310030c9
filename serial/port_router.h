// The one port the window holds: the platform's serial port for the system's own names and the
// network port for "tcp://" and "rfc2217://" names, chosen by the name set. It keeps the
// SerialPort contract itself and passes each call to the port chosen; the notifications of either
// are raised as its own. On the UI thread like the ports it holds; owned by the window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "link/serial_port.h"

namespace ovistat::serial {

class PortRouter final : public link::SerialPort {
public:
    PortRouter(std::unique_ptr<link::SerialPort> system_port,
               std::unique_ptr<link::SerialPort> network_port);

    // The system's ports; network names come from the operator and the settings.
    std::vector<std::string> ListPorts() override { return system_->ListPorts(); }
    void SetPortName(const std::string& name) override;
    const std::string& PortName() const override { return active_->PortName(); }
    void Open() override { active_->Open(); }
    void Close() override { active_->Close(); }
    void Discard(bool receive, bool transmit) override { active_->Discard(receive, transmit); }
    void WriteText(std::string_view text) override { active_->WriteText(text); }
    void WriteBytes(const void* data, std::size_t count) override {
        active_->WriteBytes(data, count);
    }
    std::string Read(int max_bytes) override { return active_->Read(max_bytes); }
    bool IsOpen() const override { return active_->IsOpen(); }

private:
    void Forward(link::SerialPort& port);

    std::unique_ptr<link::SerialPort> system_;
    std::unique_ptr<link::SerialPort> network_;
    link::SerialPort* active_;
};

}  // namespace ovistat::serial
