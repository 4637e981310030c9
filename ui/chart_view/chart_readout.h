// The readout at the mouse over a chart: a one-pixel line at the cursor's X and a small label
// beside it with X and the values of the shown series there. Both are child widgets over the
// plot, so moving them repaints only where they were and never redraws the chart. The caller
// looks the values up; this only shows them. UI thread; a child of the plot it is made for.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <vector>

class QCustomPlot;
class QLabel;
class QFrame;
class QPoint;

namespace ovistat::ui {

class ChartReadout : public QObject {
    Q_OBJECT

public:
    struct Entry {
        QString title;
        QColor colour;
        QString value;
    };

    explicit ChartReadout(QCustomPlot& plot);

    // At the plot's position `at`, inside its axis rect.
    void Show(const QPoint& at, const QString& x_text, const std::vector<Entry>& entries);
    void Hide();
    bool Shown() const;
    // The label's text as plain lines (title and value, tab apart), for the accessible name
    // and for tests.
    QString Text() const;

private:
    QCustomPlot& plot_;
    QLabel* label_;
    QFrame* line_;
    QString text_;
};

}  // namespace ovistat::ui
