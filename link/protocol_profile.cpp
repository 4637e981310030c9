/*
 * Supplies the constant tables that steer the one receive engine, from the letters its dispatcher
 * matches to the limits and series numbers of the live readings.
 */
#include "link/protocol_profile.h"

namespace ovistat::link {

// Completing reading 12 moves the index to 13 and closes the message; reading 12 itself is not
// stored, since values_ ends at index 11.
const ProtocolProfile& MainProtocol() {
    // Static, because the engine and its modes keep a reference, not a copy.
    static constexpr ProtocolProfile kMain{
        .send_k_on_connect = true,
        .discard_before_commands = true,
        .message_letters = "REGSO",
        .acknowledge_step = true,
        .list_codes_on_s = false,
        .read_last_group = 31,
        .turn_scale = 45,
        .live_close_index = 13,
        .live_last_scaled = 6,
        .live_last_stored = 11,
        // Readings 3 to 6 cross over: the averages arrive after the single temperatures.
        .series_of_reading = {0, 1, 2, 4, 5, 6, 3, 7},
        .compact_status_lines = false,
    };
    return kMain;
}

// Completing reading 7, the last stored, moves the index to 8 and closes the message. Readings 3
// and 6 trade series numbers.
const ProtocolProfile& CompactProtocol() {
    static constexpr ProtocolProfile kCompact{
        .send_k_on_connect = false,
        .discard_before_commands = false,
        .message_letters = "RGS",
        .acknowledge_step = false,
        .list_codes_on_s = true,
        .read_last_group = 30,
        .turn_scale = 90,
        .live_close_index = 8,
        .live_last_scaled = 6,
        .live_last_stored = 7,
        .series_of_reading = {0, 1, 2, 6, 4, 5, 3, 7},
        .compact_status_lines = true,
    };
    return kCompact;
}

}  // namespace ovistat::link
