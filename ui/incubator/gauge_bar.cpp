/*
 * Keeps progress within 0 to kMax: QProgressBar ignores a value outside its range, so an unclamped
 * overshoot would leave the bar where it was.
 */
#include "ui/incubator/gauge_bar.h"

#include <algorithm>

namespace ovistat::ui {

GaugeBar::GaugeBar(QWidget* parent) : QProgressBar(parent) {
    setObjectName("Gauge1");
    setRange(0, kMax);
    setValue(0);
    setTextVisible(true);
    setFormat("%p%");
    setAlignment(Qt::AlignCenter);
}

void GaugeBar::AddProgress(int delta) {
    SetProgress(std::min(kMax, value() + delta));
}

void GaugeBar::SetProgress(int value) {
    setValue(std::clamp(value, 0, kMax));
    repaint();
}

}  // namespace ovistat::ui
