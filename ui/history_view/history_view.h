// The history view: the seven quantities of the history file over a real time axis, the same
// titles and colours as the live chart, temperatures and humidity on axes of their own; zoom and
// pan, quick ranges, a readout at the cursor, the events as marks with their text on hover; it
// follows new data while it shows the latest time. Export of the shown range to CSV and PNG.
// A window of its own, made by the recorder on first use; UI thread.
#pragma once

#include <QDateTime>
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "history/history_reader.h"

class QCustomPlot;
class QCPGraph;
class QCPTextElement;
class QLabel;
class QListWidget;
class QPushButton;

namespace ovistat::ui {

class HistoryRecorder;

class HistoryView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSeriesCount = 7;
    // Series 1 to 7 of the live chart draw these readings.
    static constexpr std::array<int, kSeriesCount> kSeriesReading = {1, 2, 6, 3, 4, 5, 7};

    enum class QuickRange { kHour, kDay, kWeek, kSession, kAll };

    explicit HistoryView(HistoryRecorder& recorder, QWidget* parent = nullptr);
    ~HistoryView() override;

    void ShowRange(QuickRange range);
    // UTC milliseconds, [from, to).
    void SetRange(std::int64_t from, std::int64_t to);
    std::int64_t From() const;
    std::int64_t To() const;
    bool Follows() const { return follow_; }
    // Queries the shown range and fills the graphs (what a range change does after a moment).
    void Refresh();
    // Looks for new data as the follow timer does.
    void FollowTick();

    // The shown range as a table, and the view as an image; false when the file could not be
    // written.
    bool ExportCsv(const QString& path);
    bool SavePng(const QString& path);

    QCustomPlot& Plot() { return *plot_; }
    QCPGraph& Graph(int series) { return *graphs_[static_cast<std::size_t>(series - 1)]; }
    const history::View& LastView() const { return view_; }
    const std::vector<history::StoredEvent>& Events() const { return events_; }
    QString ReadoutText() const;
    // The readout and the event under the mouse at this point of the plot, as hovering shows.
    void HoverAt(const QPoint& at);
    QString HoverText() const { return hover_text_; }
    // "Історія інкубації — ovistat, /dev/ttyUSB0, «incubator-7»": the window's title, and with
    // the shown time range the title of the plot and so of a saved picture.
    QString Title() const;
    QString RangeText() const;
    QListWidget& EventList() { return *event_list_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool OpenReader();
    std::vector<std::int64_t> Sessions();
    // The first and the last row of this incubator's sessions: another incubator's rows in the
    // same file are not this view's span.
    std::optional<std::pair<std::int64_t, std::int64_t>> Extent();
    void Fill();
    void UpdateTicker();
    void OnRangeChanged();
    void ChooseCsv();
    void ChoosePng();
    void Say(const QString& text);
    std::int64_t Now() const;

    HistoryRecorder& recorder_;
    std::unique_ptr<history::HistoryReader> reader_;
    QCustomPlot* plot_ = nullptr;
    std::array<QCPGraph*, kSeriesCount> graphs_{};
    QLabel* readout_ = nullptr;
    QLabel* file_ = nullptr;
    QLabel* message_ = nullptr;
    QTimer refresh_;
    QTimer follow_timer_;
    bool follow_ = true;
    // Following "Усе" or the session keeps the left edge and lets the range grow.
    bool follow_grows_ = false;
    bool mouse_over_plot_ = false;
    QCPTextElement* title_ = nullptr;
    QListWidget* event_list_ = nullptr;
    bool filling_ = false;
    std::int64_t latest_ = 0;  // the latest row's time when last looked
    history::View view_;
    std::vector<history::StoredEvent> events_;
    QString hover_text_;
};

}  // namespace ovistat::ui
