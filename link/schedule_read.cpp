#include "link/schedule_read.h"

#include <algorithm>
#include <limits>

#include "link/engine_texts.h"
#include "schedule/integer_text.h"
#include "schedule/schedule_texts.h"
#include "schedule/write_check.h"

namespace ovistat::link {

namespace {

// The reply's groups stay far below this; the guard only keeps a never-ending reply defined.
constexpr std::int32_t kCounterLimit = std::numeric_limits<std::int32_t>::max();

void Step(std::int32_t& counter) {
    if (counter < kCounterLimit) ++counter;
}

}  // namespace

std::string ScheduleRead::Incomplete(int group, std::string_view reason) const {
    const int column = schedule::GridColumnOfCode(schedule::FirstCodeNotAnInteger(codes_, group));
    const std::string_view header =
        column > 0 ? schedule::kHeaderTexts[static_cast<std::size_t>(column)] : std::string_view{};
    const std::size_t end = header.find_last_not_of(' ');
    return texts::ReadIncomplete(group - 1, profile_.read_last_group - 1,
                                 header.substr(0, end == std::string_view::npos ? 0 : end + 1),
                                 reason);
}

void ScheduleRead::UploadChunk(const std::string& chunk, MessageState& message) {
    for (char byte : chunk) {
        if (byte == '\r' || byte == '\n') {
            Step(message.field);
            previous_byte_.clear();
            continue;
        }
        if (message.field == 9) {
            Step(message.day);
            message.field = 1;
        }
        // A byte before the first field, past field 8 or past group 155 has no entry; it is
        // dropped, but still counts as the value's previous byte.
        if (schedule::ScheduleCodes::InRange(message.field, message.day)) {
            std::string& entry = codes_.At(message.field, message.day);
            entry = previous_byte_;
            entry += byte;
        }
        previous_byte_.assign(1, byte);
    }

    // Two steps a byte, told once a chunk: the gauge stops when full, so it ends the chunk where
    // byte by byte would have left it. A chunk of kProgressFull bytes fills it from anywhere, and
    // a longer one is told as that long.
    if (!chunk.empty()) {
        events_.ProgressAdvanced(
            2 * static_cast<int>(std::min<std::size_t>(chunk.size(), kProgressFull)));
    }

    if (message.day > 31) {
        for (int group = 2; group <= profile_.read_last_group; ++group) {
            try {
                schedule::DecodeGroup(group, codes_, decoded_, wiring_.grid,
                                      wiring_.decimal_separator, profile_.turn_scale);
            } catch (const schedule::ConversionError& error) {
                // The gauge stands full and the rows before look read: without the row and the
                // column the operator would take the table for the controller's.
                throw ReadIncompleteError(Incomplete(group, error.what()));
            }
        }
        events_.ProgressCleared();
        if (!message.read_told) {
            message.read_told = true;
            events_.ScheduleDecoded(codes_, 2, profile_.read_last_group);
        }
    }
}

}  // namespace ovistat::link
