#include "link/schedule_write.h"

#include "link/commands.h"
#include "link/engine_texts.h"

namespace ovistat::link {

void ScheduleWrite::Begin() {
    wiring_.port.Discard(true, true);
    active_ = true;
    row_ = 0;
    field_ = 1;
    for (auto& row : sent_)
        row.fill({});
}

// A write the line does not take stops the transmission where it is: nothing after it goes out,
// "E" neither, so the controller is never told that a schedule it got only part of is complete;
// and the operator reads where it stopped. The window waits out one write time-out, not one per
// code.
bool ScheduleWrite::SendNext(MessageState& message) {
    SerialPort& port = wiring_.port;
    if (row_ == kRows) {
        active_ = false;
        try {
            port.WriteBytes(&kTrailingByte, 1);
            events_.ScheduleSent(sent_);
            message.open = false;
            SendCommand(port, events_, 'E');
        } catch (const SerialError& error) {
            throw SerialError(texts::TransmissionStoppedAtEnd(error.what()));
        }
        return false;
    }

    // A row is encoded when its first code goes out.
    if (field_ == 1) schedule::EncodeRow(wiring_.grid, row_, codes_);
    // Row 0 is the header: the controller takes its group as the preamble.
    if (row_ == 0) codes_.At(field_, 0) = "01";
    events_.ProgressAdvanced(4);
    outgoing_code_ = schedule::NormalizeCode(codes_.At(field_, row_));
    try {
        port.WriteText(outgoing_code_);
    } catch (const SerialError& error) {
        active_ = false;
        throw SerialError(texts::TransmissionStoppedAtCode(row_, field_, error.what()));
    }
    sent_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(field_ - 1)] = outgoing_code_;
    if (++field_ > schedule::kFieldCount) {
        field_ = 1;
        ++row_;
    }
    return true;
}

std::string ScheduleWrite::Abandon(std::string_view reason) {
    active_ = false;
    return row_ == kRows ? texts::TransmissionStoppedAtEnd(reason)
                         : texts::TransmissionStoppedAtCode(row_, field_, reason);
}

void ScheduleWrite::HandleEndLetter(MessageState& message) {
    events_.ProgressCleared();
    message.open = false;
    wiring_.port.Discard(true, true);
    SendCommand(wiring_.port, events_, 'R');
}

}  // namespace ovistat::link
