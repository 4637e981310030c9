/*
 * Takes titles and colours from the readings table and applies them to a chart's graphs and its
 * two value axes. A reading is looked up by way of its series, so readings of one series share a
 * title and a colour. ClimateAxes keeps bare pointers to axes the rect owns, so it must not be
 * used once that rect is gone.
 */
#include "ui/kit/climate_axes.h"

#include <qcustomplot.h>

#include "session/readings/readings.h"
#include "ui/kit/cp1251_text.h"
#include "ui/kit/ui_texts.h"

namespace ovistat::ui {

QColor SeriesColour(int series) {
    return QColor::fromRgb(readings::OfSeries(series).colour);
}

QString SeriesTitle(int series) {
    return FromUtf8(readings::OfSeries(series).title);
}

QColor ReadingColour(int reading) {
    return SeriesColour(readings::Of(reading).series);
}

QString ReadingTitle(int reading) {
    return SeriesTitle(readings::Of(reading).series);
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
        // Series count from 1 and the array from 0, so series 7 is read from shown[6].
        if (!OnHumidityAxis(s))
            temperatures = temperatures || shown[static_cast<std::size_t>(s - 1)];
    }
    const bool humidity = shown[static_cast<std::size_t>(kHumiditySeries - 1)];
    // With humidity alone this is false || !true, so the left axis hides.
    temperatures_->setVisible(temperatures || !humidity);
    humidity_->setVisible(humidity);
}

}  // namespace ovistat::ui
