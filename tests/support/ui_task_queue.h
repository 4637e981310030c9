// The UI thread's event loop as the tests play it: the serial port's watcher posts tasks from its
// own thread, and the test's thread runs them when it pumps. Test-only; owned by the test or
// fixture, declared before any port that posts into it so it outlives them.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace ovistat::test_support {

class UiTaskQueue {
public:
    using Clock = std::chrono::steady_clock;

    // `patience` is how long a wait lasts by default; only a failing one waits that long.
    explicit UiTaskQueue(Clock::duration patience) : patience_(patience) {}

    // What the port is given as its way onto the UI thread.
    std::function<void(std::function<void()>)> Poster() {
        return [this](std::function<void()> task) {
            std::lock_guard lock(mutex_);
            if (on_post) on_post(tasks_.size());
            tasks_.push_back(std::move(task));
            arrived_.notify_all();
        };
    }

    // Runs posted tasks until `done` holds, looking at it at least every few milliseconds so a
    // condition on a file is seen too. False when it did not hold within the patience.
    bool PumpUntil(const std::function<bool()>& done) { return PumpUntil(done, patience_); }
    bool PumpUntil(const std::function<bool()>& done, Clock::duration limit) {
        const auto deadline = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() >= deadline) return false;
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                const auto wake = std::min(deadline, Clock::now() + std::chrono::milliseconds(5));
                if (!arrived_.wait_until(lock, wake, [this] { return !tasks_.empty(); })) continue;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
        return true;
    }

    // Runs whatever comes for a while: to see that nothing (more) comes.
    void PumpFor(Clock::duration span) {
        PumpUntil([] { return false; }, span);
    }

    // Waits, without running anything, until a task is queued.
    bool WaitForTask() {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, patience_, [this] { return !tasks_.empty(); });
    }

    // Called under the queue's lock with the number of tasks already waiting.
    std::function<void(std::size_t waiting)> on_post;

private:
    Clock::duration patience_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace ovistat::test_support
