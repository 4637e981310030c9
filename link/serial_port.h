// The serial port as the program needs it: the seam between the receive engine and the operating
// system. Every operation is called on the UI thread and is synchronous; the notifications are
// raised on the UI thread too, one at a time. Owned by the main window for the whole run.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ovistat::link {

// Queues a task to run later on the UI thread; a platform port calls it from its watcher thread to
// raise its notifications there. It must queue, never run the task itself nor wait for it.
using PostToUiThread = std::function<void(std::function<void()>)>;

// Every failure of the port; the message (UTF-8) is the operator's text.
class SerialError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The contract every implementation keeps (the platform ports in serial/ and the tests' scripted
// port alike; tests/serial/serial_port_contract_test.cpp runs it on each). The texts named are
// those of serial_texts.h.
//
// - Closed (never opened, closed, or its device vanished): Discard, WriteText, WriteBytes and
//   Read fail with kPurgeCommFailed, kWriteFailed, kWriteFailed and kReadFailed, whatever their
//   arguments (an empty write and a zero-byte read included); Close does nothing; no
//   notification is raised.
// - Open starts with both queues empty; a name that names no device (the empty one included)
//   fails with kNoSuchPort and leaves the port closed.
// - A vanished device closes the port first and then raises on_lost once with kDeviceLost; the
//   port then acts closed, and Open works again.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Names of the serial ports the system knows, case-insensitively sorted (COM1, COM10, COM2).
    virtual std::vector<std::string> ListPorts() = 0;
    // A listed name or a path typed by the operator. Fails with kPropertyWhileOpen while open.
    virtual void SetPortName(const std::string& name) = 0;
    virtual const std::string& PortName() const = 0;
    // Exclusive access, fixed line settings; does nothing when already open.
    virtual void Open() = 0;
    // Does nothing when closed. Never waits for a notification that is itself waiting.
    virtual void Close() = 0;
    // Empties the queues asked for; with neither asked it does nothing (on an open port).
    virtual void Discard(bool receive, bool transmit) = 0;
    // Returns once the bytes are written or at the write time-out; an empty text sends nothing.
    virtual void WriteText(std::string_view text) = 0;
    virtual void WriteBytes(const void* data, std::size_t count) = 0;
    // Returns at once with what has arrived: at most max_bytes, possibly none. A max_bytes of 0
    // or less reads nothing and returns empty.
    virtual std::string Read(int max_bytes) = 0;
    virtual bool IsOpen() const = 0;

    // Bytes received: `count` bytes were waiting when it was raised (never 0). Bytes the handler
    // leaves unread come again with the next arrival, not before. Notifications never overlap,
    // not even when a handler runs a nested event loop: arrivals while one is pending or running
    // join into at most one more, raised after the handler has returned.
    std::function<void(int count)> on_rx_char;
    // The device vanished while open; raised once, after the port has been closed.
    std::function<void(const std::string& message)> on_lost;
};

}  // namespace ovistat::link
