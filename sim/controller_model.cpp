/*
 * Plays the controller as a state machine over single bytes. Feed hands each byte to Command or,
 * while a schedule is being received, to Transfer, which collects a fixed number of code bytes and
 * then waits for the closing "E". Tick produces the live readings from the stored schedule, and
 * NextDeadline tells the caller when Tick is next worth calling. A stream and a transmission never
 * overlap: "S" stops the stream first, and a "G" inside a transmission is not read as a command.
 */
#include "sim/controller_model.h"

#include <array>
#include <charconv>

namespace ovistat::sim {

std::string DescribeByte(unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "0x";
    text += kHex[byte >> 4];
    text += kHex[byte & 0xF];
    if (byte >= 0x20 && byte < 0x7F) {
        text += " '";
        text += static_cast<char>(byte);
        text += '\'';
    }
    return text;
}

ControllerModel::ControllerModel(const ModelOptions& options, TimePoint start, NoteSink notes)
    : options_(options),
      start_(start),
      notes_(std::move(notes)),
      schedule_(DefaultSchedule(options.dialogue)),
      drift_(options.seed) {}

void ControllerModel::Note(std::string_view text) const {
    if (notes_) notes_(text);
}

std::string ControllerModel::Feed(std::string_view bytes, TimePoint now) {
    std::string out;
    for (char byte : bytes) {
        // A byte after a long silence is no longer part of the transmission: the program gave up
        // on it (or never sent the rest), so it is read as a command again.
        if (state_ != State::kCommand && now - last_transfer_byte_ >= options_.transfer_timeout) {
            Note("schedule transmission timed out; back to commands");
            state_ = State::kCommand;
        }
        if (state_ == State::kCommand) {
            Command(byte, now, out);
        } else {
            // Every byte restarts the timeout, so it limits the silence between bytes and not the
            // length of the whole transmission.
            last_transfer_byte_ = now;
            Transfer(byte, out);
        }
    }
    return out;
}

// Only reports that the answer is withheld; what still happens depends on where the caller asks.
// "R" and "S" have already stopped the stream by then, "G" does not start one, and an unanswered
// "S" leaves the model reading commands.
bool ControllerModel::Silent(char command) const {
    if (options_.silent_commands.find(command) == std::string::npos) return false;
    Note(std::string("left ") + command + " unanswered");
    return true;
}

void ControllerModel::Command(char byte, TimePoint now, std::string& out) {
    const bool main = options_.dialogue == Dialogue::kMain;
    switch (byte) {
        case 'K':
            if (main) {
                if (!Silent('K')) out += 'O';
                return;
            }
            break;
        case 'R':
            StopStream("schedule requested");
            if (Silent('R')) return;
            out += ScheduleReply();
            Note("schedule sent");
            return;
        case 'S':
            StopStream("schedule transmission announced");
            if (Silent('S')) return;
            out += 'S';
            // The compact program answers our "S" by listing its codes and sends nothing.
            if (!main) echo_pending_ = true;
            // Codes left from a transmission that timed out are cleared here. The timeout counts
            // from the "S" itself; with an older time the first code byte could be taken for a
            // late one and read as a command.
            if (main) {
                state_ = State::kCodes;
                codes_.clear();
                extra_bytes_ = 0;
                last_transfer_byte_ = now;
            }
            return;
        case 'G':
            if (Silent('G')) return;
            if (!streaming_) {
                streaming_ = true;
                // Makes the first message due at the next Tick. A repeated "G" skips this and so
                // does not disturb the beat.
                next_message_ = now;
                Note("live readings started");
            }
            return;
        case 'D':
            StopStream("stop requested");
            return;
        default:
            break;
    }
    Note("ignored " + DescribeByte(static_cast<unsigned char>(byte)));
}

void ControllerModel::Transfer(char byte, std::string& out) {
    if (state_ == State::kCodes) {
        codes_ += byte;
        // Until the count is reached an "E" is a code byte like any other and does not end the
        // transmission.
        if (codes_.size() == kTransmissionBytes) state_ = State::kAwaitingEnd;
        return;
    }
    // Every code has arrived: an "E" now closes the transmission, whatever precedes it is the
    // program's filler byte (or noise) and carries no setting.
    if (byte != 'E') {
        ++extra_bytes_;
        Note("skipped " + DescribeByte(static_cast<unsigned char>(byte)) + " before the end");
        return;
    }
    // Stored before the answer is considered, so a silent "E" still changes the schedule.
    StoreTransmission();
    state_ = State::kCommand;
    echo_pending_ = true;
    if (!Silent('E')) out += 'E';
}

void ControllerModel::StoreTransmission() {
    int unreadable = 0;
    for (int group = 0; group < kGroupCount; ++group) {
        for (int field = 0; field < kValuesPerGroup; ++field) {
            // Two characters per value, group after group: field 2 of group 0 is read from offsets
            // 4 and 5.
            const std::size_t at = static_cast<std::size_t>(group * kValuesPerGroup + field) * 2;
            const std::optional<int> value = DecodeCode(std::string_view(codes_).substr(at, 2));
            if (!value) ++unreadable;
            // A 0 in the whole degrees makes the set point fall back, since 0 and 50 give 50,
            // which is below 3000. A 0 in the hundredths does not: 37 and 0 give a valid 3700.
            schedule_[group][field] = value.value_or(0);
        }
    }
    std::string note = "schedule stored";
    if (unreadable > 0) note += ", " + std::to_string(unreadable) + " unreadable codes kept as 0";
    Note(note);
}

void ControllerModel::StopStream(std::string_view why) {
    if (!streaming_) return;
    streaming_ = false;
    // Set only when a stream was really running, so a command without one does not make the caller
    // throw away queued output.
    stream_stopped_ = true;
    Note(std::string("live readings stopped: ") + std::string(why));
}

std::string ControllerModel::ScheduleReply() {
    StoredSchedule reply = schedule_;
    // The flag is used up by the first reply after a write, and later replies show the schedule as
    // stored. An unanswered "R" never gets here, so the flag waits for the next one.
    if (std::exchange(echo_pending_, false)) {
        for (int day : options_.echo_changed_days) {
            if (day < 1 || day >= kGroupCount) continue;
            int& humidity = reply[static_cast<std::size_t>(day)][2];
            // Changes the copy, not the stored schedule. The remainder keeps the value below 100:
            // 55 becomes 56, 99 becomes 0.
            humidity = (humidity + 1) % 100;
        }
        if (!options_.echo_changed_days.empty()) Note("echo of the write changed");
    }
    std::string_view end = "\r";
    if (options_.line_end == LineEnd::kLf) end = "\n";
    if (options_.line_end == LineEnd::kCrLf) end = "\r\n";
    std::string out = "R\r\n";
    for (const Group& group : reply) {
        for (int value : group) {
            std::array<char, 16> digits{};
            const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
            out.append(digits.data(), result.ptr);
            out += end;
        }
    }
    return out;
}

std::string ControllerModel::Tick(TimePoint now, bool line_busy) {
    if (state_ != State::kCommand && now - last_transfer_byte_ >= options_.transfer_timeout) {
        Note("schedule transmission timed out; back to commands");
        state_ = State::kCommand;
    }
    if (!streaming_ || line_busy || now < next_message_) return {};

    const auto running = std::chrono::duration_cast<std::chrono::seconds>(now - start_);
    // Days count from 1 here: 86399 seconds is still day 1, 86400 is day 2. The days field of the
    // message counts from 0.
    const int day = static_cast<int>(running.count() / 86400) + 1;
    const Climate climate =
        drift_.Step(SetTemperature(schedule_, day), SetHumidity(schedule_, day));
    // Keep the beat of the interval, but after a stall (a full line) start a fresh beat rather
    // than sending the missed messages in a burst.
    next_message_ += options_.interval;
    // With an interval of one second and a message due at 5.0, a Tick at 5.3 sets the next to 6.0,
    // while a Tick at 7.2 sets it to 8.2.
    if (next_message_ <= now) next_message_ = now + options_.interval;
    // The log names every message handed to the line, so a test can hold a program's record
    // against what was sent.
    std::string sent = "live readings sent:";
    for (long long value : LiveFields(options_.dialogue, climate, running))
        sent += ' ' + std::to_string(value);
    Note(sent);
    return LiveMessage(options_.dialogue, climate, running, options_.short_live_end);
}

std::optional<TimePoint> ControllerModel::NextDeadline(bool line_busy) const {
    std::optional<TimePoint> deadline;
    if (state_ != State::kCommand) deadline = last_transfer_byte_ + options_.transfer_timeout;
    // A busy line hides the message deadline because Tick would send nothing then; reporting an
    // overdue message would wake the caller again and again without progress.
    if (streaming_ && !line_busy && (!deadline || next_message_ < *deadline)) {
        deadline = next_message_;
    }
    return deadline;
}

}  // namespace ovistat::sim
