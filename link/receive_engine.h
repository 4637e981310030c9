// The controller's receive engine and command set: cuts the byte stream into messages by their
// letter, hands each message to the step of its mode (upload, live readings, transmission or
// code listing), and sends the single-letter commands. Runs on the UI thread, one notification
// at a time; owned by the main window for the whole run.
//
// DRAFT of the public surface the window codes against; the engine's author may add to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/engine_ports.h"
#include "link/protocol_profile.h"
#include "link/serial_port.h"
#include "schedule/grid_store.h"
#include "schedule/value_codes.h"

namespace ovistat::link {

enum class ReceiveMode { kIdle = 0, kScheduleUpload = 1, kLiveReadings = 2, kScheduleDownload = 3, kAcknowledge = 4 };

// The window parts the engine writes to; all must outlive the engine.
struct EngineWiring {
    SerialPort& port;
    schedule::GridStore& grid;
    Gauge& gauge;
    SeriesSet& series;
    CheckBoxes& checks;
    StatusBox& status;
    ControlStates& controls;
    ErrorReport& errors;
    char decimal_separator;
    // The pause after every code of the transmission; tests pass one that returns at once.
    std::function<void(std::chrono::milliseconds)> pause;
};

class ReceiveEngine {
public:
    ReceiveEngine(const ProtocolProfile& profile, EngineWiring wiring);

    // One bytes-received notification; `count` bytes were waiting (never 0). Errors are caught
    // here and reported through ErrorReport; reception goes on.
    void BCom1RxChar(int count);

    // Commands. Errors of the port leave these as SerialError for the window's error display.
    std::vector<std::string> ListPorts();
    void Connect(const std::string& port_name);  // Button1
    void Disconnect();                           // Button2
    void WriteSchedule();                        // Button3, "S"
    void ReadSchedule();                         // Button4, "R"
    void StartLive();                            // Button5, "G"
    void StopLive();                             // Button6, "D"
    void ClearChart();                           // Button7
    // The device vanished: the port is closed already; back to the disconnected state.
    void DeviceLost(const std::string& message);

    // FormCreate step 1.
    void ClearMessageOpen();

    // State, for the window and for tests.
    bool MessageOpen() const;
    ReceiveMode Mode() const;
    std::int64_t PointCounter() const;
    double LiveValue(int reading) const;  // 1 to 11
    const schedule::ScheduleCodes& Codes() const;
    const schedule::DecodedSchedule& Decoded() const;
};

}  // namespace ovistat::link
