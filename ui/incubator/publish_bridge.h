// Publishing of one window: listens to the window's session (the link, live messages, a schedule
// read, a write's read-back, the alarm changes) and hands what it hears to a publisher; tells the
// publisher whether the serial port is open, and shows the broker's state in a line of the window's
// status area. Owned by the program next to its window, UI thread; nothing here waits for the
// network.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <QSettings>

#include "publish/broker_settings.h"
#include "publish/command_line.h"
#include "publish/publisher.h"
#include "schedule/grid_store.h"
#include "session/incubator_session.h"
#include "watch/alarm_watch.h"

class QLabel;
class QStatusBar;

namespace ovistat::ui {

class Form1;

class PublishBridge : public QObject, public session::SessionEvents {
    Q_OBJECT
public:
    // `status_area` may be null (no line then). `steady_ms` is the clock the alarm rules run on.
    PublishBridge(const schedule::GridStore& grid, char separator, QStatusBar* status_area,
                  std::function<std::int64_t()> steady_ms = {});
    ~PublishBridge() override;

    // Publishing with `settings` from now on (a running publisher is stopped first, saying
    // offline); nullopt turns it off.
    void Apply(const std::optional<publish::BrokerSettings>& settings);
    bool Publishing() const { return publisher_ != nullptr; }
    publish::LinkStatus Status() const;

    // The alarm rules whose active set goes with each published change (the changes come from
    // the session). May be null.
    void SetAlarmWatch(watch::AlarmWatch* watch);
    // Hears `session`'s facts until destroyed (or another is set).
    void Listen(session::IncubatorSession& session) { facts_ = session.Attach(*this); }
    void SerialPortChanged(std::optional<std::string> port);

    // The status-area line: empty while publishing is off.
    QString StatusLine() const;

    void LiveMessageCompleted(const link::LiveMessage& message) override;
    // A read publishes the grid as read; the read-back that follows a transmission publishes it
    // as verified: what the controller holds after the write, whether or not it matched.
    void ScheduleReadComplete(const session::ScheduleReadBack& read) override;
    void WriteVerified(const session::WriteOutcome& outcome) override;
    void WriteMismatched(const session::WriteOutcome& outcome) override;
    // The live command starts the stream the hatchery then expects; stop, read and write end it.
    void CommandSent(char command) override;
    // The serial port the window connected to, or none once it closed or its device vanished.
    void LinkOpened(std::string_view port) override;
    void LinkClosed(std::string_view port) override;
    void DeviceLost(std::string_view message) override;
    void AlarmChanged(const watch::AlarmTransition& transition) override;

private:
    void ShowStatus(const publish::LinkStatus& status);
    void PublishGrid(publish::ScheduleSource source);

    const schedule::GridStore& grid_;
    const char separator_;
    std::function<std::int64_t()> steady_ms_;
    watch::AlarmWatch* watch_ = nullptr;
    QLabel* line_ = nullptr;
    std::optional<std::string> port_;
    bool streaming_ = false;
    std::unique_ptr<publish::Publisher> publisher_;
    session::Attachment facts_;
};

// Publishing for `window`: listens to its engine and its alarms, follows its serial port and,
// when `settings` is given, starts at once.
std::unique_ptr<PublishBridge> AttachPublishing(
    Form1& window, const std::optional<publish::BrokerSettings>& settings);

// As the program runs it: the saved settings (`open_settings`), with `run` (the command line)
// laid over them for this run when it asks for publishing, and the "Публікація" page in the
// window's settings dialog, applied when the operator saves it.
std::unique_ptr<PublishBridge> AttachProgramPublishing(
    Form1& window, const publish::BrokerArguments& run,
    std::function<std::unique_ptr<QSettings>()> open_settings);

}  // namespace ovistat::ui
