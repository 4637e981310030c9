// What the receive engine tells its one listener happened: a message begun, a schedule decoded
// or sent, a command byte written. The listener is the incubator's session, which turns these
// into the session's facts for the window, the history, the alarms and publishing. Every call on
// the UI thread, inside the receive notification or command that caused it; the listener
// outlives the engine.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "schedule/value_codes.h"
#include "session/readings/readings.h"

namespace ovistat::link {

// One completed live-readings message, numbered as the main program receives them whatever the
// variant (session/readings/readings.h); a field that failed conversion is marked not fresh.
using LiveMessage = readings::Readings;

class EngineEvents {
public:
    virtual ~EngineEvents() = default;
    // A message letter was read at a message start (any byte, also one that is none of the
    // letters); the answer watch and the "reception inert" notice key off this.
    virtual void MessageStarted(char /*letter*/) {}
    // A live-readings message closed (main: its twelfth reading; compact: its seventh).
    virtual void LiveMessageCompleted(const LiveMessage& /*message*/) {}
    // A read of the schedule decoded groups first..last (main 2..31, compact 2..30) into the
    // grid, once per reply (the later chunks of the same reply decode again, untold); `codes` is
    // the schedule codes table as it stands (column g = group g of the reply).
    virtual void ScheduleDecoded(const schedule::ScheduleCodes& /*codes*/, int /*first_group*/,
                                 int /*last_group*/) {}
    // A write of the schedule put its last code on the line (before "E"); `sent` holds per grid
    // row 0..31 the eight codes exactly as written (after the two-character rule).
    virtual void ScheduleSent(const std::array<std::array<std::string, 8>, 32>& /*sent*/) {}
    // A command byte went out (K, R, G, D, S, E) from a command or from the engine itself.
    virtual void CommandSent(char /*command*/) {}
    // In a live stream a message began with `letter`, none of the message letters: reception is
    // inert (nothing is read) until the next command. Once per stream that goes inert.
    virtual void ReceptionInert(char /*letter*/) {}
};

}  // namespace ovistat::link
