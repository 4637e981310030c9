// One incubator's session: hears the receive engine (it is the engine's one listener) and the
// window's link facts, runs the write proof and the answer watch on the steady clock it is given,
// and tells every attached listener the session's facts (session/session_events.h). Owned by the
// window for the whole run, UI thread; a listener stays attached while its attachment lives.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include "link/engine_events.h"
#include "link/protocol_profile.h"
#include "schedule/grid_store.h"
#include "session/answer_watch.h"
#include "session/observer_list.h"
#include "session/session_events.h"
#include "session/write_proof.h"
#include "watch/alarm_watch.h"

namespace ovistat::session {

struct SessionSetup {
    const link::ProtocolProfile& protocol;
    const schedule::GridStore& grid;
    int day_rows = 31;  // the days the grid shows
    // How long a command waits for its reply to begin, and a write for its read-back.
    std::chrono::milliseconds answer_timeout{5000};
    // Milliseconds on a steady clock.
    std::function<std::int64_t()> steady_ms;
    // Told the instant Tick() is next due whenever that changes (nullopt: nothing awaited).
    std::function<void(std::optional<std::int64_t>)> wake_at;
};

class IncubatorSession final : public link::EngineEvents, public watch::AlarmListener {
public:
    explicit IncubatorSession(SessionSetup setup);
    IncubatorSession(const IncubatorSession&) = delete;
    IncubatorSession& operator=(const IncubatorSession&) = delete;

    [[nodiscard]] Attachment Attach(SessionEvents& listener) { return listeners_.Attach(listener); }
    // The engine's own reports as they come, for what follows the wire itself (the window's
    // input freeze during a transmission, tests); told before the session's facts. What the
    // engine reports for the window to show goes on to the session's listeners as it is.
    [[nodiscard]] Attachment AttachEngineListener(link::EngineEvents& listener) {
        return engine_listeners_.Attach(listener);
    }

    // The window's link: connected, disconnected, the device vanished. A closed link ends every
    // wait: nothing awaited can come any more, so nothing is told missing.
    void LinkOpened(std::string_view port);
    void LinkClosed(std::string_view port);
    void DeviceLost(std::string_view message);

    // The window's own happenings, told on to every listener as they are. (The chart cleared
    // is the engine's report, below.)
    void ScheduleSaved(std::string_view path);
    void ScheduleLoaded(std::string_view path);
    void ErrorShown(std::string_view message);

    // Runs the waits that are due on the steady clock now.
    void Tick();
    std::optional<std::int64_t> NextDeadline() const;

    // link::EngineEvents
    void MessageStarted(char letter) override;
    void LiveMessageCompleted(const link::LiveMessage& message) override;
    void ScheduleDecoded(const schedule::ScheduleCodes& codes, int first_group,
                         int last_group) override;
    void ScheduleSent(const schedule::SentCodes& sent) override;
    void CommandSent(char command) override;
    void ReceptionInert(char letter) override;
    void ProgressAdvanced(int delta) override;
    void ProgressCleared() override;
    void LivePointsRead(std::span<const link::LivePoint> points) override;
    void StatusLinesWritten(std::span<const link::StatusLine> lines) override;
    void CodeRowListed(std::string_view row) override;
    void ChartCleared() override;

    // watch::AlarmListener
    void AlarmChanged(const watch::AlarmTransition& transition) override;

private:
    // Tells each fact to every listener; what the proof and the watch report goes through it.
    class Broadcast : public SessionEvents {
    public:
        explicit Broadcast(ObserverList<SessionEvents>& listeners) : listeners_(listeners) {}
        void CommandUnanswered(char command) override;
        void ScheduleReadComplete(const ScheduleReadBack& read) override;
        void CodesListed() override;
        void WriteVerified(const WriteOutcome& outcome) override;
        void WriteMismatched(const WriteOutcome& outcome) override;
        void WriteUnverified() override;

    private:
        ObserverList<SessionEvents>& listeners_;
    };

    // An engine report the session only passes on: to the engine's listeners, then as the
    // session's fact of the same name.
    template <class... Args>
    void Relay(void (link::EngineEvents::*engine)(Args...), void (SessionEvents::*fact)(Args...),
               const std::remove_cvref_t<Args>&... args) {
        engine_listeners_.Notify([&](link::EngineEvents& l) { (l.*engine)(args...); });
        listeners_.Notify([&](SessionEvents& l) { (l.*fact)(args...); });
    }

    std::int64_t Now() const { return steady_ms_(); }
    void StopWaiting();
    // Tells the owner when Tick() is next due, if that changed.
    void Rewake();

    std::function<std::int64_t()> steady_ms_;
    std::function<void(std::optional<std::int64_t>)> wake_at_;
    ObserverList<SessionEvents> listeners_;
    ObserverList<link::EngineEvents> engine_listeners_;
    Broadcast broadcast_{listeners_};
    AnswerWatch answers_;
    WriteProof proof_;
    std::optional<std::int64_t> told_wake_;
};

}  // namespace ovistat::session
