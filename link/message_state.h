// The state of the message being received: whether one is open, and the counters every message
// start sets again. Kept by the dispatcher, which opens and closes messages; a mode's step reads
// and moves the counters of its own kind and may close the message. UI thread only, part of the
// receive engine for the whole run.
#pragma once

#include <cstdint>

namespace ovistat::link {

struct MessageState {
    bool open = false;
    // The read's field (-1 before the header's line ends) and group (called day: group 1 is the
    // preamble).
    std::int32_t field = -1;
    std::int32_t day = 1;
    // The live readings' line ends since the last completed reading, and the reading collected.
    std::int32_t line_end = 0;
    std::int32_t reading_index = 1;
    // The read's decode was told to the listeners: a reply decodes again with every later chunk,
    // but it is one read.
    bool read_told = false;

    // A message starts: every counter from the beginning, the message open.
    void Start() { *this = MessageState{.open = true}; }
};

}  // namespace ovistat::link
