// The schedule write's pacer on a clock of the test's own: a step waits in it until the test lets
// time pass, so a test sees what went out before a pause ended and what after, without sleeping.
// Single-threaded; owned by the engine rig or the test, declared before the engine it paces.
#pragma once

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include "link/code_pacer.h"

namespace ovistat::link::testing {

class SteppedPacer : public CodePacer {
public:
    using ms = std::chrono::milliseconds;

    void After(ms pause, std::function<void()> step) override {
        pauses.push_back(pause);
        if (on_pause) on_pause(pause);
        due_ = now_ + pause;
        step_ = std::move(step);
    }
    void Cancel() override { step_ = nullptr; }

    // The time on this clock: the sum of what the test let pass.
    ms Now() const { return now_; }
    bool Waiting() const { return static_cast<bool>(step_); }
    // Lets `span` pass: each step due by then runs at its own time, in order.
    void Advance(ms span) {
        const ms until = now_ + span;
        while (step_ && due_ <= until)
            RunNext();
        now_ = until;
    }
    // Lets time pass until no step waits.
    void RunAll() {
        while (step_)
            RunNext();
    }

    std::vector<ms> pauses;  // every pause asked for, in order
    std::function<void(ms)> on_pause;

private:
    void RunNext() {
        now_ = due_;
        std::exchange(step_, nullptr)();
    }

    ms now_{0};
    ms due_{0};
    std::function<void()> step_;
};

}  // namespace ovistat::link::testing
