// The answer watch: after a command that waits for the controller ("K" at Connect, "R", "S",
// "G") and after a transmission (which waits for "E"), tells when no reply message has begun
// within the time-out. It only reports: a reply that comes later is handled as always. The
// read-back after "E" is the write proof's to watch. Time is the caller's steady clock in
// milliseconds, handed in. Part of the session, UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "session/session_events.h"

namespace ovistat::session {

class AnswerWatch {
public:
    AnswerWatch(std::chrono::milliseconds timeout, SessionEvents& out)
        : timeout_ms_(timeout.count()), out_(out) {}

    void MessageStarted(char letter);
    void CommandSent(char command, std::int64_t now_ms);
    // Waits for nothing any more.
    void Stop();

    std::optional<std::int64_t> Deadline() const { return deadline_; }
    // The wait ran out at `now_ms` or before: the command is told unanswered.
    void Expire(std::int64_t now_ms);

private:
    std::int64_t timeout_ms_;
    SessionEvents& out_;
    std::optional<std::int64_t> deadline_;
    char waiting_for_ = 0;
    bool end_letter_ = false;  // the last message began with "E": its "R" is the read-back
};

}  // namespace ovistat::session
