// One incubator's history as the hatchery recorded it: the seven quantities over the last hour,
// day or week (buttons for each), with the live chart's titles, colours and axes, the stretches
// when the hatchery heard nothing left as gaps, and values that are no plausible ones left off.
// Reads the hatchery's history file on the UI thread (a view of any span is a few thousand
// summary rows per incubator) and looks again every few seconds while it is open. Owned by its
// parent window (deleted on close).
#pragma once

#include <QDialog>
#include <QTimer>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "history/history_reader.h"

class QCustomPlot;
class QCPGraph;
class QCPTextElement;
class QLabel;

namespace ovistat::ui {

class HatcheryHistoryView : public QDialog {
    Q_OBJECT
public:
    HatcheryHistoryView(std::string path, std::string name, std::chrono::seconds span,
                        QWidget* parent = nullptr);
    ~HatcheryHistoryView() override;

    void ShowSpan(std::chrono::seconds span);
    std::chrono::seconds Span() const { return span_; }
    // Reads the span up to now again and draws it.
    void Refresh();

    QCustomPlot& Plot() { return *plot_; }
    // Series 1 to 7 as on the live chart.
    QCPGraph& Graph(int series) { return *graphs_[static_cast<std::size_t>(series - 1)]; }
    // Empty while there is data; else why nothing is drawn.
    QString Message() const;
    const history::View& LastView() const { return view_; }

private:
    void Fill(std::int64_t from, std::int64_t to);

    std::string path_;
    std::string name_;
    std::chrono::seconds span_;
    std::unique_ptr<history::HistoryReader> reader_;
    QCustomPlot* plot_ = nullptr;
    std::array<QCPGraph*, 7> graphs_{};
    QCPTextElement* title_ = nullptr;
    QLabel* message_ = nullptr;
    QTimer follow_;
    history::View view_;
};

}  // namespace ovistat::ui
