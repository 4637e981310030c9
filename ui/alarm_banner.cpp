/*
 * Turns a list of alarm entries, or a notice when there are none, into one rich text label, a
 * tooltip and a colour state. ShowEntries and ShowNotice store what they get and call Refresh only
 * if it differs; Refresh then rebuilds the whole look from the stored members, so it can run at
 * any time. The button changes nothing here: it emits a request, and the acknowledged flags come
 * back with the next ShowEntries.
 */
#include "ui/alarm_banner.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <algorithm>

#include "ui/alarm_texts.h"
#include "ui/cp1251_text.h"

namespace ovistat::ui {
namespace {

// Compares calendar dates, not elapsed time: at 00:05 an alarm from 23:59 already reads with its
// date, and then without seconds.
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

// At least one line is kept whatever the caller passes, because Refresh counts on `shown - 1` not
// going below zero. The closing Refresh hides the banner until there is something to show.
AlarmBanner::AlarmBanner(QWidget* parent, Qt::Orientation orientation, int max_lines)
    : QFrame(parent), max_lines_(std::max(1, max_lines)) {
    // The selectors in kStyle match this object name; with another name none of the colours would
    // apply.
    setObjectName("AlarmBanner");
    setStyleSheet(QString::fromLatin1(kStyle));
    auto* layout = new QBoxLayout(
        orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this);
    layout->setContentsMargins(6, 2, 2, 2);
    layout->setSpacing(6);
    lines_ = new QLabel(this);
    lines_->setObjectName("AlarmBannerText");
    // The format is fixed, so Qt doesn't guess it from the content; every text put into the label
    // must therefore be escaped.
    lines_->setTextFormat(Qt::RichText);
    // A line longer than the place is cut at the right; the tooltip holds every line whole.
    lines_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(lines_, 1);
    acknowledge_ = new QPushButton(FromUtf8(texts::kAcknowledge), this);
    acknowledge_->setObjectName("AlarmAcknowledge");
    acknowledge_->setAutoDefault(false);
    layout->addWidget(acknowledge_, 0,
                      orientation == Qt::Horizontal ? Qt::AlignTop : Qt::AlignRight);
    connect(acknowledge_, &QPushButton::clicked, this, &AlarmBanner::acknowledgeRequested);
    Refresh();
}

void AlarmBanner::ShowEntries(const std::vector<BannerEntry>& entries, const QDateTime& now) {
    // The banner follows every reading; only a change of what it says costs a relayout (a new
    // day changes how "since" reads).
    const bool same = entries == entries_ && now.date() == now_.date();
    // Stored only after `same` is worked out, since that compares with the date of the previous
    // call.
    now_ = now;
    if (same) return;
    entries_ = entries;
    Refresh();
}

// A notice that arrives while alarms stand is kept and appears once the entries are empty.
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
    QStringList lines;
    QStringList marked;
    const int shown = static_cast<int>(
        std::min<std::size_t>(entries_.size(), static_cast<std::size_t>(max_lines_)));
    // With 5 entries and 3 lines, two are named and the last line counts 5 - 2 = 3 more. With
    // exactly 3 entries each gets its own line.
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
    // Looks at all entries, also those summed up, so a raised alarm without a line of its own
    // still turns the banner red.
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
    // Built from the entries and not from `lines`, so it also names the alarms that the last line
    // only counts.
    QStringList all;
    for (const BannerEntry& entry : entries_)
        all << line_of(entry);
    setToolTip(all.join(QLatin1Char('\n')));
    setAccessibleName(text_);
    lines_->setAccessibleName(text_);
    acknowledge_->setVisible(!entries_.empty());
    acknowledge_->setEnabled(any_raised);
    // Qt doesn't apply property selectors again when a property changes, so the new state must be
    // set before the style is renewed. The labels take their colour from the same state and need
    // it too.
    setProperty("state", state);
    style()->unpolish(this);
    style()->polish(this);
    for (QWidget* child : findChildren<QWidget*>()) {
        style()->unpolish(child);
        style()->polish(child);
    }
    // An empty state means neither alarm nor notice, and the strip gives its place back to the
    // layout.
    setVisible(!state.isEmpty());
    updateGeometry();
}

}  // namespace ovistat::ui
