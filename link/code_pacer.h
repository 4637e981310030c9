// The seam the schedule write waits through: the pause after each code passes on a timer of the
// engine's thread, not in a sleep, so the window paints, its watches run and Disconnect is taken
// during the four seconds of a write. The window implements it over its event loop's timer, the
// tests over a clock of their own. Engine thread only; owned by whoever builds the engine and
// outlives it.
#pragma once

#include <chrono>
#include <functional>

namespace ovistat::link {

class CodePacer {
public:
    virtual ~CodePacer() = default;
    // Calls `step` once, `pause` from now, on the engine's thread; never from inside this call.
    // At most one step waits: the engine asks for the next one only from the step before.
    virtual void After(std::chrono::milliseconds pause, std::function<void()> step) = 0;
    // The step waiting, if any, is not called.
    virtual void Cancel() = 0;
};

}  // namespace ovistat::link
