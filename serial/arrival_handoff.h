#pragma once
// How a platform port's watcher thread hands arrivals to the UI thread without waiting for it:
// one notification is queued or runs at a time; arrivals while it is queued or its handler runs
// are remembered and posted again once the handler has returned, so a notification never runs
// inside another, not even in a nested event loop of its handler.

#include <memory>
#include <mutex>

#include "link/serial_port.h"

namespace ovistat::serial {

// The watch of a port derives from this (`struct Watch : ArrivalHandoff<Watch>`) and has
// `void RunHandler(const std::shared_ptr<Watch>&)`, which the UI thread runs for a notification.
// Tasks posted keep the watch alive, so one that runs after the close finds it cancelled.
template <class Watch>
struct ArrivalHandoff {
    link::PostToUiThread post;

    std::mutex mutex;  // a watch keeps what it shares with the UI thread under it as well
    bool cancelled = false;
    bool pending = false;  // a notification is queued or its handler runs
    bool arrived = false;  // bytes came while its handler ran

    bool Cancelled() {
        std::lock_guard lock(mutex);
        return cancelled;
    }

    void MarkCancelled() {
        std::lock_guard lock(mutex);
        cancelled = true;
    }

    // The watcher thread, on an arrival.
    void Arrived(const std::shared_ptr<Watch>& self) {
        {
            std::lock_guard lock(mutex);
            if (cancelled) return;
            if (pending) {
                arrived = true;
                return;
            }
            pending = true;
        }
        post([self] { self->RunHandler(self); });
    }

    // Held by RunHandler while it hands the count over: even when the handler throws, arrivals
    // during it are handed over when it ends. RunHandler clears `arrived` (under the mutex)
    // before it takes the count, since what came so far is in that count.
    class HandlerRun {
    public:
        explicit HandlerRun(const std::shared_ptr<Watch>& self) : self_(self) {}
        HandlerRun(const HandlerRun&) = delete;
        HandlerRun& operator=(const HandlerRun&) = delete;
        ~HandlerRun() {
            ArrivalHandoff& watch = *self_;
            bool again = false;
            {
                std::lock_guard lock(watch.mutex);
                if (watch.cancelled) return;
                again = watch.arrived;
                watch.arrived = false;
                watch.pending = again;
            }
            if (!again) return;
            try {
                watch.post([self = self_] { self->RunHandler(self); });
            } catch (...) {
                // Nothing reaches the UI thread any more; the next arrival tries again.
                std::lock_guard lock(watch.mutex);
                watch.pending = false;
            }
        }

    private:
        const std::shared_ptr<Watch>& self_;
    };
};

}  // namespace ovistat::serial
