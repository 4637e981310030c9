/*
 * Plays a serial device from one receive queue and an open flag: Arrive appends to the queue, Read
 * takes from its front, and Open, Vanish and a receive Discard empty it.
 */
#include "tests/support/scripted_port.h"

#include <algorithm>

#include "link/serial_texts.h"

namespace ovistat::link::testing {

void ScriptedPort::Arrive(std::string_view bytes) {
    incoming += bytes;
    // The count is everything unread: 2 bytes landing on 3 left over report 5.
    if (open_ && !incoming.empty() && on_rx_char) on_rx_char(static_cast<int>(incoming.size()));
}

void ScriptedPort::Vanish() {
    if (!open_) return;
    // Closed before on_lost runs, so its handler can open the port again.
    open_ = false;
    incoming.clear();
    if (on_lost) on_lost(texts::kDeviceLost);
}

std::vector<std::string> ScriptedPort::ListPorts() {
    if (fail_listing) throw SerialError(texts::kPortListFailed);
    return ports;
}

void ScriptedPort::SetPortName(const std::string& name) {
    if (open_) throw SerialError(texts::kPropertyWhileOpen);
    name_ = name;
}

void ScriptedPort::Open() {
    if (open_) return;
    if (name_.empty()) throw SerialError(texts::kNoSuchPort);
    // Drops bytes that came in while the port was closed.
    incoming.clear();
    open_ = true;
}

void ScriptedPort::Close() {
    ++closes;
    if (!open_) return;
    if (fail_close) throw SerialError(texts::kEscapeCommFunctionFailed);
    open_ = false;
}

void ScriptedPort::Discard(bool receive, bool transmit) {
    if (!open_ || fail_discard) throw SerialError(texts::kPurgeCommFailed);
    if (!receive && !transmit) return;
    if (receive) incoming.clear();
    log.push_back(transmit ? "discard" : "discard-rx");
}

std::string ScriptedPort::Read(int max_bytes) {
    if (!open_ || fail_read) throw SerialError(texts::kReadFailed);
    // Tested before the cast, which would turn -1 into a huge count.
    if (max_bytes <= 0) return {};
    const std::size_t n = std::min(incoming.size(), static_cast<std::size_t>(max_bytes));
    std::string out = incoming.substr(0, n);
    incoming.erase(0, n);
    return out;
}

void ScriptedPort::Write(std::string_view bytes) {
    ++writes;
    // Runs even for a write that then fails; closing the port in here fails this one.
    if (on_write) on_write(bytes);
    if (!open_) throw SerialError(texts::kWriteFailed);
    // Matched against all attempts so far: after 2 writes, 3 fails the next one alone.
    if (fail_write_at && *fail_write_at == writes) throw SerialError(texts::kWriteFailed);
    written += bytes;
    log.push_back("write:" + std::string(bytes));
}

}  // namespace ovistat::link::testing
