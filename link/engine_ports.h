// What the receive engine and the commands ask of the window directly, as small interfaces: its
// control states and where a receive error goes. What the window only shows reaches it as the
// engine's events (link/engine_events.h) through the session. The window implements these with
// widgets, the tests with plain recording structs. All on the UI thread. Texts handed across are
// 8-bit code page 1251 bytes, as the core holds them.
#pragma once

#include <string_view>

namespace ovistat::link {

// The window's two control states and its status label.
class ControlStates {
public:
    virtual ~ControlStates() = default;
    virtual void ApplyConnected() = 0;
    virtual void ApplyDisconnected() = 0;
    virtual void SetStatusLabel(std::string_view text) = 0;
};

// Where an error that leaves the receive handler goes: a status area, never a modal box.
class ErrorReport {
public:
    virtual ~ErrorReport() = default;
    virtual void ReportReceiveError(std::string_view message_utf8) = 0;
};

}  // namespace ovistat::link
