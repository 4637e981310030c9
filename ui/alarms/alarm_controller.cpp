/*
 * Ties the alarm watch to a window. Link events, live messages and a timer are passed to watch_
 * with a steady time; its changes come back through AlarmChanged, which brings sound, banner and
 * timer up to date. The watch counts on the steady clock only, while texts and the incubation day
 * use the wall clock, and WallTimeOf converts between them. Settings are read again by
 * ApplySettings at the start, after a save and when the incubator's identity changes.
 */
#include "ui/alarms/alarm_controller.h"

#include <QPushButton>
#include <algorithm>

#include "ui/alarms/alarm_settings.h"
#include "ui/alarms/alarm_settings_dialog.h"
#include "ui/alarms/alarm_texts.h"
#include "ui/kit/alarm_banner.h"
#include "ui/kit/app_look.h"
#include "ui/kit/app_settings.h"
#include "ui/kit/cp1251_text.h"
#include "watch/steady_clock.h"
#include "watch/watch_texts.h"

namespace ovistat::ui {

// Each seam that is empty gets the real sound, clock or settings. This has to come first, because
// ApplySettings at the end already uses both clocks, the settings and the banner.
WindowAlarms::WindowAlarms(QWidget* window, const Placer& place,
                           const variant::VariantProfile& profile, const schedule::GridStore& grid,
                           char separator, AlarmSeams seams)
    : window_(window),
      grid_(grid),
      separator_(separator),
      sound_(std::move(seams.sound)),
      steady_ms_(std::move(seams.steady_ms)),
      now_(std::move(seams.now)),
      open_settings_(std::move(seams.settings)) {
    if (!sound_) sound_ = std::make_unique<RepeatingAlarmSound>();
    if (!steady_ms_) steady_ms_ = watch::SteadyNowMs;
    if (!now_) now_ = [] { return QDateTime::currentDateTime(); };
    if (!open_settings_) {
        const QString program = FromUtf8(profile.program_name);
        // Captures its own copy of the name, since the function is called long after the
        // constructor has returned.
        open_settings_ = [program] { return OpenAppSettings(program); };
    }

    settings_button_ = new QPushButton(FromUtf8(texts::kAlarmSettingsButton), window);
    settings_button_->setObjectName(FromUtf8(profile.alarm_button.name));
    settings_button_->setAutoDefault(false);
    FitCaption(*settings_button_, QSize(profile.alarm_button.width, profile.alarm_button.height));
    place(settings_button_, profile.alarm_button);
    connect(settings_button_, &QPushButton::clicked, this, &WindowAlarms::OpenSettings);

    banner_ = new AlarmBanner(window, profile.alarm_banner_stacked ? Qt::Vertical : Qt::Horizontal,
                              profile.alarm_banner_lines);
    place(banner_, profile.alarm_banner);
    // Nothing is redrawn here: that is left to AlarmChanged and the next Tick.
    connect(banner_, &AlarmBanner::acknowledgeRequested, this,
            [this] { watch_.Acknowledge(steady_ms_()); });
    banner_->OfferMute(true);
    connect(banner_, &AlarmBanner::muteRequested, this, &WindowAlarms::Mute);
    connect(banner_, &AlarmBanner::unmuteRequested, this, &WindowAlarms::Unmute);

    // Changes come straight to this object until Listen puts the session in between.
    watch_.SetListener(this);
    // One shot at a time: Tick ends with PlanTick, which chooses the next interval anew.
    tick_.setSingleShot(true);
    connect(&tick_, &QTimer::timeout, this, &WindowAlarms::Tick);
    ApplySettings();
}

// The listener goes first, so no change can reach an object that is being destroyed. The dialog
// belongs to the window and could outlive this object, though it uses its settings and callbacks.
// Deleting it here runs the destroyed handler while the members still exist; with no dialog open
// the delete does nothing.
WindowAlarms::~WindowAlarms() {
    watch_.SetListener(nullptr);
    delete dialog_;
}

// From now on the alarm changes reach this window, the history and publishing alike through
// the session.
void WindowAlarms::Listen(session::IncubatorSession& session) {
    // Attached before the listener is switched, so that this object is in the session by the time
    // changes go there.
    facts_ = session.Attach(*this);
    session_ = &session;
    watch_.SetListener(session_);
}

QString WindowAlarms::Incubator() const {
    return IncubatorIdentity(published_name_, port_);
}

// The settings are loaded for the identity made of name and port. It is compared before and after
// the change, so a new name that leaves it the same doesn't cause a reload; SetPort works alike.
void WindowAlarms::SetIncubatorName(const QString& published_name) {
    const QString before = Incubator();
    published_name_ = published_name;
    if (Incubator() != before) ApplySettings();
}

void WindowAlarms::SetPort(const QString& port) {
    const QString before = Incubator();
    port_ = port;
    if (Incubator() != before) ApplySettings();
}

// The watch takes an end time, not a duration: 10 minutes is the steady time now plus 600000 ms.
// PlanTick is needed as well, because a running mute calls for a tick each second to notice its
// end.
void WindowAlarms::Mute(int minutes) {
    watch_.Mute(steady_ms_() + std::int64_t{60'000} * minutes);
    RefreshSound();
    RefreshBanner();
    PlanTick();
}

void WindowAlarms::Unmute() {
    watch_.Unmute();
    RefreshSound();
    RefreshBanner();
    PlanTick();
}

void WindowAlarms::PlanTick() {
    // Every second while the stream can fall silent, an alarm stands, a mute runs out or the
    // sound plays; with nothing connected and nothing raised only the day's set points can
    // change, and they change at midnight. Otherwise no timer wakes the program.
    const bool every_second = connected_ || !watch_.Active().empty() ||
                              watch_.MutedUntil(steady_ms_()).has_value() || sound_->Playing();
    int interval = 1000;
    if (!every_second) {
        if (!watch_.Settings().track_schedule) {
            tick_.stop();
            return;
        }
        const QDateTime now = now_();
        const qint64 to_midnight = now.msecsTo(QDateTime(now.date().addDays(1), QTime(0, 0)));
        // The extra second makes sure the date has changed when the tick comes: at 23:00 it is due
        // in 3601000 ms. The upper bound is a day and a second; should midnight be farther off, as
        // on a day of 25 hours, the tick comes early and plans again.
        interval = static_cast<int>(std::clamp<qint64>(to_midnight + 1000, 1000, 86'401'000));
    }
    // A tick already due at least as soon stays as it is.
    if (tick_.isActive() && tick_.remainingTime() <= interval) return;
    // Starting a running timer begins its wait anew. Doing so on every call would let frequent
    // events push the tick away without end, hence the check above.
    tick_.start(interval);
}

QString WindowAlarms::SoundProblem() const {
    return sound_->HasDevice() ? QString() : FromUtf8(texts::kNoAudioDevice);
}

// Runs on each alarm change, so Start can be called while the sound already plays and must bear
// that.
void WindowAlarms::RefreshSound() {
    if (watch_.SoundWanted(steady_ms_())) {
        sound_->Start();
    } else {
        sound_->Stop();
    }
}

// The order matters: RefreshSetPoints reads the start date and the tracking flag from the settings
// just handed to the watch, and PlanTick depends on that flag too.
void WindowAlarms::ApplySettings() {
    const std::unique_ptr<QSettings> settings = open_settings_();
    watch_.SetSettings(LoadWatchSettings(*settings, Incubator()), steady_ms_());
    RefreshSetPoints();
    RefreshBanner();
    PlanTick();
}

void WindowAlarms::OpenSettings() {
    // One dialog at a time; a second click brings the open one to the front with its unsaved
    // edits.
    if (dialog_ != nullptr) {
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    // A member and not a local: open() returns at once, and the dialog works with this object
    // until it closes.
    dialog_settings_ = open_settings_();
    dialog_ = new SettingsDialog(window_, *dialog_settings_);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    dialog_->AddPage(
        new AlarmSettingsPage(
            nullptr, separator_, [this](const QDate& start) { return DayCaption(start); },
            Incubator(), SoundProblem()),
        FromUtf8(texts::kAlarmsPage));
    for (const ExtraPage& extra : extra_pages_)
        dialog_->AddPage(extra.make(), extra.title);
    // The alarm settings are applied before the added pages get their turn. A page without an
    // `applied` function is skipped.
    connect(dialog_, &SettingsDialog::saved, this, [this] {
        ApplySettings();
        for (const ExtraPage& extra : extra_pages_) {
            if (extra.applied) extra.applied(*dialog_settings_);
        }
    });
    // The dialog deletes itself on closing. Without this reset the next click would raise a dead
    // pointer; the settings are released only once their user is gone.
    connect(dialog_, &QObject::destroyed, this, [this] {
        dialog_ = nullptr;
        dialog_settings_.reset();
    });
    dialog_->open();
}

// Takes effect at the next opening; `make` is called at each opening to build a new page.
void WindowAlarms::AddSettingsPage(std::function<SettingsPage*()> make, const QString& title,
                                   std::function<void(QSettings&)> applied) {
    extra_pages_.push_back({std::move(make), title, std::move(applied)});
}

void WindowAlarms::LinkOpened(std::string_view) {
    connected_ = true;
    watch_.Connected(steady_ms_());
    PlanTick();
}

// A closed port brings no data, whatever the stream was doing.
void WindowAlarms::LinkClosed(std::string_view) {
    connected_ = false;
    watch_.StreamStopped(steady_ms_());
    PlanTick();
}

// Ends the connection like LinkClosed, but tells the watch of a loss and not of a stop.
void WindowAlarms::DeviceLost(std::string_view) {
    connected_ = false;
    watch_.DeviceLost(steady_ms_());
    PlanTick();
}

// The watch goes first, so the sound and banner show the state after this tick. Set points are
// looked up before the banner is drawn, which is how a new day reaches both after midnight.
void WindowAlarms::Tick() {
    watch_.Tick(steady_ms_());
    // A mute that ran out lets the sound play again.
    if (sound_->Playing() != watch_.SoundWanted(steady_ms_())) RefreshSound();
    RefreshSetPoints();
    RefreshBanner();
    PlanTick();
}

// Refreshes the banner although no alarm may have changed, because the value of a standing one
// moves with the readings. Sound and timer are left to AlarmChanged.
void WindowAlarms::LiveMessageCompleted(const link::LiveMessage& message) {
    watch_.LiveMessageCompleted(message, steady_ms_());
    RefreshBanner();
}

// START and STOP, whether a button or the engine itself sent them.
void WindowAlarms::CommandSent(char command) {
    if (command == 'G') watch_.StreamStarted(steady_ms_());
    if (command == 'D') watch_.StreamStopped(steady_ms_());
}

// An acknowledgement passes both branches and only refreshes. A raised alarm wipes the note of the
// last cleared one, so that note doesn't return once the new alarm has ended.
void WindowAlarms::AlarmChanged(const watch::AlarmTransition& transition) {
    const watch::AlarmKey& key = transition.alarm.key;
    if (transition.change == watch::AlarmChange::kCleared) {
        last_cleared_ = now_().toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ') +
                        FromUtf8(watch::TransitionText(transition, separator_));
        // Without this, the same key raised again would have two start times in the list.
        std::erase_if(wall_since_, [&key](const auto& entry) { return entry.first == key; });
    } else if (transition.change == watch::AlarmChange::kRaised) {
        last_cleared_.clear();
        // The wall time is fixed once, at the raise, so a later change of the computer's clock
        // doesn't move the "since" shown.
        wall_since_.emplace_back(key, WallTimeOf(transition.alarm.since_ms));
    }
    RefreshSound();
    RefreshBanner();
    PlanTick();
}

// Shifts the present wall time by the steady distance: with the steady clock at 65000 and the wall
// at 12:01:00, a time of 5000 gives 12:00:00. It works forward too, as for the end of a mute.
QDateTime WindowAlarms::WallTimeOf(std::int64_t steady_ms) const {
    return now_().addMSecs(steady_ms - steady_ms_());
}

// With 22 rows, days 1 to 21 have set points. Outside them the day is still returned, so
// DayCaption can tell "not begun" from "no set points".
watch::DaySetPoints WindowAlarms::SetPointsFor(const QDate& start) const {
    const int day = watch::IncubationDay(ToSysDays(start), ToSysDays(now_().date()));
    // Day d is row d of the grid, under the header row.
    if (day < 1 || day >= grid_.RowCount()) return {day, std::nullopt, std::nullopt};
    return watch::SetPointsFromRow(day, grid_.Cell(1, day), grid_.Cell(2, day));
}

QString WindowAlarms::DayCaption(const QDate& start) const {
    const watch::DaySetPoints points = SetPointsFor(start);
    if (points.day < 1) return FromUtf8(texts::kBeforeStart);
    const QString day = FromUtf8(texts::kDayCaption) + QLatin1Char(' ') +
                        QString::number(points.day) + QStringLiteral(": ");
    if (!points.temperature && !points.humidity) return day + FromUtf8(texts::kNoSetPoints);
    // One missing set point shows as a dash beside the other. kT1 stands for temperature here only
    // to choose the number format.
    const auto shown = [this](watch::Quantity quantity, std::optional<std::int32_t> value) {
        return value ? FromUtf8(watch::FormatValue(quantity, *value, separator_))
                     : QStringLiteral("—");
    };
    return day + shown(watch::Quantity::kT1, points.temperature) + QStringLiteral(" / ") +
           shown(watch::Quantity::kHumidity, points.humidity);
}

void WindowAlarms::RefreshSetPoints() {
    const watch::WatchSettings& settings = watch_.Settings();
    if (!settings.track_schedule) return;
    const watch::DaySetPoints points = SetPointsFor(FromSysDays(settings.start_date));
    // Runs on every tick, so the watch hears of the set points only when they differ.
    if (!(points == watch_.DaySetPointsInUse())) watch_.SetDaySetPoints(points);
}

QString WindowAlarms::SetPointNotice() const {
    const watch::WatchSettings& settings = watch_.Settings();
    if (!settings.track_schedule) return {};
    return DayCaption(FromSysDays(settings.start_date));
}

// Builds the list anew from the active alarms each time and finds each start time by key, so
// AlarmChanged must update wall_since_ before calling this.
void WindowAlarms::RefreshBanner() {
    std::vector<BannerEntry> entries;
    for (const watch::Alarm& alarm : watch_.Active()) {
        QDateTime since;
        for (const auto& [key, wall] : wall_since_) {
            if (key == alarm.key) since = wall;
        }
        BannerEntry entry;
        entry.text = FromUtf8(watch::AlarmDescription(alarm, separator_));
        entry.since = since;
        entry.acknowledged = alarm.acknowledged;
        // The other kinds have no measured value or bound, so these fields stay empty for them.
        if (watch::IsLimitKind(alarm.key.kind)) {
            entry.value = FromUtf8(watch::FormatValue(alarm.key.quantity, alarm.value, separator_));
            entry.bound = FromUtf8(watch::FormatValue(alarm.key.quantity, alarm.bound, separator_));
        }
        entries.push_back(entry);
    }
    banner_->ShowEntries(entries, now_());
    const auto muted = watch_.MutedUntil(steady_ms_());
    // An invalid time tells the banner that no mute is running.
    banner_->ShowMute(muted ? WallTimeOf(*muted) : QDateTime());
    // The last cleared alarm comes first, then the day's set points; with neither, the notice is
    // empty and the banner can hide.
    QStringList notice;
    if (!last_cleared_.isEmpty()) notice << last_cleared_;
    const QString set_points = SetPointNotice();
    if (!set_points.isEmpty()) notice << set_points;
    banner_->ShowNotice(notice.join(QStringLiteral("   ")));
}

}  // namespace ovistat::ui
