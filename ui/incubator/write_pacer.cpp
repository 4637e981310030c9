#include "ui/incubator/write_pacer.h"

#include <utility>

namespace ovistat::ui {

WritePacer::WritePacer(WaitFor wait, std::function<void()> after_step, QObject* parent)
    : QObject(parent), wait_(std::move(wait)), after_step_(std::move(after_step)) {
    timer_.setSingleShot(true);
    // A coarse timer may fire up to 5 % early: the controller gets no less than its gap.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!step_) return;
        std::exchange(step_, nullptr)();
        if (after_step_) after_step_();
    });
}

void WritePacer::After(std::chrono::milliseconds pause, std::function<void()> step) {
    step_ = std::move(step);
    timer_.start(wait_ ? wait_(pause) : pause);
}

void WritePacer::Cancel() {
    timer_.stop();
    step_ = nullptr;
}

}  // namespace ovistat::ui
