// The facts of one incubator's session, as everything beside the engine hears them: the link
// opened, closed or lost; a command sent or left unanswered; a live message completed; a read of
// the schedule complete; a write sent and its outcome; the chart cleared, the table saved or
// loaded, an error shown; an alarm changing; and what the engine reports for the window to show.
// Each fact is told once, when it happens, on the UI thread; the window, the history, the alarms
// and publishing listen here and none of them keeps its own copy of a check. Listeners attach to
// the session (session/incubator_session.h) and are called in the order they attached.
#pragma once

#include <span>
#include <string_view>

#include "link/engine_events.h"
#include "schedule/value_codes.h"
#include "schedule/write_check.h"
#include "watch/alarm_watch.h"

namespace ovistat::session {

// A read of the schedule whose reply has decoded: `codes` as they stand (column g = group g),
// groups first..last decoded into the grid, `days` of them shown.
struct ScheduleReadBack {
    const schedule::ScheduleCodes& codes;
    int first_group = 2;
    int last_group = 31;
    int days = 0;
};

// A write's read-back compared with what the write carried.
struct WriteOutcome {
    const schedule::WriteCheck& check;
    const ScheduleReadBack& read;
    // The program transmitted the codes (main); false: the operator entered the listed codes by
    // hand (compact).
    bool transmitted = true;
};

class SessionEvents {
public:
    virtual ~SessionEvents() = default;

    // The operator connected to `port` (the port is open and the window connected).
    virtual void LinkOpened(std::string_view /*port*/) {}
    // The operator disconnected from `port`.
    virtual void LinkClosed(std::string_view /*port*/) {}
    // The port's device vanished; `message` is the system's.
    virtual void DeviceLost(std::string_view /*message*/) {}

    // A message letter was read at a message start (any byte).
    virtual void MessageStarted(char /*letter*/) {}
    // A command byte went out (K, R, G, D, S, E), from a button or from the engine itself.
    virtual void CommandSent(char /*command*/) {}
    // No reply began within the answer time-out after `command` ("E": after a transmission).
    virtual void CommandUnanswered(char /*command*/) {}
    // In a live stream a message began with a byte that is no letter: reception is inert.
    virtual void ReceptionInert(char /*letter*/) {}

    // A live-readings message closed.
    virtual void LiveMessageCompleted(const link::LiveMessage& /*message*/) {}

    // A read of the schedule that was no write's read-back: once per read.
    virtual void ScheduleReadComplete(const ScheduleReadBack& /*read*/) {}
    // The transmission put its last code on the line; `sent` as written, per grid row.
    virtual void WriteSent(const schedule::SentCodes& /*sent*/) {}
    // The compact program listed the codes a write would carry, for the operator to enter.
    virtual void CodesListed() {}
    // A write's read-back matched in every day it carried, or differed: once per read-back.
    virtual void WriteVerified(const WriteOutcome& /*outcome*/) {}
    virtual void WriteMismatched(const WriteOutcome& /*outcome*/) {}
    // The read-back after the controller's "E" did not decode within the time-out. Once per
    // write; a read-back that still decodes later is compared and told as above.
    virtual void WriteUnverified() {}

    // What the operator did to the window's own things: cleared the chart (as the engine reports
    // it, so the window's first listener has emptied the series already), saved the table to or
    // loaded it from `path` (UTF-8: the name written, the file chosen).
    virtual void ChartCleared() {}
    virtual void ScheduleSaved(std::string_view /*path*/) {}
    virtual void ScheduleLoaded(std::string_view /*path*/) {}
    // An error went to the status bar without a box (a field that failed, the device gone, cut
    // lines of a loaded file): `message` (UTF-8) as it is shown.
    virtual void ErrorShown(std::string_view /*message*/) {}

    // An alarm was raised, acknowledged or cleared.
    virtual void AlarmChanged(const watch::AlarmTransition& /*transition*/) {}

    // What the window shows, as the engine reported it (link/engine_events.h), in the same order
    // among the facts above: the gauge's progress, a live chunk's points (the chart following its
    // check boxes), its status lines, a row of the code listing; and the chart cleared above.
    virtual void ProgressAdvanced(int /*delta*/) {}
    virtual void ProgressCleared() {}
    virtual void LivePointsRead(std::span<const link::LivePoint> /*points*/) {}
    virtual void StatusLinesWritten(std::span<const link::StatusLine> /*lines*/) {}
    virtual void CodeRowListed(std::string_view /*row*/) {}
};

}  // namespace ovistat::session
