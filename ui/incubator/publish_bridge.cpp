/*
 * Passes the session's facts to a publisher while there is one, and brings the broker's state back
 * to a label in the status area. The port and the streaming flag are kept up to date even while
 * publishing is off, so Apply can start a new publisher with the current state. AttachPublishing
 * sets the alarm watch before it calls Apply, because Apply reads the active alarms from it.
 * Session facts arrive on the UI thread; the publisher's status comes from its network thread and
 * is queued to the UI thread.
 */
#include "ui/incubator/publish_bridge.h"

#include <QLabel>
#include <QStatusBar>
#include <chrono>

#include "publish/publish_texts.h"
#include "session/payloads/payload_convert.h"
#include "ui/alarms/alarm_controller.h"
#include "ui/incubator/form1.h"
#include "ui/publishing/publish_settings.h"
#include "ui/publishing/publish_texts.h"
#include "watch/steady_clock.h"

namespace ovistat::ui {

namespace {

// Defined by exclusion: a state other than these three, including one added later, is shown as a
// problem.
bool IsProblem(publish::LinkState state) {
    return state != publish::LinkState::kOff && state != publish::LinkState::kConnecting &&
           state != publish::LinkState::kConnected;
}

}  // namespace

PublishBridge::PublishBridge(const schedule::GridStore& grid, char separator,
                             QStatusBar* status_area, std::function<std::int64_t()> steady_ms)
    : grid_(grid),
      separator_(separator),
      steady_ms_(steady_ms ? std::move(steady_ms) : watch::SteadyNowMs) {
    if (status_area != nullptr) {
        line_ = new QLabel(status_area);
        line_->setObjectName(QStringLiteral("BrokerStatus"));
        line_->hide();
        status_area->addPermanentWidget(line_);
    }
}

PublishBridge::~PublishBridge() {
    // Detached first, so no session fact can reach the bridge while its publisher is being
    // stopped.
    facts_.Detach();
    publisher_.reset();  // its thread ends before the label and the grid go
}

void PublishBridge::SetAlarmWatch(watch::AlarmWatch* watch) {
    watch_ = watch;
}

void PublishBridge::Apply(const std::optional<publish::BrokerSettings>& settings) {
    // The old publisher ends before the new one is made, so two never run side by side.
    publisher_.reset();
    ShowStatus({});
    if (!settings) return;
    // The status is copied into the queued call, which runs after the callback has returned. With
    // the bridge as its context, Qt drops the call if the bridge is destroyed first.
    publisher_ =
        std::make_unique<publish::Publisher>(*settings, [this](const publish::LinkStatus& status) {
            // From the network thread: the label is the UI thread's.
            QMetaObject::invokeMethod(
                this, [this, status] { ShowStatus(status); }, Qt::QueuedConnection);
        });
    // Port, stream and alarms are handed over before Start, so the publisher begins with what
    // happened while publishing was off.
    publisher_->SetSerialPort(port_);
    publisher_->SetStreaming(streaming_);
    // The test for an empty list also protects active.back() below, which needs at least one
    // element.
    if (watch_ != nullptr && !watch_->Active().empty()) {
        // The alarms active when publishing starts: a list without an event of its own is the
        // newest "raised" one.
        const auto wall = publish::WallClock::now();
        // One pair of clock readings serves the whole list, so all its notices are converted from
        // steady to wall time alike.
        const std::int64_t steady = steady_ms_();
        std::vector<publish::AlarmNotice> active;
        for (const watch::Alarm& alarm : watch_->Active())
            active.push_back(session::NoticeOf(alarm, separator_, wall, steady));
        publisher_->PublishAlarm({publish::AlarmChange::kRaised, active.back(), wall}, active);
    }
    publisher_->Start();
}

publish::LinkStatus PublishBridge::Status() const {
    return publisher_ ? publisher_->Status() : publish::LinkStatus{};
}

void PublishBridge::SerialPortChanged(std::optional<std::string> port) {
    port_ = std::move(port);
    // A stream cannot outlast its port. Cleared here, the flag does not make a publisher started
    // later expect live messages from a closed port.
    if (!port_) streaming_ = false;
    if (publisher_) publisher_->SetSerialPort(port_);
}

QString PublishBridge::StatusLine() const {
    // isHidden tells whether the label itself was hidden; isVisible would also be false while the
    // window is not yet shown, and the line would be lost.
    return line_ != nullptr && !line_->isHidden() ? line_->text() : QString();
}

void PublishBridge::ShowStatus(const publish::LinkStatus& status) {
    if (line_ == nullptr) return;
    line_->setText(QString::fromStdString(status.text));
    line_->setStyleSheet(IsProblem(status.state) ? QStringLiteral("color: #b00020;") : QString());
    line_->setVisible(status.state != publish::LinkState::kOff);
}

void PublishBridge::LiveMessageCompleted(const link::LiveMessage& message) {
    if (publisher_)
        publisher_->PublishLive(session::LiveReadingsOf(message, publish::WallClock::now()));
}

void PublishBridge::PublishGrid(publish::ScheduleSource source) {
    // The grid is read at this moment, so the values that came from the controller must already be
    // in it when the fact is reported.
    if (publisher_)
        publisher_->PublishSchedule(session::ScheduleOf(grid_, source, publish::WallClock::now()));
}

void PublishBridge::ScheduleReadComplete(const session::ScheduleReadBack&) {
    PublishGrid(publish::ScheduleSource::kRead);
}

// The compact program's operator entered the listed codes by hand: what comes back is a read.
void PublishBridge::WriteVerified(const session::WriteOutcome& outcome) {
    PublishGrid(outcome.transmitted ? publish::ScheduleSource::kVerified
                                    : publish::ScheduleSource::kRead);
}

void PublishBridge::WriteMismatched(const session::WriteOutcome& outcome) {
    WriteVerified(outcome);
}

void PublishBridge::LinkOpened(std::string_view port) {
    SerialPortChanged(std::string(port));
}

void PublishBridge::LinkClosed(std::string_view) {
    SerialPortChanged(std::nullopt);
}

void PublishBridge::DeviceLost(std::string_view) {
    SerialPortChanged(std::nullopt);
}

void PublishBridge::CommandSent(char command) {
    // Other commands say nothing about the stream: a K or an E leaves the flag as it was, while D,
    // R and S clear it and G sets it.
    if (command != 'G' && command != 'D' && command != 'R' && command != 'S') return;
    streaming_ = command == 'G';
    if (publisher_) publisher_->SetStreaming(streaming_);
}

void PublishBridge::AlarmChanged(const watch::AlarmTransition& transition) {
    // A change without a publisher is dropped; if the alarm is still active when publishing
    // starts, Apply sends it then.
    if (!publisher_) return;
    const auto wall = publish::WallClock::now();
    const std::int64_t steady = steady_ms_();
    std::vector<publish::AlarmNotice> active;
    if (watch_ != nullptr) {
        for (const watch::Alarm& alarm : watch_->Active())
            active.push_back(session::NoticeOf(alarm, separator_, wall, steady));
    }
    publish::AlarmEvent event;
    // Converted by number, so the two enumerations must give the same values to the same changes.
    event.change = static_cast<publish::AlarmChange>(transition.change);
    event.alarm = session::NoticeOf(transition.alarm, separator_, wall, steady);
    // The age on the steady clock is taken off the wall time: with steady at 50000 and the change
    // at 48500, the event is dated 1.5 seconds ago.
    event.time = wall - std::chrono::milliseconds(steady - transition.at_ms);
    publisher_->PublishAlarm(event, active);
}

std::unique_ptr<PublishBridge> AttachPublishing(
    Form1& window, const std::optional<publish::BrokerSettings>& settings) {
    auto bridge = std::make_unique<PublishBridge>(window.Grid(), window.DecimalSeparator(),
                                                  window.StatusArea());
    bridge->Listen(window.Session());
    bridge->SetAlarmWatch(&window.Alarms().Watch());
    bridge->Apply(settings);
    return bridge;
}

std::unique_ptr<PublishBridge> AttachProgramPublishing(
    Form1& window, const publish::BrokerArguments& run,
    std::function<std::unique_ptr<QSettings>()> open_settings) {
    // The command line wins for this run; the rest (login, TLS) comes from the settings.
    const auto wanted = [run](QSettings& settings) -> std::optional<publish::BrokerSettings> {
        // Arguments that ask for publishing are laid over the saved connection; otherwise the
        // saved settings decide, and may give none, which leaves publishing off.
        if (run.Given()) return run.Over(LoadBrokerConnection(settings));
        return LoadBrokerSettings(settings);
    };
    // The alarm settings follow the incubator's name where the operator gave one.
    const auto name = [run](QSettings& settings) {
        // The name on the command line comes first. A saved name counts only while the saved
        // settings turn publishing on; otherwise the alarms get an empty name.
        if (run.name) return QString::fromStdString(*run.name);
        return LoadBrokerSettings(settings) ? SavedIncubatorName(settings) : QString();
    };
    const std::unique_ptr<QSettings> settings = open_settings();
    auto bridge = AttachPublishing(window, wanted(*settings));
    window.Alarms().SetIncubatorName(name(*settings));
    // The settings page keeps this plain pointer while the caller owns the bridge, so the bridge
    // must live as long as the page can be saved.
    PublishBridge* raw = bridge.get();
    window.Alarms().AddSettingsPage([run] { return new BrokerSettingsForm(nullptr, run); },
                                    publish_texts::kPageTitle,
                                    [raw, wanted, name, &window](QSettings& settings) {
                                        // The same two functions as at start, with their own copy
                                        // of the arguments, so the command line still wins after
                                        // the operator saves the page.
                                        raw->Apply(wanted(settings));
                                        window.Alarms().SetIncubatorName(name(settings));
                                    });
    return bridge;
}

}  // namespace ovistat::ui
