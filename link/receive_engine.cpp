// The dispatcher and the command set; the mode steps live in schedule_upload.cpp,
// schedule_download.cpp and live_readings.cpp.
#include "link/receive_engine.h"

#include <algorithm>
#include <thread>

#include "link/engine_texts.h"
#include "schedule/cp1251.h"
#include "schedule/integer_text.h"

namespace ovistat::link {

namespace {

bool IsLineEnd(std::string_view chunk) {
    return chunk == "\r" || chunk == "\n";
}

}  // namespace

ReceiveEngine::ReceiveEngine(const ProtocolProfile& profile, EngineWiring wiring)
    : profile_(profile), wiring_(std::move(wiring)) {
    line_.reserve(128);
    InitStatusLabels();
}

void ReceiveEngine::BCom1RxChar(int count) {
    // A failure ends this event only: the state stays as the failure left it, the operator
    // reads the message in the status area, and the next notification is handled as usual.
    // The port's and the conversions' errors are the expected ones; anything else a window part
    // throws is reported the same way rather than left to unwind through the event loop.
    try {
        Dispatch(std::max(count, 1));
    } catch (const std::exception& error) {
        Report(error);
    }
}

void ReceiveEngine::Dispatch(int count) {
    if (!message_open_) {
        chunk_ = wiring_.port.Read(1);
        // A line end is never a letter: it is the tail of the message before (its last LF
        // arrived in an event of its own). Skip it and keep waiting, instead of going inert.
        int remaining = count - 1;
        while (IsLineEnd(chunk_) && remaining > 0) {
            chunk_ = wiring_.port.Read(1);
            --remaining;
        }
        if (chunk_.empty() || IsLineEnd(chunk_)) return;
        field_counter_ = -1;
        day_counter_ = 1;
        line_end_counter_ = 0;
        reading_index_ = 1;
        mode_ = ReceiveMode::kIdle;
        message_open_ = true;
        Events().MessageStarted(chunk_[0]);
    }

    // Every letter is compared, in table order; at most one can match the whole chunk.
    for (char letter : profile_.message_letters) {
        if (chunk_.size() == 1 && chunk_[0] == letter) ApplyLetter(letter);
    }

    if (mode_ == ReceiveMode::kScheduleDownload) {
        if (profile_.list_codes_on_s) {
            ListScheduleCodes();
        } else {
            SendSchedule();
        }
    }
    if (mode_ == ReceiveMode::kScheduleUpload) UploadChunk(count);
    if (mode_ == ReceiveMode::kLiveReadings) LiveChunk(count);
    if (mode_ == ReceiveMode::kAcknowledge && profile_.acknowledge_step) {
        wiring_.controls.ApplyConnected();
    }
}

void ReceiveEngine::ApplyLetter(char letter) {
    switch (letter) {
        case 'R':
            message_open_ = true;
            mode_ = ReceiveMode::kScheduleUpload;
            break;
        case 'E':
            HandleEndLetter();
            break;
        case 'G':
            message_open_ = true;
            mode_ = ReceiveMode::kLiveReadings;
            break;
        case 'S':
            mode_ = ReceiveMode::kScheduleDownload;
            break;
        case 'O':
            mode_ = ReceiveMode::kAcknowledge;
            break;
        default:
            break;
    }
}

void ReceiveEngine::Report(const std::exception& error) {
    wiring_.errors.ReportReceiveError(error.what());
}

std::vector<std::string> ReceiveEngine::ListPorts() {
    return wiring_.port.ListPorts();
}

void ReceiveEngine::Connect(const std::string& port_name) {
    wiring_.controls.SetStatusLabel(texts::kLabelConnected);
    wiring_.port.SetPortName(port_name);
    wiring_.port.Open();
    if (profile_.send_k_on_connect) {
        try {
            SendCommand('K');
        } catch (const SerialError&) {
            // Left open, the port would refuse the next Connect at its name; the write's error
            // is the one the operator needs to see, so a failing close stays quiet.
            try {
                wiring_.port.Close();
            } catch (const SerialError&) {
            }
            throw;
        }
    }
    wiring_.controls.ApplyConnected();
}

void ReceiveEngine::Disconnect() {
    wiring_.port.Close();
    wiring_.controls.SetStatusLabel(texts::kLabelDisconnected);
    wiring_.controls.ApplyDisconnected();
}

void ReceiveEngine::WriteSchedule() {
    if (profile_.discard_before_commands) wiring_.port.Discard(true, true);
    if (wiring_.port.IsOpen()) {
        SendCommand('S');
        message_open_ = false;
    }
}

void ReceiveEngine::ReadSchedule() {
    if (profile_.discard_before_commands) wiring_.port.Discard(true, true);
    SendCommand('R');
    message_open_ = false;
    point_counter_ = 0;
}

void ReceiveEngine::StartLive() {
    if (profile_.discard_before_commands) wiring_.port.Discard(true, true);
    SendCommand('G');
    message_open_ = false;
    point_counter_ = 0;
}

void ReceiveEngine::StopLive() {
    if (profile_.discard_before_commands) wiring_.port.Discard(true, true);
    SendCommand('D');
    point_counter_ = 0;
}

void ReceiveEngine::DeviceLost(const std::string& message) {
    wiring_.controls.SetStatusLabel(texts::kLabelDisconnected);
    wiring_.controls.ApplyDisconnected();
    wiring_.errors.ReportReceiveError(message);
}

void ReceiveEngine::ClearMessageOpen() {
    message_open_ = false;
}

double ReceiveEngine::LiveValue(int reading) const {
    if (reading < 1 || reading > 11) return 0.0;
    return live_values_[static_cast<std::size_t>(reading)];
}

EngineEvents& ReceiveEngine::Events() {
    static EngineEvents nobody;
    return wiring_.events != nullptr ? *wiring_.events : nobody;
}

void ReceiveEngine::SendCommand(char command) {
    wiring_.port.WriteText(std::string_view(&command, 1));
    Events().CommandSent(command);
}

void ReceiveEngine::Pause(std::chrono::milliseconds length) {
    if (wiring_.pause) {
        wiring_.pause(length);
    } else {
        std::this_thread::sleep_for(length);
    }
}

}  // namespace ovistat::link
