// Gauge1: the progress gauge the schedule read and write drive. The write holds the
// event loop for seconds, so every change repaints at once instead of waiting for the loop.
// A child of the window, UI thread.
#pragma once

#include <QProgressBar>

#include "link/engine_ports.h"

namespace ovistat::ui {

class GaugeBar : public QProgressBar, public link::Gauge {
    Q_OBJECT
public:
    explicit GaugeBar(QWidget* parent);

    void AddProgress(int delta) override;
    void SetProgress(int value) override;
    int Progress() const override { return value(); }
};

}  // namespace ovistat::ui
