// What the engine does on the controller's "S" and "E": the main program's paced transmission
// of the whole table with its read-back, and the compact variant's listing of the codes in the
// memo in place of the transmission.
#include "link/receive_engine.h"
#include "schedule/integer_text.h"

namespace ovistat::link {

namespace {

constexpr int kTransmittedRows = 32;  // the preamble row 0 and days 1 to 31

}  // namespace

void ReceiveEngine::SendSchedule() {
    SerialPort& port = wiring_.port;
    port.Discard(true, true);
    mode_ = ReceiveMode::kIdle;
    message_open_ = true;

    std::array<std::array<std::string, schedule::kFieldCount>, kTransmittedRows> sent;
    for (int row = 0; row < kTransmittedRows; ++row) {
        schedule::EncodeRow(wiring_.grid, row, codes_);
        for (int field = 1; field <= schedule::kFieldCount; ++field) {
            // Row 0 is the header: the controller takes its group as the preamble.
            if (row == 0) codes_.At(field, 0) = "01";
            wiring_.gauge.AddProgress(4);
            outgoing_code_ = schedule::NormalizeCode(codes_.At(field, row));
            port.WriteText(outgoing_code_);
            sent[static_cast<std::size_t>(row)][static_cast<std::size_t>(field - 1)] =
                outgoing_code_;
            Pause(kCodePause);
        }
    }

    port.WriteBytes(&kTrailingByte, 1);
    Events().ScheduleSent(sent);
    message_open_ = false;
    SendCommand('E');
}

void ReceiveEngine::HandleEndLetter() {
    wiring_.gauge.SetProgress(0);
    message_open_ = false;
    wiring_.port.Discard(true, true);
    SendCommand('R');
}

void ReceiveEngine::ListScheduleCodes() {
    static constexpr schedule::EncodeRules kListingRules{
        .minus_becomes_zero = false,
        .strict_parts = true,
        .whole_parts_in_row0 = false,
        .turn_in_steps = false,
    };
    // A row's entries go to the memo together: a failing row fails inside EncodeRow, before any
    // of its entries would have been appended, so the memo ends with the rows before it as if
    // every entry had been appended alone.
    std::string row_text;
    for (int row = 0; row < kTransmittedRows; ++row) {
        schedule::EncodeRow(wiring_.grid, row, codes_, kListingRules);
        row_text.clear();
        for (int field = 1; field <= schedule::kFieldCount; ++field) {
            if (row == 0) {
                codes_.At(field, 0) = "1";
            } else {
                wiring_.gauge.AddProgress(4);
            }
            row_text += codes_.At(field, row);
            row_text += '\r';
        }
        wiring_.status.AppendText(row_text);
    }
    wiring_.gauge.SetProgress(0);
    mode_ = ReceiveMode::kIdle;
}

}  // namespace ovistat::link
