// ovistat-hatchery's window: every incubator that publishes to the broker, one row each (name,
// online or not, last values and their age, active alarms), a banner naming the alarms of all of
// them with the repeating sound until acknowledged here, a line for the broker's state, and a
// click on a row for that incubator's last hour. The subscriber's network thread parses; this
// window applies the results on its UI thread. Owned by the program's main().
#pragma once

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "publish/broker_settings.h"
#include "publish/subscriber.h"

class QLabel;
class QTableView;
class QTimer;

namespace ovistat::ui {

class AlarmBanner;
class HatcheryTable;

class HatcheryWindow : public QWidget {
    Q_OBJECT
public:
    // Subscribes at once. `sound(true)` starts the repeating alarm sound, `sound(false)` stops
    // it: it plays while some alarm is unacknowledged. May be empty.
    HatcheryWindow(const publish::BrokerSettings& settings, std::function<void(bool)> sound,
                   char separator, QWidget* parent = nullptr);
    ~HatcheryWindow() override;

    HatcheryTable& Table() { return *table_; }
    QTableView& View() { return *view_; }
    // The banner's lines as shown (empty while no alarm is active).
    QString BannerText() const;
    QString BrokerLine() const;
    bool SoundPlaying() const { return sound_playing_; }
    // Acknowledges every alarm shown now: the sound stops until a new one comes.
    void Acknowledge();
    // The last-hour window of row `row`, opened as a click opens it.
    QWidget* OpenHour(int row);

private:
    void Drain();
    void RefreshAlarms();

    std::function<void(bool)> sound_;
    bool sound_playing_ = false;
    HatcheryTable* table_ = nullptr;
    QTableView* view_ = nullptr;
    AlarmBanner* banner_ = nullptr;
    QLabel* broker_line_ = nullptr;
    QTimer* ages_ = nullptr;
    // Alarms acknowledged here, by incubator, kind, quantity and start.
    std::set<std::string> acknowledged_;
    std::unique_ptr<publish::Subscriber> subscriber_;  // last: its thread posts to the above
};

}  // namespace ovistat::ui
