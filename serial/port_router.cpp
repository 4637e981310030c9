/*
 * Presents a system port and a network port as one, with the name deciding which is active. Both
 * ports' notifications are wired at construction to handlers that capture the router's address, so
 * it must not move while they can still fire.
 */
#include "serial/port_router.h"

#include <stdexcept>
#include <utility>

#include "link/serial_texts.h"
#include "serial/network_port_name.h"

namespace ovistat::serial {

PortRouter::PortRouter(std::unique_ptr<link::SerialPort> system_port,
                       std::unique_ptr<link::SerialPort> network_port)
    : system_(std::move(system_port)), network_(std::move(network_port)), active_(system_.get()) {
    if (!system_ || !network_) throw std::invalid_argument("PortRouter needs both ports");
    Forward(*system_);
    Forward(*network_);
}

void PortRouter::Forward(link::SerialPort& port) {
    // Read at the time of the notification: the window may set its handlers after wiring.
    port.on_rx_char = [this](int count) {
        // The copy keeps the running handler alive even if it replaces on_rx_char.
        const auto handler = on_rx_char;
        if (handler) handler(count);
    };
    port.on_lost = [this](const std::string& message) {
        const auto handler = on_lost;
        if (handler) handler(message);
    };
}

void PortRouter::SetPortName(const std::string& name) {
    if (active_->IsOpen()) throw link::SerialError(link::texts::kPropertyWhileOpen);
    link::SerialPort& chosen = IsNetworkPortName(name) ? *network_ : *system_;
    // The name is set before the switch: if the port throws, the previous one stays active.
    chosen.SetPortName(name);
    active_ = &chosen;
}

}  // namespace ovistat::serial
