// The dispatcher and the command set; each mode's step is in the mode's own file.
#include "link/receive_engine.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "link/commands.h"
#include "link/engine_texts.h"

namespace ovistat::link {

namespace {

bool IsLineEnd(std::string_view chunk) {
    return chunk == "\r" || chunk == "\n";
}

}  // namespace

ReceiveEngine::ReceiveEngine(const ProtocolProfile& profile, EngineWiring wiring)
    : profile_(profile),
      wiring_(std::move(wiring)),
      events_(wiring_.events != nullptr ? *wiring_.events : no_listener_),
      read_(profile_, wiring_, events_, codes_),
      live_(profile_, wiring_, events_),
      write_(wiring_, events_, codes_),
      listing_(wiring_, events_, codes_),
      acknowledge_(wiring_.controls) {}

ReceiveEngine::~ReceiveEngine() {
    if (write_.Active() && wiring_.pacer != nullptr) wiring_.pacer->Cancel();
}

void ReceiveEngine::BCom1RxChar(int count) {
    if (write_.Active()) {
        // Nothing was read since, so the latest count holds every byte the earlier ones did.
        deferred_count_ = std::max(count, 1);
        return;
    }
    // A failure ends this event only: the state stays as the failure left it, the operator
    // reads the message in the status area, and the next notification is handled as usual.
    // The port's and the conversions' errors are the expected ones; anything else a window part
    // throws is reported the same way rather than left to unwind through the event loop.
    try {
        Dispatch(std::max(count, 1));
    } catch (const std::exception& error) {
        wiring_.errors.ReportReceiveError(error.what());
    }
}

void ReceiveEngine::Dispatch(int count) {
    if (!message_.open) {
        chunk_ = wiring_.port.Read(1);
        // A line end is never a letter: it is the tail of the message before (its last LF
        // arrived in an event of its own). Skip it and keep waiting, instead of going inert.
        int remaining = count - 1;
        while (IsLineEnd(chunk_) && remaining > 0) {
            chunk_ = wiring_.port.Read(1);
            --remaining;
        }
        if (chunk_.empty() || IsLineEnd(chunk_)) return;
        message_.Start();
        mode_ = ReceiveMode::kIdle;
        events_.MessageStarted(chunk_[0]);
        NoteLetter(chunk_[0]);
    }

    // Every letter is compared, in table order; at most one can match the whole chunk.
    for (char letter : profile_.message_letters) {
        if (chunk_.size() == 1 && chunk_[0] == letter) ApplyLetter(letter);
    }

    if (mode_ == ReceiveMode::kScheduleWrite) {
        if (profile_.list_codes_on_s) {
            listing_.ListScheduleCodes();
            mode_ = ReceiveMode::kIdle;
        } else {
            write_.Begin();
            mode_ = ReceiveMode::kIdle;
            message_.open = true;
            SendSchedule();
            return;
        }
    }
    if (mode_ == ReceiveMode::kScheduleRead) {
        chunk_ = wiring_.port.Read(count);
        read_.UploadChunk(chunk_, message_);
    }
    if (mode_ == ReceiveMode::kLiveReadings) {
        chunk_ = wiring_.port.Read(count);
        live_.LiveChunk(chunk_, message_);
    }
    if (mode_ == ReceiveMode::kAcknowledge && profile_.acknowledge_step) acknowledge_.Step();
}

void ReceiveEngine::SendSchedule() {
    try {
        while (write_.SendNext(message_)) {
            if (wiring_.pacer != nullptr) {
                wiring_.pacer->After(ScheduleWrite::kCodePause, [this] { SendSchedule(); });
                return;
            }
        }
    } catch (const std::exception& error) {
        // A write that stopped stays stopped: left standing, the "S" would start the whole
        // schedule over at the next event, and wait out the time-out once more.
        chunk_.clear();
        wiring_.errors.ReportReceiveError(error.what());
    }
    const int deferred = std::exchange(deferred_count_, 0);
    if (deferred > 0 && wiring_.port.IsOpen()) BCom1RxChar(deferred);
}

void ReceiveEngine::StopWrite(std::string_view reason) {
    if (!write_.Active()) return;
    if (wiring_.pacer != nullptr) wiring_.pacer->Cancel();
    deferred_count_ = 0;
    chunk_.clear();  // as a write that failed: the "S" does not start it over
    wiring_.errors.ReportReceiveError(write_.Abandon(reason));
}

void ReceiveEngine::ApplyLetter(char letter) {
    switch (letter) {
        case 'R':
            message_.open = true;
            mode_ = ReceiveMode::kScheduleRead;
            break;
        case 'E':
            write_.HandleEndLetter(message_);
            break;
        case 'G':
            message_.open = true;
            mode_ = ReceiveMode::kLiveReadings;
            break;
        case 'S':
            mode_ = ReceiveMode::kScheduleWrite;
            break;
        case 'O':
            mode_ = ReceiveMode::kAcknowledge;
            break;
        default:
            break;
    }
}

// A byte that is no letter leaves the message open in no mode: nothing is read until a command,
// as the protocol has it. In a live stream that is the operator's readings stopping, so they
// hear of it once; elsewhere the next command comes anyway.
void ReceiveEngine::NoteLetter(char letter) {
    const bool known = profile_.message_letters.find(letter) != std::string_view::npos;
    if (!known && live_stream_) {
        events_.ReceptionInert(letter);
        wiring_.errors.ReportReceiveError(texts::ReceptionInertNotice(letter));
    }
    live_stream_ = known && letter == 'G';
}

std::vector<std::string> ReceiveEngine::ListPorts() {
    return wiring_.port.ListPorts();
}

void ReceiveEngine::Connect(const std::string& port_name) {
    live_stream_ = false;
    wiring_.controls.SetStatusLabel(texts::kLabelConnected);
    wiring_.port.SetPortName(port_name);
    wiring_.port.Open();
    if (profile_.send_k_on_connect) {
        try {
            SendCommand(wiring_.port, events_, 'K');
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
    StopWrite(texts::kWriteStoppedByClose);
    live_stream_ = false;
    wiring_.port.Close();
    wiring_.controls.SetStatusLabel(texts::kLabelDisconnected);
    wiring_.controls.ApplyDisconnected();
}

void ReceiveEngine::DiscardBeforeCommand() {
    StopWrite(texts::kWriteStoppedByCommand);
    if (profile_.discard_before_commands) wiring_.port.Discard(true, true);
}

void ReceiveEngine::WriteSchedule() {
    live_stream_ = false;
    DiscardBeforeCommand();
    if (wiring_.port.IsOpen()) {
        SendCommand(wiring_.port, events_, 'S');
        message_.open = false;
    }
}

void ReceiveEngine::ReadSchedule() {
    live_stream_ = false;
    DiscardBeforeCommand();
    SendCommand(wiring_.port, events_, 'R');
    message_.open = false;
    live_.RestartPoints();
}

void ReceiveEngine::StartLive() {
    DiscardBeforeCommand();
    SendCommand(wiring_.port, events_, 'G');
    message_.open = false;
    live_stream_ = true;  // the operator waits for readings from now on
    live_.RestartPoints();
}

void ReceiveEngine::StopLive() {
    live_stream_ = false;
    DiscardBeforeCommand();
    SendCommand(wiring_.port, events_, 'D');
    live_.RestartPoints();
}

void ReceiveEngine::ClearChart() {
    live_.ClearChart();
}

void ReceiveEngine::DeviceLost(const std::string& message) {
    StopWrite(message);
    live_stream_ = false;
    wiring_.controls.SetStatusLabel(texts::kLabelDisconnected);
    wiring_.controls.ApplyDisconnected();
    wiring_.errors.ReportReceiveError(message);
}

void ReceiveEngine::ClearMessageOpen() {
    message_.open = false;
}

}  // namespace ovistat::link
