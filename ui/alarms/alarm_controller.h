// The window's alarms: the alarm rules fed from the session's link facts (connect, disconnect,
// device lost), completed live messages, START and STOP; the banner and the acknowledge button
// in the window, the repeating sound, the settings dialog reached from a control and from the
// chart's context menu, the settings kept in the program's settings file. Owned by the window,
// UI thread; other parts (history, publishing) listen to Watch() for the alarm changes.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QSettings>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "schedule/grid_store.h"
#include "session/incubator_session.h"
#include "ui/kit/alarm_sound.h"
#include "variant/variant_profile.h"
#include "watch/alarm_watch.h"

class QPushButton;

namespace ovistat::ui {

class AlarmBanner;
class SettingsDialog;
class SettingsPage;

// What a test may put in place of the real thing; each left empty gets the real one.
struct AlarmSeams {
    std::unique_ptr<AlarmSound> sound;                     // RepeatingAlarmSound
    std::function<std::int64_t()> steady_ms;               // the steady clock
    std::function<QDateTime()> now;                        // the wall clock
    std::function<std::unique_ptr<QSettings>()> settings;  // the program's settings file
};

class WindowAlarms : public QObject, private session::SessionEvents, private watch::AlarmListener {
    Q_OBJECT
public:
    // Builds the banner and the settings control into the window, each put by `place` (the
    // window's layout) where the profile says. The window hooks its chart's context menu to
    // OpenSettings itself.
    using Placer = std::function<void(QWidget* control, const variant::Place& place)>;
    WindowAlarms(QWidget* window, const Placer& place, const variant::VariantProfile& profile,
                 const schedule::GridStore& grid, char separator, AlarmSeams seams);
    ~WindowAlarms() override;

    watch::AlarmWatch& Watch() { return watch_; }
    AlarmBanner& Banner() { return *banner_; }
    QPushButton& SettingsButton() { return *settings_button_; }
    AlarmSound& Sound() { return *sound_; }

    // Opens the settings dialog (window-modal, the window goes on receiving); the dialog that is
    // already open is raised instead.
    void OpenSettings();
    SettingsDialog* OpenDialog() const { return dialog_; }
    // Another page of the dialog, made each time it opens; `applied` runs after OK saved.
    void AddSettingsPage(std::function<SettingsPage*()> make, const QString& title,
                         std::function<void(QSettings&)> applied);

    // Whose alarm settings apply: the incubator's published name when it has one (publishing
    // tells it), else the port the window connects to. A change loads that incubator's settings.
    void SetIncubatorName(const QString& published_name);
    void SetPort(const QString& port);
    QString Incubator() const;
    const QString& PublishedName() const { return published_name_; }

    // Silences the sound for `minutes` (a new alarm sounds again); Unmute ends it.
    void Mute(int minutes);
    void Unmute();
    // Why no sound can be played, once the sound knows; empty while it can.
    QString SoundProblem() const;

    // Drives "no data" and the day's set points. The window's timer calls it every second while
    // connected, while an alarm stands or a mute runs, at midnight for the set points when
    // nothing else needs it, and not at all otherwise.
    void Tick();
    bool Ticking() const { return tick_.isActive(); }

    // The wall-clock time of a steady-clock instant, as the banner and the history show it.
    QDateTime WallTimeOf(std::int64_t steady_ms) const;
    // "День 5: 37,5 / 55 %" for a start date, as of today, from the grid as it stands.
    QString DayCaption(const QDate& start) const;

    // Hears the session's link facts, live messages and commands, and tells it the alarm
    // changes, while this lives.
    void Listen(session::IncubatorSession& session);

private:
    // session::SessionEvents
    void LinkOpened(std::string_view port) override;
    void LinkClosed(std::string_view port) override;
    void DeviceLost(std::string_view message) override;
    void LiveMessageCompleted(const link::LiveMessage& message) override;
    void CommandSent(char command) override;

    void AlarmChanged(const watch::AlarmTransition& transition) override;
    void ApplySettings();
    watch::DaySetPoints SetPointsFor(const QDate& start) const;
    void RefreshSetPoints();
    void RefreshBanner();
    void RefreshSound();
    void PlanTick();
    QString SetPointNotice() const;

    struct ExtraPage {
        std::function<SettingsPage*()> make;
        QString title;
        std::function<void(QSettings&)> applied;
    };

    QWidget* window_;
    const schedule::GridStore& grid_;
    char separator_;
    std::unique_ptr<AlarmSound> sound_;
    std::function<std::int64_t()> steady_ms_;
    std::function<QDateTime()> now_;
    std::function<std::unique_ptr<QSettings>()> open_settings_;
    watch::AlarmWatch watch_;
    AlarmBanner* banner_ = nullptr;
    QPushButton* settings_button_ = nullptr;
    QTimer tick_;
    bool connected_ = false;
    std::vector<ExtraPage> extra_pages_;
    SettingsDialog* dialog_ = nullptr;
    std::unique_ptr<QSettings> dialog_settings_;
    QString last_cleared_;
    QString published_name_;
    QString port_;
    session::Attachment facts_;
    session::IncubatorSession* session_ = nullptr;
    // When each active alarm began, on the wall clock, fixed when it was raised.
    std::vector<std::pair<watch::AlarmKey, QDateTime>> wall_since_;
};

}  // namespace ovistat::ui
