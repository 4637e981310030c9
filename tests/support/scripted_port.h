// A serial port in memory that keeps the SerialPort contract as the platform ports do (closed-port
// failures, zero-byte reads, a vanishing device), scripted by its owner: bytes arrive when told,
// every write and discard lands in one log, and chosen operations fail on request. Used by the
// engine tests, the window tests, the benchmarks and the fuzz target. Single-threaded: its
// notifications are raised synchronously, inside Arrive(), on the caller's thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/serial_port.h"

namespace ovistat::link::testing {

class ScriptedPort : public SerialPort {
public:
    // Bytes waiting in the receive queue.
    std::string incoming;
    // Everything written, in order, as raw bytes.
    std::string written;
    // Discards, writes and (pushed by whoever pauses) the transmission's pauses in call order:
    // "discard", "discard-rx", "write:<bytes>", "pause".
    std::vector<std::string> log;
    std::vector<std::string> ports = {"COM1", "COM10", "COM2"};
    // Fail the write with this number (1 = the next one), every listing, discard, read or close.
    std::optional<int> fail_write_at;
    bool fail_listing = false;
    bool fail_discard = false;
    bool fail_read = false;
    bool fail_close = false;
    int writes = 0;  // attempted writes, failed ones included
    int closes = 0;  // calls of Close, on an open port or not
    // Called before each write is recorded, with the bytes about to go out.
    std::function<void(std::string_view)> on_write;

    // Bytes come in; then, when anything waits and the port is open, one notification with the
    // count waiting.
    void Arrive(std::string_view bytes);
    // Bytes come in without a notification: the owner raises it (with any count) itself.
    void Feed(std::string_view bytes) { incoming += bytes; }
    // The device goes away: the port closes itself, then raises on_lost once.
    void Vanish();

    std::vector<std::string> ListPorts() override;
    void SetPortName(const std::string& name) override;
    const std::string& PortName() const override { return name_; }
    void Open() override;
    void Close() override;
    void Discard(bool receive, bool transmit) override;
    void WriteText(std::string_view text) override { Write(text); }
    void WriteBytes(const void* data, std::size_t count) override {
        Write(std::string_view(static_cast<const char*>(data), count));
    }
    std::string Read(int max_bytes) override;
    bool IsOpen() const override { return open_; }

private:
    void Write(std::string_view bytes);

    std::string name_ = "COM1";
    bool open_ = false;
};

}  // namespace ovistat::link::testing
