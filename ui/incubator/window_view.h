// What the engine reports for the window to show, put on the widgets: the gauge, the chart's
// series (each shown as its check box stands), the status lines and the code listing in the
// status box. It hears the session before any other part of the window, so a part that reads a
// widget on a later fact of the same event reads it as this event left it. Owned by Form1; UI
// thread.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "link/engine_events.h"
#include "session/session_events.h"

class QCheckBox;

namespace ovistat::ui {

class ChartWidget;
class GaugeBar;
class StatusBox;

struct ViewParts {
    GaugeBar& gauge;
    ChartWidget& chart;
    StatusBox& status;
    std::array<QCheckBox*, 7> series_boxes;  // CheckBox1 to CheckBox7, one a series
};

class WindowView final : public session::SessionEvents {
public:
    explicit WindowView(const ViewParts& parts) : parts_(parts) {}

    void ProgressAdvanced(int delta) override;
    void ProgressCleared() override;
    void LivePointsRead(std::span<const link::LivePoint> points) override;
    void StatusLinesWritten(std::span<const link::StatusLine> lines) override;
    void CodeRowListed(std::string_view row) override;
    void ChartCleared() override;

private:
    ViewParts parts_;
};

}  // namespace ovistat::ui
