#include "ui/incubator/window_view.h"

#include <QCheckBox>

#include "ui/chart_view/chart_widget.h"
#include "ui/incubator/gauge_bar.h"
#include "ui/incubator/status_box.h"

namespace ovistat::ui {

void WindowView::ProgressAdvanced(int delta) {
    parts_.gauge.AddProgress(delta);
}

void WindowView::ProgressCleared() {
    parts_.gauge.SetProgress(0);
}

void WindowView::LivePointsRead(std::span<const link::LivePoint> points) {
    // The boxes cannot change while a chunk is read, so following them once a chunk is the same
    // as following them for every byte.
    for (int series = 1; series <= static_cast<int>(parts_.series_boxes.size()); ++series)
        parts_.chart.SetActive(
            series, parts_.series_boxes[static_cast<std::size_t>(series - 1)]->isChecked());
    for (const link::LivePoint& point : points)
        parts_.chart.AddPoint(point.series, point.x, point.y);
}

void WindowView::StatusLinesWritten(std::span<const link::StatusLine> lines) {
    for (const link::StatusLine& line : lines)
        parts_.status.ReplaceLine(line.line, line.text);
}

void WindowView::CodeRowListed(std::string_view row) {
    parts_.status.AppendText(row);
}

void WindowView::ChartCleared() {
    for (int series = 1; series <= ChartWidget::kSeriesCount; ++series)
        parts_.chart.RemoveAllPoints(series);
}

}  // namespace ovistat::ui
