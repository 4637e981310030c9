// What a chart of the incubator's climate looks like, for the live chart and any other view of
// the same readings: the seven series' titles and colours, and the two value axes with the
// temperatures on the left and humidity on the right, each shown while one of its series is.
// UI thread; a ClimateAxes belongs to the chart widget that made it, over that widget's plot.
#pragma once

#include <QColor>
#include <QString>
#include <array>

class QCPAxis;
class QCPAxisRect;
class QCPGraph;

namespace ovistat::ui {

inline constexpr int kClimateSeriesCount = 7;
// Series 1 to 6 are temperatures; series 7 is humidity.
inline constexpr int kHumiditySeries = 7;

// From the readings' table (session/readings/readings.h), by series and by reading number.
QColor SeriesColour(int series);
QString SeriesTitle(int series);
QColor ReadingColour(int reading);
QString ReadingTitle(int reading);
// The series' title, colour and a thin line without markers.
void StyleSeriesGraph(QCPGraph& graph, int series);

class ClimateAxes {
public:
    // The rect's left axis carries the temperatures, its right one humidity.
    explicit ClimateAxes(QCPAxisRect& rect);

    static bool OnHumidityAxis(int series) { return series == kHumiditySeries; }
    // 0 for the temperatures' axis, 1 for humidity's.
    static int AxisIndex(int series) { return OnHumidityAxis(series) ? 1 : 0; }
    QCPAxis& Temperatures() const { return *temperatures_; }
    QCPAxis& Humidity() const { return *humidity_; }
    QCPAxis& Axis(int index) const { return index == 0 ? *temperatures_ : *humidity_; }
    QCPAxis& AxisOf(int series) const { return Axis(AxisIndex(series)); }

    // Each axis shows while a series on it is shown; with nothing shown, the temperatures'
    // stays as the chart's frame.
    void Follow(const std::array<bool, kClimateSeriesCount>& shown);

private:
    QCPAxis* temperatures_;
    QCPAxis* humidity_;
};

}  // namespace ovistat::ui
