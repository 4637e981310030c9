// The controller's receive engine and command set: cuts the byte stream into messages by their
// letter, hands each message to the step of its mode (upload, live readings, transmission or
// code listing), and sends the single-letter commands. Runs on the UI thread, one notification
// at a time; owned by the main window for the whole run.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "link/engine_events.h"
#include "link/engine_ports.h"
#include "link/live_readings.h"
#include "link/protocol_profile.h"
#include "link/serial_port.h"
#include "schedule/grid_store.h"
#include "schedule/value_codes.h"

namespace ovistat::link {

enum class ReceiveMode {
    kIdle = 0,
    kScheduleUpload = 1,
    kLiveReadings = 2,
    kScheduleDownload = 3,
    kAcknowledge = 4
};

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
    // The pause after every code of the transmission; tests pass one that returns at once. Left
    // empty, the engine sleeps.
    std::function<void(std::chrono::milliseconds)> pause;
    EngineEvents* events = nullptr;  // nullptr: nobody listens
};

class ReceiveEngine {
public:
    // The gap the controller gets after each code of the transmission. A timed pause rather than
    // a count, so the controller sees the same pace on any processor.
    static constexpr std::chrono::milliseconds kCodePause{15};
    // The one byte between the last code and "E". A controller that waits for it still gets it;
    // one that scans for the "E" skips it.
    static constexpr unsigned char kTrailingByte = 0x00;
    // Reading indices 0 to this have a reading text.
    static constexpr int kLastReadingIndex = ReadingTexts::kLastIndex;

    ReceiveEngine(const ProtocolProfile& profile, EngineWiring wiring);

    // One bytes-received notification; `count` bytes were waiting (never 0). Errors are caught
    // here and reported through ErrorReport; reception goes on.
    void BCom1RxChar(int count);

    // Commands. Errors of the port leave these as SerialError for the window's error display.
    std::vector<std::string> ListPorts();
    // When "K" cannot be written the port is closed again before the error leaves, so the
    // operator can simply connect once more.
    void Connect(const std::string& port_name);  // Button1
    void Disconnect();                           // Button2
    void WriteSchedule();                        // Button3, "S"
    void ReadSchedule();                         // Button4, "R"
    void StartLive();                            // Button5, "G"
    void StopLive();                             // Button6, "D"
    // Leaves the reading index alone, so an open message goes on with the reading it was at.
    void ClearChart();  // Button7
    // The device vanished: the port is closed already; back to the disconnected state, and the
    // message goes to ErrorReport. The message state stays as it was.
    void DeviceLost(const std::string& message);

    // FormCreate step 1.
    void ClearMessageOpen();

    // State, for the window and for tests.
    const ProtocolProfile& Profile() const { return profile_; }
    bool MessageOpen() const { return message_open_; }
    ReceiveMode Mode() const { return mode_; }
    std::int64_t PointCounter() const { return point_counter_; }
    double LiveValue(int reading) const;  // 1 to 11; 0 outside
    const schedule::ScheduleCodes& Codes() const { return codes_; }
    const schedule::DecodedSchedule& Decoded() const { return decoded_; }
    // What the last read of the port returned.
    const std::string& Chunk() const { return chunk_; }
    std::int32_t FieldCounter() const { return field_counter_; }
    std::int32_t DayCounter() const { return day_counter_; }
    std::int32_t LineEndCounter() const { return line_end_counter_; }
    std::int32_t ReadingIndex() const { return reading_index_; }
    // Empty for an index past kLastReadingIndex.
    std::string_view ReadingText(int index) const { return reading_texts_.Get(index); }

private:
    void Dispatch(int count);
    void ApplyLetter(char letter);
    void Report(const std::exception& error);

    // Schedule upload.
    void UploadChunk(int count);
    // Schedule transmission (main) and code listing (compact), both on "S".
    void SendSchedule();
    void HandleEndLetter();
    void ListScheduleCodes();
    // Live readings.
    void LiveChunk(int count);
    void CompleteReading();
    void InitStatusLabels();
    void WriteStatusLines();
    const std::string& Formatted(std::size_t slot, double value);

    void Pause(std::chrono::milliseconds length);
    EngineEvents& Events();
    // Writes a one-byte command and tells the listeners.
    void SendCommand(char command);
    void ReportLiveMessage();

    const ProtocolProfile& profile_;
    EngineWiring wiring_;

    // The dispatcher's state.
    bool message_open_ = false;
    ReceiveMode mode_ = ReceiveMode::kIdle;
    std::string chunk_;

    // Per-message counters; each message start sets them.
    std::int32_t field_counter_ = -1;
    std::int32_t day_counter_ = 1;
    std::int32_t line_end_counter_ = 0;
    std::int32_t reading_index_ = 1;

    // Schedule state shared by the upload and the transmission.
    schedule::ScheduleCodes codes_;
    schedule::DecodedSchedule decoded_;
    std::string previous_byte_;
    std::string outgoing_code_;

    // Live readings.
    ReadingTexts reading_texts_;
    std::array<double, 12> live_values_{};  // [reading] 1 to 11
    std::int64_t point_counter_ = 0;

    // The status-line labels, turned into code page 1251 once.
    std::vector<std::string> labels_;
    std::string line_;  // kept to reuse its buffer
    // The status lines' numbers as last formatted: live values 1 to 11, then the two
    // differences. Values change far less often than chunks arrive, and formatting is the
    // costliest part of a chunk.
    struct FormattedNumber {
        std::uint64_t bits = ~std::uint64_t{0};  // of the value; no live value has these bits
        std::string text;
    };
    std::array<FormattedNumber, 14> formatted_;
};

}  // namespace ovistat::link
