// The schedule write's pacer in the window: the pause after each code is a precise single-shot
// timer of the event loop, so between two codes the window paints, the answer watch runs and
// Disconnect is taken. After each step it calls the window back, which ends the transmission
// freeze once the write is over. Owned by the window, UI thread.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

#include "link/code_pacer.h"

namespace ovistat::ui {

class WritePacer : public QObject, public link::CodePacer {
    Q_OBJECT
public:
    // `wait` gives how long the timer runs for the pause asked (tests shorten it); empty: as long
    // as asked. `after_step` runs after every step.
    using WaitFor = std::function<std::chrono::milliseconds(std::chrono::milliseconds pause)>;
    WritePacer(WaitFor wait, std::function<void()> after_step, QObject* parent);

    void After(std::chrono::milliseconds pause, std::function<void()> step) override;
    void Cancel() override;

private:
    WaitFor wait_;
    std::function<void()> after_step_;
    std::function<void()> step_;
    QTimer timer_;
};

}  // namespace ovistat::ui
