// The steady clock the program's timed rules read, in milliseconds: the alarms' hold times and
// mutes, the time an alarm began as publishing tells it. One source, so every part that compares
// two instants compares them on the same clock; and a seam, so a test hands in a clock of its own
// and lets time pass instead of sleeping. Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace ovistat::watch {

using SteadyMs = std::function<std::int64_t()>;

inline std::int64_t SteadyNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace ovistat::watch
