// ovistat-hatchery's window: every incubator that publishes to the broker, one row each (name,
// its state and since when, last values and their age, active alarms), a banner naming the
// alarms of all of them (theirs, and the hatchery's own for an incubator offline, stale or
// without a controller past the hold time) with the repeating sound until acknowledged here, a
// status bar for the broker's state and for what was refused, and a row's context menu for its
// last hour, day or week and for removing a dead one. The subscriber's network thread parses;
// this window applies the results on its UI thread, at most once per kPace (one drain, one
// table update, however many messages came), so the table repaints at most that often. Owned by
// the program's main().
#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "publish/broker_settings.h"
#include "publish/hatchery_model.h"
#include "publish/subscriber.h"

class QLabel;
class QTableView;
class QTimer;

namespace ovistat::ui {

class AlarmBanner;
class HatcheryHistory;
class HatcheryTable;

class HatcheryWindow : public QWidget {
    Q_OBJECT
public:
    // The least time between two updates of the table.
    static constexpr std::chrono::milliseconds kPace{200};

    // Subscribes at once. `sound(true)` starts the repeating alarm sound, `sound(false)` stops
    // it: it plays while some alarm is unacknowledged. May be empty. `limits` holds the hold,
    // stale and expiry times from the hatchery's settings. With a `history` path every
    // incubator heard is recorded there and a row opens its history from it; without one a
    // row opens the last hour this window has heard.
    HatcheryWindow(const publish::BrokerSettings& settings, std::function<void(bool)> sound,
                   char separator, QWidget* parent = nullptr, publish::HatcheryLimits limits = {},
                   std::string history = {});
    ~HatcheryWindow() override;

    HatcheryTable& Table() { return *table_; }
    QTableView& View() { return *view_; }
    AlarmBanner& Banner() { return *banner_; }
    // The banner's lines as shown (empty while no alarm is active).
    QString BannerText() const;
    QString BrokerLine() const;
    // What was refused (names breaking the rule, incubators past the limit); empty if nothing.
    QString RefusedLine() const;
    bool SoundPlaying() const { return sound_playing_; }
    // Acknowledges every alarm shown now: the sound stops until a new one comes.
    void Acknowledge();
    // The chart of row `row` over the last `span` (an hour, a day, a week), opened as the row's
    // menu opens it.
    QWidget* OpenHistory(int row, std::chrono::seconds span);
    QWidget* OpenHour(int row) { return OpenHistory(row, std::chrono::hours(1)); }
    // Removes row `row` and asks the broker to clear its retained topics.
    void RemoveRow(int row);
    // Runs every message parsed so far and the clock into the table now (tests, the benchmark).
    void UpdateNow();
    // Called after each update with the messages it applied (the benchmark's delay probe).
    void SetUpdateObserver(std::function<void(const std::vector<publish::IncubatorMessage>&)> f) {
        observer_ = std::move(f);
    }
    int Updates() const { return updates_; }
    // The hatchery's own history; null without a history path.
    HatcheryHistory* History() { return history_.get(); }
    // The history file's trouble as the status bar shows it; empty while all is well.
    QString HistoryLine() const;
    // Drains the subscriber's thread has posted to this window (one per empty inbox filled).
    long Posted() const { return posted_.load(std::memory_order_relaxed); }
    const publish::Subscriber& Feed() const { return *subscriber_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Arrived();
    void Update();
    void RefreshAlarms();
    void RefreshRefused();
    void ShowMenu(const QPoint& at);

    std::function<void(bool)> sound_;
    bool sound_playing_ = false;
    HatcheryTable* table_ = nullptr;
    QTableView* view_ = nullptr;
    AlarmBanner* banner_ = nullptr;
    QLabel* broker_line_ = nullptr;
    QLabel* refused_line_ = nullptr;
    QLabel* history_line_ = nullptr;
    QTimer* pace_ = nullptr;    // the next update, at most kPace after the last
    QTimer* review_ = nullptr;  // the clock's own update, once a second
    QElapsedTimer since_update_;
    // The table's last paint: a paint the loop ran late is followed by the next one no sooner
    // than kPace either.
    QElapsedTimer since_paint_;
    int updates_ = 0;
    std::atomic<long> posted_{0};
    std::function<void(const std::vector<publish::IncubatorMessage>&)> observer_;
    // Alarms acknowledged here, by incubator, kind, quantity and start.
    std::set<std::string> acknowledged_;
    // Before the subscriber: its thread posts to the window, the store's to the status bar.
    std::unique_ptr<HatcheryHistory> history_;
    std::unique_ptr<publish::Subscriber> subscriber_;  // last: its thread posts to the above
};

}  // namespace ovistat::ui
