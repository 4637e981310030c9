// What the two programs' dialogues with the controller differ in, as plain data. One engine
// reads it; the variant folder picks the profile. Immutable, shared by every thread; the two
// profiles live for the whole run.
#pragma once

#include <array>
#include <string_view>

namespace ovistat::link {

struct ProtocolProfile {
    bool send_k_on_connect;        // Connect writes "K"
    bool discard_before_commands;  // "R", "G", "D", "S" first discard both queues
    // The message letters in the order they are compared with the chunk. "E" and "O" are letters
    // only of the main program; the compact one leaves them unrecognised.
    std::string_view message_letters;
    bool acknowledge_step;  // the mode Acknowledge has a step (re-applies the connected state)
    bool list_codes_on_s;   // on "S" list the codes in the status box instead of sending
    int read_last_group;    // groups 2 to this are decoded into rows 1 to this - 1
    int turn_scale;         // turn = code 4 x this
    int live_close_index;   // the message closes when the reading index reaches this
    int live_last_scaled;   // readings 1 to this are hundredths
    int live_last_stored;   // readings 1 to this are converted and stored
    std::array<int, 8> series_of_reading;  // [reading] -> series number, readings 1 to 7
    bool compact_status_lines;             // three memo lines instead of four rich-edit lines
};

const ProtocolProfile& MainProtocol();
const ProtocolProfile& CompactProtocol();

}  // namespace ovistat::link
