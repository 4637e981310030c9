/*
 * Passes the engine's events on to two sets of listeners and feeds those that can begin or end a
 * wait to answers_ and proof_, whose findings come back through broadcast_. The earlier of the two
 * deadlines goes out through wake_at_, and Tick must then be called, since it is what runs the
 * time-outs. A step that may change a wait has to be followed by Rewake, or the wake-up last asked
 * for goes stale. Link, file, error and alarm events go to the session listeners alone.
 */
#include "session/incubator_session.h"

#include <algorithm>
#include <utility>

namespace ovistat::session {

// AnswerWatch keeps a reference to broadcast_, so that member has to outlive answers_.
IncubatorSession::IncubatorSession(SessionSetup setup)
    : steady_ms_(std::move(setup.steady_ms)),
      wake_at_(std::move(setup.wake_at)),
      answers_(setup.answer_timeout, broadcast_),
      proof_(setup.protocol, setup.grid, setup.day_rows, setup.answer_timeout, broadcast_) {}

void IncubatorSession::Broadcast::CommandUnanswered(char command) {
    listeners_.Notify([&](SessionEvents& l) { l.CommandUnanswered(command); });
}
void IncubatorSession::Broadcast::ScheduleReadComplete(const ScheduleReadBack& read) {
    listeners_.Notify([&](SessionEvents& l) { l.ScheduleReadComplete(read); });
}
void IncubatorSession::Broadcast::CodesListed() {
    listeners_.Notify([](SessionEvents& l) { l.CodesListed(); });
}
void IncubatorSession::Broadcast::WriteVerified(const WriteOutcome& outcome) {
    listeners_.Notify([&](SessionEvents& l) { l.WriteVerified(outcome); });
}
void IncubatorSession::Broadcast::WriteMismatched(const WriteOutcome& outcome) {
    listeners_.Notify([&](SessionEvents& l) { l.WriteMismatched(outcome); });
}
void IncubatorSession::Broadcast::WriteUnverified() {
    listeners_.Notify([](SessionEvents& l) { l.WriteUnverified(); });
}

void IncubatorSession::StopWaiting() {
    answers_.Stop();
    proof_.Stop();
    Rewake();
}

void IncubatorSession::LinkOpened(std::string_view port) {
    listeners_.Notify([&](SessionEvents& l) { l.LinkOpened(port); });
}

void IncubatorSession::LinkClosed(std::string_view port) {
    // The waits end before the listeners hear of the closing, so a wait begun from inside a
    // LinkClosed handler is not wiped afterwards.
    StopWaiting();
    listeners_.Notify([&](SessionEvents& l) { l.LinkClosed(port); });
}

void IncubatorSession::DeviceLost(std::string_view message) {
    StopWaiting();
    listeners_.Notify([&](SessionEvents& l) { l.DeviceLost(message); });
}

void IncubatorSession::ScheduleSaved(std::string_view path) {
    listeners_.Notify([&](SessionEvents& l) { l.ScheduleSaved(path); });
}

void IncubatorSession::ScheduleLoaded(std::string_view path) {
    listeners_.Notify([&](SessionEvents& l) { l.ScheduleLoaded(path); });
}

void IncubatorSession::ErrorShown(std::string_view message) {
    listeners_.Notify([&](SessionEvents& l) { l.ErrorShown(message); });
}

// With deadlines 4000 and 2500 this gives 2500; with just one set, that one; with neither, empty.
std::optional<std::int64_t> IncubatorSession::NextDeadline() const {
    const auto a = answers_.Deadline();
    const auto b = proof_.Deadline();
    if (a && b) return std::min(*a, *b);
    return a ? a : b;
}

void IncubatorSession::Tick() {
    const std::int64_t now = Now();
    // The waits are independent; each tells its own.
    answers_.Expire(now);
    proof_.Expire(now);
    // If Tick comes early, say at 3990 for a deadline of 4000, nothing expires and the deadline
    // stays 4000. Without the reset Rewake would find it equal to told_wake_ and ask for no
    // further wake-up.
    told_wake_.reset();  // whatever was due has run; tell the next instant afresh
    Rewake();
}

// Calls wake_at_ just when the earliest deadline differs from the one last told; an empty value
// says that no wake-up is needed any more. The new value is stored before the call, so a nested
// Rewake compares against it.
void IncubatorSession::Rewake() {
    const auto next = NextDeadline();
    if (next == told_wake_) return;
    told_wake_ = next;
    if (wake_at_) wake_at_(next);
}

void IncubatorSession::MessageStarted(char letter) {
    engine_listeners_.Notify([&](link::EngineEvents& l) { l.MessageStarted(letter); });
    // Read after the engine listeners have run, so the time they took is not counted against the
    // wait.
    const std::int64_t now = Now();
    answers_.MessageStarted(letter);
    proof_.MessageStarted(letter, now);
    Rewake();
    // Told last, so a session listener that asks for NextDeadline sees the waits as this message
    // left them.
    listeners_.Notify([&](SessionEvents& l) { l.MessageStarted(letter); });
}

void IncubatorSession::LiveMessageCompleted(const link::LiveMessage& message) {
    Relay(&link::EngineEvents::LiveMessageCompleted, &SessionEvents::LiveMessageCompleted, message);
}

// The session listeners get no direct call here, unlike in the other engine events.
void IncubatorSession::ScheduleDecoded(const schedule::ScheduleCodes& codes, int first_group,
                                       int last_group) {
    engine_listeners_.Notify(
        [&](link::EngineEvents& l) { l.ScheduleDecoded(codes, first_group, last_group); });
    proof_.ScheduleDecoded(codes, first_group, last_group);
    Rewake();
}

void IncubatorSession::ScheduleSent(const schedule::SentCodes& sent) {
    engine_listeners_.Notify([&](link::EngineEvents& l) { l.ScheduleSent(sent); });
    proof_.ScheduleSent(sent);
    Rewake();
    listeners_.Notify([&](SessionEvents& l) { l.WriteSent(sent); });
}

void IncubatorSession::CommandSent(char command) {
    engine_listeners_.Notify([&](link::EngineEvents& l) { l.CommandSent(command); });
    // The time-out counts from here, after the engine listeners: with 3000 ms and now at 1000, the
    // answer is due by 4000.
    const std::int64_t now = Now();
    answers_.CommandSent(command, now);
    proof_.CommandSent(command, now);
    Rewake();
    listeners_.Notify([&](SessionEvents& l) { l.CommandSent(command); });
}

// Touches neither watch, so no Rewake is needed; the same holds for the other events handed to
// Relay.
void IncubatorSession::ReceptionInert(char letter) {
    Relay(&link::EngineEvents::ReceptionInert, &SessionEvents::ReceptionInert, letter);
}

void IncubatorSession::ProgressAdvanced(int delta) {
    Relay(&link::EngineEvents::ProgressAdvanced, &SessionEvents::ProgressAdvanced, delta);
}

void IncubatorSession::ProgressCleared() {
    Relay(&link::EngineEvents::ProgressCleared, &SessionEvents::ProgressCleared);
}

void IncubatorSession::LivePointsRead(std::span<const link::LivePoint> points) {
    Relay(&link::EngineEvents::LivePointsRead, &SessionEvents::LivePointsRead, points);
}

void IncubatorSession::StatusLinesWritten(std::span<const link::StatusLine> lines) {
    Relay(&link::EngineEvents::StatusLinesWritten, &SessionEvents::StatusLinesWritten, lines);
}

void IncubatorSession::CodeRowListed(std::string_view row) {
    Relay(&link::EngineEvents::CodeRowListed, &SessionEvents::CodeRowListed, row);
}

void IncubatorSession::ChartCleared() {
    Relay(&link::EngineEvents::ChartCleared, &SessionEvents::ChartCleared);
}

void IncubatorSession::AlarmChanged(const watch::AlarmTransition& transition) {
    listeners_.Notify([&](SessionEvents& l) { l.AlarmChanged(transition); });
}

}  // namespace ovistat::session
