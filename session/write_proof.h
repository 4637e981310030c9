// The proof of a write: follows a write through the engine's facts to the read-back that follows
// it and compares what came back with what went out (schedule/write_check.h). The main program's
// write is the transmission, read back on the controller's "E"; the compact program lists the
// codes for the operator to enter instead, and its next read is checked against them. A read that
// is no read-back is told as a read, once. Time is the caller's steady clock in milliseconds,
// handed in; nothing here reads a clock. Part of the session, UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "link/protocol_profile.h"
#include "schedule/grid_store.h"
#include "schedule/write_check.h"
#include "session/session_events.h"

namespace ovistat::session {

class WriteProof {
public:
    // `day_rows`: the days the grid shows, the days a write is meant to carry. `timeout`: how long
    // the read-back after "E" may take to begin, and each of its messages to follow.
    WriteProof(const link::ProtocolProfile& profile, const schedule::GridStore& grid, int day_rows,
               std::chrono::milliseconds timeout, SessionEvents& out);

    void MessageStarted(char letter, std::int64_t now_ms);
    void CommandSent(char command, std::int64_t now_ms);
    void ScheduleSent(const schedule::SentCodes& sent);
    // Once per read (the engine tells a read's decode once).
    void ScheduleDecoded(const schedule::ScheduleCodes& codes, int first_group, int last_group);
    // The link closed or its device vanished: nothing awaited can come any more.
    void Stop();

    // When the read-back's wait runs out; nothing while none is awaited.
    std::optional<std::int64_t> Deadline() const { return deadline_; }
    // The wait ran out at `now_ms` or before: the write is unverified.
    void Expire(std::int64_t now_ms);

private:
    enum class Stage { kNone, kSent, kEndSeen, kListed, kReadBack, kRead };

    const link::ProtocolProfile& profile_;
    const schedule::GridStore& grid_;
    int day_rows_;
    std::int64_t timeout_ms_;
    SessionEvents& out_;
    Stage stage_ = Stage::kNone;
    bool transmitted_ = false;  // the awaited read-back follows a transmission
    std::optional<std::int64_t> deadline_;
    schedule::SentCodes sent_;
};

}  // namespace ovistat::session
