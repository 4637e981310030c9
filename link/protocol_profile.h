// What the two programs' dialogues with the controller differ in, as plain data. One engine
// reads it; the variant folder picks the profile. Constant for the whole run.
#pragma once

#include <array>

namespace ovistat::link {

struct ProtocolProfile {
    bool send_k_on_connect;        // Connect writes "K"
    bool discard_before_commands;  // "R", "G", "D", "S" first discard both queues
    bool end_and_ack_letters;      // "E" and "O" are message letters
    bool list_codes_on_s;          // on "S" list the codes in the status box instead of sending
    int upload_last_group;         // groups 2 to this are decoded into rows 1 to this - 1
    int turn_scale;                // turn = code 4 x this
    int live_close_index;          // the message closes when the reading index reaches this
    int live_last_stored;          // readings 1 to this are converted and stored
    std::array<int, 8> series_of_reading;  // [reading] -> series number, readings 1 to 7
    bool compact_status_lines;     // three memo lines instead of four rich-edit lines
};

const ProtocolProfile& MainProtocol();
const ProtocolProfile& CompactProtocol();

}  // namespace ovistat::link
