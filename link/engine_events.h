// What the receive engine tells its one listener happened: a message begun, a schedule decoded
// or sent, a command byte written, and what the window is to show of it (progress, live points,
// status lines, the code listing). The listener is the incubator's session, which turns these
// into the session's facts for the window, the history, the alarms and publishing. Every call on
// the UI thread, inside the receive notification or command that caused it; the listener
// outlives the engine. Texts handed across are 8-bit code page 1251 bytes, as the core holds
// them, and spans and views last for the call only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "schedule/value_codes.h"
#include "session/readings/readings.h"

namespace ovistat::link {

// One completed live-readings message, numbered as the main program receives them whatever the
// variant (session/readings/readings.h); a field that failed conversion is marked not fresh.
using LiveMessage = readings::Readings;

// The progress gauge's range is 0 to this; a read, a write and a listing fill it about once.
inline constexpr int kProgressFull = 1000;

// One point of the live chart: the chart's series (1 to 7, Series1 to Series7), its X and value.
struct LivePoint {
    int series;
    std::int64_t x;
    double y;
};

// A status line as the live readings leave it: its line in the status box, and its text.
struct StatusLine {
    int line;
    std::string_view text;
};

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

    // What the window shows.
    // A read, a write or a listing moved on by `delta` (positive); the gauge stops at
    // kProgressFull.
    virtual void ProgressAdvanced(int /*delta*/) {}
    // A read decoded, a write's "E" came back or a listing ended: the gauge is empty again.
    virtual void ProgressCleared() {}
    // A chunk of the live stream was read: once per chunk that was not empty, also when it made
    // no point, with its points in the order of their bytes. The chart shows each series as its
    // check box stands at this call.
    virtual void LivePointsRead(std::span<const LivePoint> /*points*/) {}
    // The status lines as the same chunk leaves them, after its points; the window shows a line
    // only where its status box has one.
    virtual void StatusLinesWritten(std::span<const StatusLine> /*lines*/) {}
    // One row of the compact program's code listing: its codes, each followed by CR, to go after
    // everything the status box holds.
    virtual void CodeRowListed(std::string_view /*row*/) {}
    // The operator cleared the chart: every series is empty.
    virtual void ChartCleared() {}
};

}  // namespace ovistat::link
