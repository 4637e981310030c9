// The schedule upload: UploadChunk sorts the reply's bytes into the schedule codes and, once the
// reply has reached its 32nd group, decodes the shown groups into the grid.
#include <limits>

#include "link/receive_engine.h"

namespace ovistat::link {

namespace {

// The reply's groups stay far below this; the guard only keeps a never-ending reply defined.
constexpr std::int32_t kCounterLimit = std::numeric_limits<std::int32_t>::max();

void Step(std::int32_t& counter) {
    if (counter < kCounterLimit) ++counter;
}

}  // namespace

void ReceiveEngine::UploadChunk(int count) {
    chunk_ = wiring_.port.Read(count);
    for (char byte : chunk_) {
        wiring_.gauge.AddProgress(2);
        if (byte == '\r' || byte == '\n') {
            Step(field_counter_);
            previous_byte_.clear();
            continue;
        }
        if (field_counter_ == 9) {
            Step(day_counter_);
            field_counter_ = 1;
        }
        // A byte before the first field, past field 8 or past group 155 has no entry; it is
        // dropped, but still counts as the value's previous byte.
        if (schedule::ScheduleCodes::InRange(field_counter_, day_counter_)) {
            std::string& entry = codes_.At(field_counter_, day_counter_);
            entry = previous_byte_;
            entry += byte;
        }
        previous_byte_.assign(1, byte);
    }

    if (day_counter_ > 31) {
        for (int group = 2; group <= profile_.upload_last_group; ++group) {
            schedule::DecodeGroup(group, codes_, decoded_, wiring_.grid, wiring_.decimal_separator,
                                  profile_.turn_scale);
        }
        wiring_.gauge.SetProgress(0);
        Events().ScheduleDecoded(codes_, 2, profile_.upload_last_group);
    }
}

}  // namespace ovistat::link
