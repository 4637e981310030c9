#include "link/schedule_write.h"

#include <array>
#include <thread>

#include "link/commands.h"
#include "link/engine_texts.h"

namespace ovistat::link {

// A write the line does not take stops the transmission where it is: nothing after it goes out,
// "E" neither, so the controller is never told that a schedule it got only part of is complete;
// and the operator reads where it stopped. The window waits out one write time-out, not one per
// code.
void ScheduleWrite::Transmit(MessageState& message) {
    SerialPort& port = wiring_.port;
    std::array<std::array<std::string, schedule::kFieldCount>, kRows> sent;
    for (int row = 0; row < kRows; ++row) {
        schedule::EncodeRow(wiring_.grid, row, codes_);
        for (int field = 1; field <= schedule::kFieldCount; ++field) {
            // Row 0 is the header: the controller takes its group as the preamble.
            if (row == 0) codes_.At(field, 0) = "01";
            wiring_.gauge.AddProgress(4);
            outgoing_code_ = schedule::NormalizeCode(codes_.At(field, row));
            try {
                port.WriteText(outgoing_code_);
            } catch (const SerialError& error) {
                throw SerialError(texts::TransmissionStoppedAtCode(row, field, error.what()));
            }
            sent[static_cast<std::size_t>(row)][static_cast<std::size_t>(field - 1)] =
                outgoing_code_;
            Pause(kCodePause);
        }
    }

    try {
        port.WriteBytes(&kTrailingByte, 1);
        events_.ScheduleSent(sent);
        message.open = false;
        SendCommand(port, events_, 'E');
    } catch (const SerialError& error) {
        throw SerialError(texts::TransmissionStoppedAtEnd(error.what()));
    }
}

void ScheduleWrite::AnswerEnd(MessageState& message) {
    wiring_.gauge.SetProgress(0);
    message.open = false;
    wiring_.port.Discard(true, true);
    SendCommand(wiring_.port, events_, 'R');
}

void ScheduleWrite::Pause(std::chrono::milliseconds length) {
    if (wiring_.pause) {
        wiring_.pause(length);
    } else {
        std::this_thread::sleep_for(length);
    }
}

}  // namespace ovistat::link
