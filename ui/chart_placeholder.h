// PLACEHOLDER for cht1 until the chart widget lands: an empty frame that drops every point.
// Replaced by ChartWidget; nothing is drawn here. UI thread, child of the window.
#pragma once

#include <QFrame>

#include "link/engine_ports.h"

namespace ovistat::ui {

class ChartPlaceholder : public QFrame, public link::SeriesSet {
public:
    explicit ChartPlaceholder(QWidget* parent) : QFrame(parent) {
        setObjectName("cht1");
        setFrameShape(QFrame::Box);
    }
    void SetActive(int, bool) override {}
    void AddPoint(int, std::int64_t, double) override {}
    void RemoveAllPoints(int) override {}
};

}  // namespace ovistat::ui
