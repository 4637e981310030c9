// The simulated controller's side of the serial dialogue, as a pure byte machine: bytes from the
// program go in, the bytes the controller would answer come out, and the clock is passed in, so
// tests drive it without a terminal or real time. Single-threaded; owned by the simulator's main
// loop (or a test) for the whole run.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/climate_drift.h"
#include "sim/stored_schedule.h"

namespace ovistat::sim {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using Millis = std::chrono::milliseconds;

// What ends each value of the schedule reply. CR LF counts twice on the program's side, which
// shifts every value; it is there to show that fault.
enum class LineEnd { kCr, kLf, kCrLf };

struct ModelOptions {
    Dialogue dialogue = Dialogue::kMain;
    LineEnd line_end = LineEnd::kCr;
    // Live readings end their last field with CR alone instead of CR LF. A paced line may hand
    // the program that last LF in a receive event of its own, where it is read as the next
    // message letter and the program stops taking readings.
    bool short_live_end = false;
    Millis interval{1000};          // between live-readings messages; 0: whenever the line is free
    Millis transfer_timeout{2000};  // a schedule transmission silent this long is given up
    std::uint64_t seed = 1;
    // Faults for the program's trust checks. The command letters (K, R, S, G, E) never answered:
    // "E" here is the end of a transmission, which is still stored.
    std::string silent_commands;
    // Days (1 to 31) whose humidity the schedule reply after a write shows one higher than
    // stored, as a controller that garbled them would. The main controller's write is a stored
    // transmission; the compact one's is its "S", the program lists the codes for the operator.
    std::vector<int> echo_changed_days;
};

class ControllerModel {
public:
    using NoteSink = std::function<void(std::string_view)>;

    // `start` is when the controller was switched on: its running time counts from there.
    // `notes` hears of everything worth a line in the log (ignored bytes, a stored schedule).
    ControllerModel(const ModelOptions& options, TimePoint start, NoteSink notes = {});

    // Bytes received at `now`; returns what the controller answers to them, in order.
    std::string Feed(std::string_view bytes, TimePoint now);

    // Time passing: gives up a stalled transmission and returns the next live-readings message
    // when one is due. While `line_busy` (earlier output still queued) no message is made, so a
    // fast stream never piles up behind a slow line.
    std::string Tick(TimePoint now, bool line_busy);

    // When Tick next has something to do, if anything is pending.
    std::optional<TimePoint> NextDeadline(bool line_busy) const;

    // True once after a command stopped the live stream: the controller stops sending at once,
    // so whatever of a message is still queued on the line is thrown away before the answer.
    // A reading's tail behind the answer's letter would otherwise be taken as a new message.
    bool TakeStreamStop() { return std::exchange(stream_stopped_, false); }

    const StoredSchedule& schedule() const { return schedule_; }
    void set_schedule(const StoredSchedule& schedule) { schedule_ = schedule; }
    bool streaming() const { return streaming_; }
    bool receiving() const { return state_ != State::kCommand; }

private:
    enum class State { kCommand, kCodes, kAwaitingEnd };

    void Command(char byte, TimePoint now, std::string& out);
    void Transfer(char byte, std::string& out);
    void StoreTransmission();
    void StopStream(std::string_view why);
    std::string ScheduleReply();
    bool Silent(char command) const;
    void Note(std::string_view text) const;

    ModelOptions options_;
    TimePoint start_;
    NoteSink notes_;
    StoredSchedule schedule_;
    ClimateDrift drift_;

    State state_ = State::kCommand;
    std::string codes_;  // the transmission so far
    int extra_bytes_ = 0;
    bool echo_pending_ = false;  // the next schedule reply is the echo of a write
    TimePoint last_transfer_byte_{};

    bool streaming_ = false;
    bool stream_stopped_ = false;
    TimePoint next_message_{};
};

// A byte as a log shows it: "0x4B 'K'", or just the hex for bytes that do not print.
std::string DescribeByte(unsigned char byte);

}  // namespace ovistat::sim
