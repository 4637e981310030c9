/*
 * Builds the alarm page and moves settings between its controls and a WatchSettings value.
 * LoadFrom reads the incubator's settings and hands them to Show, which fills the controls;
 * Collected reads the controls back for SaveTo and CopyTo. Collected quietly turns unreadable text
 * into an empty value, so Problem has to be asked first wherever that matters, as CopyTo does.
 * Limits travel as hundredths for temperatures and whole per cent for humidity, with FieldValue
 * and FieldText converting in each direction. LoadFrom also remembers the settings object, which
 * copying needs.
 */
#include "ui/alarms/alarm_settings_dialog.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/alarms/alarm_settings.h"
#include "ui/alarms/alarm_texts.h"
#include "ui/kit/app_settings.h"
#include "ui/kit/cp1251_text.h"
#include "ui/kit/settings_dialog.h"
#include "watch/watch_texts.h"

namespace ovistat::ui {
namespace {

QString Utf8(std::string_view text) {
    return FromUtf8(text);
}

// Empty, or a number the watch reads; the validator keeps letters out while typing.
QLineEdit* NumberField(QWidget* parent, const QString& name, bool whole) {
    // The pattern bounds the size as well as the characters: "99999,99" is 9,999,999 hundredths,
    // just inside the magnitude that loading accepts for a limit. A lone "-" or "," also matches,
    // which is why Problem still parses the text.
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setMaximumWidth(70);
    const QString pattern =
        whole ? QStringLiteral(" *\\d{0,3} *") : QStringLiteral(" *-?\\d{0,5}([.,]\\d{0,2})? *");
    // The field is the validator's parent and deletes it.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), field));
    return field;
}

// A limit as typed: hundredths for temperatures, whole per cent for humidity.
std::optional<std::int32_t> FieldValue(const QLineEdit* field, watch::Quantity quantity) {
    // The parser returns hundredths for both kinds, so humidity is scaled back: "55" parses as
    // 5500 and becomes 55. A failed parse passes through as nullopt, which a limit takes as
    // "none".
    const std::string text = field->text().toStdString();
    const std::optional<std::int32_t> hundredths = watch::ParseHundredths(text);
    if (!hundredths || watch::IsTemperature(quantity)) return hundredths;
    return *hundredths / 100;
}

// The reverse of FieldValue: no value gives an empty field, and humidity is printed as it is,
// without the separator.
QString FieldText(std::optional<std::int32_t> value, watch::Quantity quantity, char separator) {
    if (!value) return {};
    if (!watch::IsTemperature(quantity)) return QString::number(*value);
    return Utf8(watch::FormatValue(quantity, *value, separator));
}

// Tells unreadable text from a blank field, which is a valid way to leave a limit unset.
bool HoldsNoNumber(const QLineEdit* field) {
    return !field->text().trimmed().isEmpty() &&
           !watch::ParseHundredths(field->text().toStdString());
}

QString QuantityName(int q) {
    return Utf8(watch::texts::kQuantityNames[static_cast<std::size_t>(q)]);
}

// The same identifier that the settings keys use; here it makes the object names distinct per
// quantity.
QString QuantityId(int q) {
    const std::string_view id = watch::QuantityId(static_cast<watch::Quantity>(q));
    return QString::fromLatin1(id.data(), static_cast<qsizetype>(id.size()));
}

}  // namespace

// Creates and connects the controls but puts no settings in them; they hold Qt's initial values
// until Show runs.
AlarmSettingsPage::AlarmSettingsPage(QWidget* parent, char separator,
                                     std::function<QString(const QDate&)> day_caption,
                                     const QString& incubator, const QString& notice)
    : SettingsPage(parent),
      separator_(separator),
      incubator_(incubator),
      day_caption_(std::move(day_caption)) {
    setObjectName("AlarmSettingsPage");
    auto* page = new QVBoxLayout(this);

    auto* whose = new QHBoxLayout;
    auto* name = new QLabel(Utf8(texts::kIncubatorSettings) + QStringLiteral(" ") +
                                (incubator.isEmpty() ? Utf8(texts::kNoIncubatorYet) : incubator),
                            this);
    name->setObjectName("AlarmIncubator");
    // The incubator name is free text, so it is shown literally rather than interpreted as rich
    // text.
    name->setTextFormat(Qt::PlainText);
    whose->addWidget(name, 1);
    auto* copy = new QPushButton(Utf8(texts::kCopyAlarms), this);
    copy->setObjectName("AlarmCopy");
    // Push buttons in a dialog are auto-default, so Enter in a field could otherwise trigger the
    // copy.
    copy->setAutoDefault(false);
    connect(copy, &QPushButton::clicked, this, &AlarmSettingsPage::ChooseCopyTarget);
    whose->addWidget(copy);
    page->addLayout(whose);
    copy_result_ = new QLabel(this);
    copy_result_->setObjectName("AlarmCopyResult");
    copy_result_->setTextFormat(Qt::PlainText);
    // Takes no room until CopyTo has a result to show.
    copy_result_->hide();
    page->addWidget(copy_result_);
    if (!notice.isEmpty()) {
        auto* line = new QLabel(notice, this);
        line->setObjectName("AlarmSoundNotice");
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
        line->setStyleSheet(QStringLiteral("color: #b00020;"));
        page->addWidget(line);
    }

    auto* limits = new QGroupBox(Utf8(texts::kLimitsGroup), this);
    auto* grid = new QGridLayout(limits);
    grid->addWidget(new QLabel(Utf8(texts::kLowColumn), limits), 0, 1);
    grid->addWidget(new QLabel(Utf8(texts::kHighColumn), limits), 0, 2);
    grid->addWidget(new QLabel(Utf8(texts::kFollowsColumn), limits), 0, 3);
    grid->addWidget(new QLabel(Utf8(texts::kDeadbandColumn), limits), 0, 4);
    for (int q = 0; q < watch::kQuantityCount; ++q) {
        // Chooses the field pattern: digits alone for humidity, sign and decimals for
        // temperatures.
        const bool whole = !watch::IsTemperature(static_cast<watch::Quantity>(q));
        auto* name = new QLabel(QuantityName(q), limits);
        low_[q] = NumberField(limits, "AlarmLow_" + QuantityId(q), whole);
        high_[q] = NumberField(limits, "AlarmHigh_" + QuantityId(q), whole);
        deadband_[q] = NumberField(limits, "AlarmDeadband_" + QuantityId(q), whole);
        // Problem puts the accessible name in its message, so every limit and deadband field needs
        // one.
        deadband_[q]->setAccessibleName(QuantityName(q) + QLatin1Char(' ') +
                                        Utf8(texts::kDeadbandColumn));
        deadband_[q]->setToolTip(Utf8(texts::kDeadbandTip));
        follows_[q] = new QCheckBox(limits);
        follows_[q]->setObjectName("AlarmFollows_" + QuantityId(q));
        // Each field says what it holds, for a screen reader as for a tooltip.
        low_[q]->setAccessibleName(QuantityName(q) + QLatin1Char(' ') + Utf8(texts::kLowColumn));
        high_[q]->setAccessibleName(QuantityName(q) + QLatin1Char(' ') + Utf8(texts::kHighColumn));
        follows_[q]->setAccessibleName(QuantityName(q) + QLatin1Char(' ') +
                                       Utf8(texts::kFollowsColumn));
        name->setBuddy(low_[q]);
        // Row 0 holds the column headings, hence q + 1.
        grid->addWidget(name, q + 1, 0);
        grid->addWidget(low_[q], q + 1, 1);
        grid->addWidget(high_[q], q + 1, 2);
        grid->addWidget(follows_[q], q + 1, 3, Qt::AlignCenter);
        grid->addWidget(deadband_[q], q + 1, 4);
    }
    page->addWidget(limits);

    track_ = new QGroupBox(Utf8(texts::kScheduleGroup), this);
    track_->setObjectName("TrackSchedule");
    // The group's own check box is the track_schedule setting; while it is off, Qt disables the
    // fields inside.
    track_->setCheckable(true);
    auto* schedule = new QFormLayout(track_);
    start_date_ = new QDateEdit(track_);
    start_date_->setObjectName("StartDate");
    start_date_->setCalendarPopup(true);
    start_date_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    schedule->addRow(Utf8(texts::kStartDate), start_date_);
    temperature_band_ = NumberField(track_, "TemperatureBand", false);
    schedule->addRow(Utf8(texts::kTemperatureBand), temperature_band_);
    humidity_band_ = new QSpinBox(track_);
    humidity_band_->setObjectName("HumidityBand");
    humidity_band_->setRange(0, 100);
    schedule->addRow(Utf8(texts::kHumidityBand), humidity_band_);
    day_ = new QLabel(track_);
    day_->setObjectName("ScheduleDay");
    schedule->addRow(day_);
    page->addWidget(track_);
    // Refreshes the caption while the user picks a date, before anything is saved.
    connect(start_date_, &QDateEdit::dateChanged, this, &AlarmSettingsPage::UpdateDayCaption);

    auto* timing = new QGroupBox(Utf8(texts::kTimingGroup), this);
    auto* form = new QFormLayout(timing);
    hold_ = new QSpinBox(timing);
    hold_->setObjectName("HoldTime");
    hold_->setRange(0, 3600);
    form->addRow(Utf8(texts::kHoldTime), hold_);
    no_data_ = new QCheckBox(Utf8(texts::kNoDataAlarm), timing);
    no_data_->setObjectName("NoDataAlarm");
    no_data_time_ = new QSpinBox(timing);
    no_data_time_->setObjectName("NoDataTime");
    // A spin box clamps what it is given: a stored time of 2 seconds appears as 5, and Collected
    // then returns 5.
    no_data_time_->setRange(5, 3600);
    no_data_time_->setAccessibleName(Utf8(texts::kNoDataAlarm));
    form->addRow(no_data_, no_data_time_);
    device_lost_ = new QCheckBox(Utf8(texts::kDeviceLostAlarm), timing);
    device_lost_->setObjectName("DeviceLostAlarm");
    form->addRow(device_lost_);
    // Fires when the state changes, so it does not cover the first fill; Show sets the enabled
    // state itself.
    connect(no_data_, &QCheckBox::toggled, no_data_time_, &QWidget::setEnabled);
    page->addWidget(timing);
    page->addStretch(1);
}

// Overwrites every control, including edits not yet saved.
void AlarmSettingsPage::Show(const watch::WatchSettings& settings) {
    for (int q = 0; q < watch::kQuantityCount; ++q) {
        const auto quantity = static_cast<watch::Quantity>(q);
        const watch::Limit& limit = settings.limits[static_cast<std::size_t>(q)];
        low_[q]->setText(FieldText(limit.low, quantity, separator_));
        high_[q]->setText(FieldText(limit.high, quantity, separator_));
        follows_[q]->setChecked(settings.follows_schedule[static_cast<std::size_t>(q)]);
        deadband_[q]->setText(
            FieldText(settings.deadband[static_cast<std::size_t>(q)], quantity, separator_));
    }
    track_->setChecked(settings.track_schedule);
    start_date_->setDate(FromSysDays(settings.start_date));
    // The band belongs to no quantity, but FieldText needs one to choose the format; a temperature
    // is named so that the hundredths are printed with decimals.
    temperature_band_->setText(
        FieldText(settings.temperature_band, watch::Quantity::kT1, separator_));
    humidity_band_->setValue(settings.humidity_band);
    hold_->setValue(static_cast<int>(settings.hold_ms / 1000));
    no_data_->setChecked(settings.no_data_alarm);
    no_data_time_->setValue(static_cast<int>(settings.no_data_ms / 1000));
    // Needed because a new check box is already unchecked: setting it to false emits no toggled
    // signal, and the time field would stay enabled.
    no_data_time_->setEnabled(settings.no_data_alarm);
    device_lost_->setChecked(settings.device_lost_alarm);
    // Called directly because dateChanged is silent when the stored date equals the one already
    // shown.
    UpdateDayCaption();
}

// Does not report bad input; call Problem first if it must be refused.
watch::WatchSettings AlarmSettingsPage::Collected() const {
    watch::WatchSettings settings;
    for (int q = 0; q < watch::kQuantityCount; ++q) {
        const auto quantity = static_cast<watch::Quantity>(q);
        watch::Limit& limit = settings.limits[static_cast<std::size_t>(q)];
        limit.low = FieldValue(low_[q], quantity);
        limit.high = FieldValue(high_[q], quantity);
        settings.follows_schedule[static_cast<std::size_t>(q)] = follows_[q]->isChecked();
        const auto deadband = FieldValue(deadband_[q], quantity);
        // A deadband has no "none" state, so blank and unreadable text become 0. So does a
        // negative one: "-0,5" parses as -50 and is stored as 0.
        settings.deadband[static_cast<std::size_t>(q)] = deadband && *deadband >= 0 ? *deadband : 0;
    }
    settings.track_schedule = track_->isChecked();
    settings.start_date = ToSysDays(start_date_->date());
    const auto band = watch::ParseHundredths(temperature_band_->text().toStdString());
    // Zero replaces a band that Problem would have refused, so the result is never negative.
    settings.temperature_band = band && *band >= 0 ? *band : 0;
    settings.humidity_band = humidity_band_->value();
    // The 64-bit factor comes first, so the product is computed in 64 bits.
    settings.hold_ms = std::int64_t{1000} * hold_->value();
    settings.no_data_alarm = no_data_->isChecked();
    settings.no_data_ms = std::int64_t{1000} * no_data_time_->value();
    settings.device_lost_alarm = device_lost_->isChecked();
    return settings;
}

// Returns the first fault found, going quantity by quantity through low, high and deadband, then
// the temperature band; an empty string means the page can be saved.
QString AlarmSettingsPage::Problem() const {
    for (int q = 0; q < watch::kQuantityCount; ++q) {
        for (const QLineEdit* field : {low_[q], high_[q], deadband_[q]}) {
            if (HoldsNoNumber(field))
                return Utf8(texts::kNotANumber) + QStringLiteral(": ") + field->accessibleName();
        }
    }
    // Stricter than the limits: the band must be present and not negative, so both a blank field
    // and "-1" are refused. The humidity band needs no check because its spin box keeps it within
    // 0 to 100.
    const auto band = watch::ParseHundredths(temperature_band_->text().toStdString());
    if (!band || *band < 0) {
        return Utf8(texts::kNotANumber) + QStringLiteral(": ") + Utf8(texts::kTemperatureBand);
    }
    return {};
}

void AlarmSettingsPage::LoadFrom(QSettings& settings) {
    // Kept as a plain pointer for CopyTo and ChooseCopyTarget, so the object has to outlive their
    // use on this page.
    settings_ = &settings;
    Show(LoadWatchSettings(settings, incubator_));
}

void AlarmSettingsPage::SaveTo(QSettings& settings) const {
    // Uses the page's own incubator, even if the values shown came from the program-wide group.
    SaveWatchSettings(settings, Collected(), incubator_);
}

// Copies what the controls hold now, unsaved edits included; the page's own incubator is not saved
// by this.
bool AlarmSettingsPage::CopyTo(const QString& other) {
    const QString target = other.trimmed();
    QString problem = Problem();
    // Checked after the fields, so a wrong target replaces a message about a bad number. Both
    // sides are compared as plain text after trimming the target.
    if (target.isEmpty() || target == incubator_) problem = Utf8(texts::kCopyNeedsOther);
    if (settings_ == nullptr || !problem.isEmpty()) {
        copy_result_->setText(problem);
        copy_result_->show();
        return false;
    }
    ProtectSettingsFile(*settings_);
    // Writes every field, so settings the target already had are replaced as a whole, and limits
    // left blank here are removed there.
    SaveWatchSettings(*settings_, Collected(), target);
    copy_result_->setText(Utf8(texts::kCopiedTo) + QStringLiteral(" «") + target +
                          QStringLiteral("»"));
    copy_result_->show();
    return true;
}

void AlarmSettingsPage::ChooseCopyTarget() {
    // Before LoadFrom there is no settings object, and the list is simply empty.
    QStringList known = settings_ != nullptr ? IncubatorsWithAlarms(*settings_) : QStringList();
    known.removeAll(incubator_);
    bool ok = false;
    // The list is editable (the `true`), so a name without settings yet can be typed in; `ok`
    // stays false when the user cancels.
    const QString other = QInputDialog::getItem(this, Utf8(texts::kCopyAlarms),
                                                Utf8(texts::kCopyTarget), known, 0, true, &ok);
    if (ok) CopyTo(other);
}

void AlarmSettingsPage::UpdateDayCaption() {
    // Uses the date in the control, not the saved one. The callback may be empty, and the label
    // then stays blank.
    if (day_caption_) day_->setText(day_caption_(start_date_->date()));
}

}  // namespace ovistat::ui
