/*
 * Shows the active alarms as a strip of lines with an acknowledge button and a list button, and
 * hides itself when it has nothing to say. ShowEntries(), ShowMute() and ShowNotice() store what
 * they are given and return early if nothing changed; otherwise Refresh() rebuilds lines, tooltip,
 * buttons and colours from the stored state and updates the list dialog through FillList().
 * Acknowledging and muting leave only as signals: the display changes once the owner passes in new
 * entries or a new mute end.
 */
#include "ui/kit/alarm_banner.h"

#include "ui/kit/plain_text.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>

#include "ui/kit/cp1251_text.h"
#include "ui/kit/ui_texts.h"

namespace ovistat::ui {
namespace {

// Calendar days are compared, not elapsed hours: an alarm begun at 23:50 and seen at 00:10 already
// reads with its date, and without seconds.
QString SinceText(const QDateTime& since, const QDateTime& now) {
    const QString time = since.date() == now.date()
                             ? since.toString(QStringLiteral("HH:mm:ss"))
                             : since.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    return FromUtf8(texts::kSince) + QLatin1Char(' ') + time;
}

// Red while something waits for the operator, amber once all is acknowledged, plain for a notice.
constexpr char kStyle[] =
    "QFrame#AlarmBanner[state=\"raised\"] { background: #b71c1c; border-radius: 3px; }"
    "QFrame#AlarmBanner[state=\"raised\"] QLabel { color: white; }"
    "QFrame#AlarmBanner[state=\"acknowledged\"] { background: #ffe082; border-radius: 3px; }"
    "QFrame#AlarmBanner[state=\"acknowledged\"] QLabel { color: #4e342e; }"
    "QFrame#AlarmBanner[state=\"notice\"] QLabel { color: #455a64; }";

}  // namespace

// At least one line is kept, because Refresh() gives the last line to the summary and counts with
// shown - 1, which must not go below zero.
AlarmBanner::AlarmBanner(QWidget* parent, Qt::Orientation orientation, int max_lines)
    : QFrame(parent), max_lines_(std::max(1, max_lines)) {
    setObjectName("AlarmBanner");
    setStyleSheet(QString::fromLatin1(kStyle));
    auto* layout = new QBoxLayout(
        orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this);
    layout->setContentsMargins(6, 2, 2, 2);
    layout->setSpacing(6);
    lines_ = new QLabel(this);
    lines_->setObjectName("AlarmBannerText");
    // The label interprets markup, so Refresh() has to escape each text it puts here.
    lines_->setTextFormat(Qt::RichText);
    // A line longer than the place is cut at the right; the tooltip holds every line whole.
    lines_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(lines_, 1);
    acknowledge_ = new QPushButton(FromUtf8(texts::kAcknowledge), this);
    acknowledge_->setObjectName("AlarmAcknowledge");
    // In a dialog an auto-default button can be triggered by Enter; with this off, a stray Enter
    // elsewhere does not acknowledge alarms.
    acknowledge_->setAutoDefault(false);
    // The lines give way, the buttons never: they stay whole however narrow the banner gets.
    acknowledge_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(acknowledge_, &QPushButton::clicked, this, &AlarmBanner::acknowledgeRequested);
    list_button_ = new QToolButton(this);
    list_button_->setObjectName("AlarmList");
    list_button_->setText(FromUtf8(texts::kAllAlarms) + QStringLiteral("..."));
    // The face of the button opens the list through clicked; only its arrow opens the menu.
    list_button_->setPopupMode(QToolButton::MenuButtonPopup);
    list_button_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* menu = new QMenu(list_button_);
    menu->addAction(FromUtf8(texts::kAllAlarms) + QStringLiteral("..."), this,
                    &AlarmBanner::OpenList);
    // The separator is kept with the mute actions so that OfferMute() shows and hides it together
    // with them.
    mute_actions_.push_back(menu->addSeparator());
    for (int minutes : kMuteChoices) {
        // minutes is captured by value, as the loop variable is gone by the time the action fires.
        mute_actions_.push_back(menu->addAction(
            FromUtf8(texts::kMuteFor) + QLatin1Char(' ') + QString::number(minutes) +
                QLatin1Char(' ') + FromUtf8(texts::kMuteMinutes),
            this, [this, minutes] { emit muteRequested(minutes); }));
    }
    mute_actions_.push_back(
        menu->addAction(FromUtf8(texts::kUnmute), this, &AlarmBanner::unmuteRequested));
    OfferMute(false);
    list_button_->setMenu(menu);
    connect(list_button_, &QToolButton::clicked, this, &AlarmBanner::OpenList);
    // In the vertical banner the row runs from the right: acknowledge at the edge, the list button
    // beside it, and the stretch takes the rest.
    auto* buttons = new QBoxLayout(orientation == Qt::Horizontal ? QBoxLayout::TopToBottom
                                                                 : QBoxLayout::RightToLeft);
    buttons->setSpacing(2);
    buttons->addWidget(acknowledge_);
    buttons->addWidget(list_button_);
    if (orientation == Qt::Horizontal) {
        buttons->addStretch(1);
        layout->addLayout(buttons);
    } else {
        buttons->addStretch(1);
        layout->addLayout(buttons);
    }
    // Has to come last, since Refresh() uses the label and both buttons. With no entries and no
    // notice yet, it leaves the banner hidden.
    Refresh();
}

void AlarmBanner::ShowEntries(const std::vector<BannerEntry>& entries, const QDateTime& now) {
    // The banner follows every reading; only a change of what it says costs a relayout (a new
    // day changes how "since" reads).
    const bool same = entries == entries_ && now.date() == now_.date();
    // Stored after the comparison, which needs the previous time, but before the early return, so
    // that a list opened later is filled against the latest date.
    now_ = now;
    if (same) return;
    entries_ = entries;
    Refresh();
}

void AlarmBanner::OfferMute(bool offered) {
    for (QAction* action : mute_actions_)
        action->setVisible(offered);
}

// The mute text does not expire by itself: it stays until the owner passes another time, or a null
// one.
void AlarmBanner::ShowMute(const QDateTime& until) {
    if (until == muted_until_) return;
    muted_until_ = until;
    Refresh();
}

void AlarmBanner::OpenList() {
    // Built on the first call and then reused. Closing only hides the dialog, so table_ and
    // list_mute_ stay valid and keep being refilled while it is out of sight.
    if (list_ == nullptr) {
        list_ = new QDialog(this);
        list_->setObjectName("AlarmListDialog");
        list_->setWindowTitle(FromUtf8(texts::kAlarmListTitle));
        auto* layout = new QVBoxLayout(list_);
        table_ = new QTableWidget(0, 5, list_);
        table_->setObjectName("AlarmListTable");
        table_->setHorizontalHeaderLabels(
            {FromUtf8(texts::kColumnAlarm), FromUtf8(texts::kColumnValue),
             FromUtf8(texts::kColumnBound), FromUtf8(texts::kColumnSince),
             FromUtf8(texts::kColumnAcknowledged)});
        table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table_->setSelectionBehavior(QAbstractItemView::SelectRows);
        table_->verticalHeader()->hide();
        table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int c = 1; c < 5; ++c)
            table_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
        layout->addWidget(table_, 1);
        list_mute_ = new QLabel(list_);
        list_mute_->setTextFormat(Qt::PlainText);
        layout->addWidget(list_mute_);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, list_);
        auto* acknowledge =
            buttons->addButton(FromUtf8(texts::kAcknowledge), QDialogButtonBox::ActionRole);
        acknowledge->setObjectName("AlarmListAcknowledge");
        connect(acknowledge, &QPushButton::clicked, this, &AlarmBanner::acknowledgeRequested);
        // The Close button has the reject role, so its click arrives as rejected.
        connect(buttons, &QDialogButtonBox::rejected, list_, &QDialog::hide);
        layout->addWidget(buttons);
        list_->resize(720, 320);
    }
    // Needed on the first opening, because earlier calls from Refresh() found no table to fill.
    FillList();
    // show() does not block as exec() would, so the window stays usable. The two calls after it
    // bring forward a list that is already open behind another window.
    list_->show();
    list_->raise();
    list_->activateWindow();
}

void AlarmBanner::FillList() {
    if (table_ == nullptr) return;
    table_->setRowCount(static_cast<int>(entries_.size()));
    for (int row = 0; row < static_cast<int>(entries_.size()); ++row) {
        const BannerEntry& entry = entries_[static_cast<std::size_t>(row)];
        // The order must match the header labels set in OpenList().
        const QString cells[] = {entry.text, entry.value, entry.bound, SinceText(entry.since, now_),
                                 FromUtf8(entry.acknowledged ? texts::kYes : texts::kNo)};
        for (int column = 0; column < 5; ++column) {
            // Items show plain text: names from the network are never markup.
            auto* item = new QTableWidgetItem(cells[column]);
            if (!entry.acknowledged) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
            // The table owns its items and deletes the one being replaced, so refilling does not
            // pile them up.
            table_->setItem(row, column, item);
        }
    }
    list_mute_->setText(muted_until_.isValid() ? FromUtf8(texts::kMutedUntil) + QLatin1Char(' ') +
                                                     muted_until_.toString(QStringLiteral("HH:mm"))
                                               : QString());
    list_mute_->setVisible(muted_until_.isValid());
}

// A notice that arrives during an alarm is stored all the same, and Refresh() shows it once the
// entries are empty.
void AlarmBanner::ShowNotice(const QString& notice) {
    if (notice == notice_) return;
    notice_ = notice;
    Refresh();
}

QString AlarmBanner::Text() const {
    return text_;
}

void AlarmBanner::Refresh() {
    // Plain lines for the text and the accessible name; in the label a raised alarm is marked
    // and bold, an acknowledged one is not.
    const auto line_of = [this](const BannerEntry& entry) {
        return entry.text + QStringLiteral("  ") + SinceText(entry.since, now_);
    };
    // The two lists grow in step: lines holds plain text for Text() and the accessible names,
    // marked the escaped HTML for the label.
    QStringList lines;
    QStringList marked;
    const int shown = static_cast<int>(
        std::min<std::size_t>(entries_.size(), static_cast<std::size_t>(max_lines_)));
    // The summary takes the place of the last alarm line. With 5 entries and max_lines_ 3, two
    // alarms are named and the summary counts 5 - 2 = 3; exactly 3 entries still get a line each.
    const bool sum_up = static_cast<int>(entries_.size()) > max_lines_;
    for (int i = 0; i < shown - (sum_up ? 1 : 0); ++i) {
        const BannerEntry& entry = entries_[static_cast<std::size_t>(i)];
        const QString line = line_of(entry);
        lines << line;
        marked << (entry.acknowledged ? QStringLiteral("&#10003; ") + line.toHtmlEscaped()
                                      : QStringLiteral("<b>&#9888; ") + line.toHtmlEscaped() +
                                            QStringLiteral("</b>"));
    }
    if (sum_up) {
        lines << FromUtf8(texts::kAndMore) + QLatin1Char(' ') +
                     QString::number(entries_.size() - static_cast<std::size_t>(shown - 1));
        marked << lines.back().toHtmlEscaped();
    }
    // This line comes on top of max_lines_. A mute without alarms is not mentioned in the strip.
    if (muted_until_.isValid() && !entries_.empty()) {
        lines << FromUtf8(texts::kMutedUntil) + QLatin1Char(' ') +
                     muted_until_.toString(QStringLiteral("HH:mm"));
        marked << lines.back().toHtmlEscaped();
    }
    // One unacknowledged entry is enough to turn the whole banner to the raised state, even if it
    // is hidden in the summary line.
    const bool any_raised = std::any_of(entries_.begin(), entries_.end(),
                                        [](const BannerEntry& e) { return !e.acknowledged; });
    QString state;
    if (!entries_.empty()) {
        state = any_raised ? QStringLiteral("raised") : QStringLiteral("acknowledged");
    } else if (!notice_.isEmpty()) {
        state = QStringLiteral("notice");
        lines << notice_;
        marked << notice_.toHtmlEscaped();
    }
    text_ = lines.join(QLatin1Char('\n'));
    lines_->setText(marked.join(QStringLiteral("<br>")));
    // The tooltip names every entry, including those the summary line only counts.
    QStringList all;
    for (const BannerEntry& entry : entries_)
        all << line_of(entry);
    // Alarm texts come from the network too (the hatchery view): never markup.
    setToolTip(PlainToolTip(all.join(QLatin1Char('\n'))));
    setAccessibleName(text_);
    lines_->setAccessibleName(text_);
    acknowledge_->setVisible(!entries_.empty());
    // Once all alarms are acknowledged the button stays visible but can no longer be pressed.
    acknowledge_->setEnabled(any_raised);
    list_button_->setVisible(!entries_.empty());
    list_button_->setText(FromUtf8(texts::kAllAlarms) + QStringLiteral(" (") +
                          QString::number(entries_.size()) + QStringLiteral(")..."));
    FillList();
    // The selectors in kStyle match on this property, so it must be set before the style is
    // applied again.
    setProperty("state", state);
    // Qt does not re-evaluate a style sheet when a dynamic property changes; without this the
    // colours of the previous state would stay.
    style()->unpolish(this);
    style()->polish(this);
    // The label colours depend on the banner's state as well, so the children are polished again
    // too. The search is recursive and takes in the list dialog once it exists.
    for (QWidget* child : findChildren<QWidget*>()) {
        style()->unpolish(child);
        style()->polish(child);
    }
    // The state is empty only when there is neither an alarm nor a notice.
    setVisible(!state.isEmpty());
    updateGeometry();
}

}  // namespace ovistat::ui
