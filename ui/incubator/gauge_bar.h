// Gauge1: the progress gauge of the schedule read, the write and the code listing, as the engine
// reports their progress. The engine's step can hold the event loop (a write without pauses), so
// every change repaints at once instead of waiting for the loop. A child of the window, UI
// thread.
#pragma once

#include <QProgressBar>

#include "link/engine_events.h"

namespace ovistat::ui {

class GaugeBar : public QProgressBar {
    Q_OBJECT
public:
    static constexpr int kMax = link::kProgressFull;

    explicit GaugeBar(QWidget* parent);

    // Stops at kMax.
    void AddProgress(int delta);
    void SetProgress(int value);
    int Progress() const { return value(); }
};

}  // namespace ovistat::ui
