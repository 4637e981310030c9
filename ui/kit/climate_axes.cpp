#include "ui/kit/climate_axes.h"

#include <qcustomplot.h>

#include "ui/kit/cp1251_text.h"
#include "ui/kit/ui_texts.h"

namespace ovistat::ui {
namespace {

// Series1 to Series7: red, green, lime, blue, RGB(255, 128, 192), gray, black.
const std::array<QColor, kClimateSeriesCount> kSeriesColours = {
    QColor(255, 0, 0),     QColor(0, 128, 0),     QColor(0, 255, 0), QColor(0, 0, 255),
    QColor(255, 128, 192), QColor(128, 128, 128), QColor(0, 0, 0)};

}  // namespace

QColor SeriesColour(int series) {
    return kSeriesColours[static_cast<std::size_t>(series - 1)];
}

QString SeriesTitle(int series) {
    return FromUtf8(texts::kSeriesTitles[static_cast<std::size_t>(series - 1)]);
}

void StyleSeriesGraph(QCPGraph& graph, int series) {
    graph.setName(SeriesTitle(series));
    graph.setPen(QPen(SeriesColour(series), 1));
    graph.setLineStyle(QCPGraph::lsLine);
    graph.setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
}

ClimateAxes::ClimateAxes(QCPAxisRect& rect)
    : temperatures_(rect.axis(QCPAxis::atLeft)), humidity_(rect.axis(QCPAxis::atRight)) {
    temperatures_->setLabel(FromUtf8(texts::kTemperatureAxis));
    humidity_->setLabel(FromUtf8(texts::kHumidityAxis));
    humidity_->setTickLabels(true);
    for (QCPAxis* axis : {temperatures_, humidity_}) {
        // The label's own font would be the plot's default, not the window's.
        axis->setLabelFont(axis->tickLabelFont());
    }
}

void ClimateAxes::Follow(const std::array<bool, kClimateSeriesCount>& shown) {
    bool temperatures = false;
    for (int s = 1; s <= kClimateSeriesCount; ++s) {
        if (!OnHumidityAxis(s))
            temperatures = temperatures || shown[static_cast<std::size_t>(s - 1)];
    }
    const bool humidity = shown[static_cast<std::size_t>(kHumiditySeries - 1)];
    temperatures_->setVisible(temperatures || !humidity);
    humidity_->setVisible(humidity);
}

}  // namespace ovistat::ui
