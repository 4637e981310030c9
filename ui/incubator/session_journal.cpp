/*
 * Keeps a timed list of the lines the status bar has shown and paints the newest one itself,
 * elided and greyed with age. A message set on the bar comes in through messageChanged, which
 * stamps it, sets the tooltip and records it; Record can also be called directly for a line the
 * bar does not show. A timer repaints the bar and refills an open journal, so lines age without
 * new input. The dialog is built on first opening and then only hidden and shown again, so its
 * list is filled anew at each opening.
 */
#include "ui/incubator/session_journal.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/kit/cp1251_text.h"
#include "ui/kit/ui_texts.h"

namespace ovistat::ui {
namespace {

// Lines the window says begin with their time; others get it in the journal.
bool StartsWithTime(const QString& text) {
    // Static, so the pattern is compiled once. "08:15:30 read" matches; "8:15:30 read" does not
    // and gets a time in front.
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d"));
    return time.match(text).hasMatch();
}

// Both divisions round down: 59 min 59 s reads as 59 minutes, and 119 minutes as 1 hour.
QString AgeText(qint64 ms) {
    const qint64 minutes = ms / 60'000;
    if (minutes < 60) return FromUtf8(texts::kJournalMinutesAgo).arg(minutes);
    return FromUtf8(texts::kJournalHoursAgo).arg(minutes / 60);
}

}  // namespace

JournalStatusBar::JournalStatusBar(QWidget* parent, std::function<QDateTime()> now)
    : QStatusBar(parent), now_(std::move(now)) {
    // The clock is called without a check everywhere else, so it must be set before the first
    // message.
    if (!now_) now_ = [] { return QDateTime::currentDateTime(); };
    button_ = new QToolButton(this);
    button_->setObjectName(QStringLiteral("JournalButton"));
    button_->setText(FromUtf8(texts::kJournalButton));
    button_->setAutoRaise(true);
    button_->setToolTip(FromUtf8(texts::kJournalTitle));
    addPermanentWidget(button_);
    connect(button_, &QToolButton::clicked, this, &JournalStatusBar::OpenJournal);
    connect(this, &QStatusBar::messageChanged, this, &JournalStatusBar::Shown);
    // The bar says when its line has grown old without anything new arriving.
    age_.setInterval(30'000);
    // At this interval a line is shown as old up to half a minute after it reaches the limit.
    connect(&age_, &QTimer::timeout, this, [this] {
        update();
        if (dialog_ != nullptr && dialog_->isVisible()) FillList();
    });
    age_.start();
}

void JournalStatusBar::Shown(const QString& message) {
    // A cleared bar is not an entry. The old time may stay in shown_at_, because NewestIsOld looks
    // at the message first.
    if (message.isEmpty()) {
        setToolTip({});
        return;
    }
    shown_at_ = now_();
    // Plain text: a line may carry a port's or a file's name.
    setToolTip(QStringLiteral("<p style='white-space:pre-wrap'>") + message.toHtmlEscaped() +
               QStringLiteral("</p>"));
    Record(message);
}

void JournalStatusBar::Record(const QString& text) {
    entries_.push_back({now_(), text});
    while (entries_.size() > kMaxEntries)
        entries_.pop_front();
    // OpenJournal creates the list together with the dialog, so a dialog that exists means
    // FillList has its list. A hidden journal is left alone, which saves a rebuild for every line.
    if (dialog_ != nullptr && dialog_->isVisible()) FillList();
}

bool JournalStatusBar::NewestIsOld() const {
    // A line exactly three minutes old already counts as old. If the clock is set back the
    // difference turns negative and the line reads as new.
    return !currentMessage().isEmpty() && shown_at_.isValid() &&
           shown_at_.msecsTo(now_()) >= kOldAfterMs;
}

// With a bar 800 wide and the button at x = 740, right falls from 788 to 738 and the text gets 732
// pixels from x = 6. On a very narrow bar the width stops at zero.
QRect JournalStatusBar::MessageRect() const {
    // As the bar lays its message: from its left edge to the first permanent control shown.
    int right = width() - 12;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isVisible() && !child->isWindow()) right = std::min(right, child->x() - 2);
    }
    return QRect(6, 0, std::max(0, right - 6), height());
}

QString JournalStatusBar::ShownText() const {
    QString text = currentMessage();
    if (text.isEmpty()) return text;
    // The age goes in front before the line is shortened, so the end of the message is cut and the
    // age stays readable.
    if (NewestIsOld()) text = AgeText(shown_at_.msecsTo(now_())) + QStringLiteral("  ") + text;
    return fontMetrics().elidedText(text, Qt::ElideRight, MessageRect().width());
}

void JournalStatusBar::paintEvent(QPaintEvent* event) {
    if (currentMessage().isEmpty()) {
        QStatusBar::paintEvent(event);
        return;
    }
    // The bar's own painting would cut the line at the first control; this one elides it, so
    // the operator sees that there is more (in the tooltip and the journal).
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    // The base class does not paint in this branch, so the panel has to be drawn here, under the
    // text.
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter, this);
    QColor colour = palette().windowText().color();
    if (NewestIsOld()) colour = palette().color(QPalette::Disabled, QPalette::WindowText);
    painter.setPen(colour);
    painter.drawText(MessageRect(), Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                     ShownText());
}

QString JournalStatusBar::LineOf(const Entry& entry) const {
    if (StartsWithTime(entry.text)) return entry.text;
    return entry.at.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ") + entry.text;
}

void JournalStatusBar::OpenJournal() {
    if (dialog_ == nullptr) {
        dialog_ = new QDialog(window());
        dialog_->setObjectName(QStringLiteral("JournalDialog"));
        dialog_->setWindowTitle(FromUtf8(texts::kJournalTitle));
        auto* layout = new QVBoxLayout(dialog_);
        list_ = new QListWidget(dialog_);
        list_->setObjectName(QStringLiteral("JournalList"));
        list_->setWordWrap(true);
        list_->setAccessibleName(FromUtf8(texts::kJournalTitle));
        layout->addWidget(list_, 1);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog_);
        // The Close button reports as rejected. Hiding keeps the dialog and list for the next
        // opening, so the stored pointers stay valid.
        connect(buttons, &QDialogButtonBox::rejected, dialog_, &QDialog::hide);
        layout->addWidget(buttons);
        dialog_->resize(760, 360);
    }
    // Lines recorded while the journal was hidden are not in the list yet.
    FillList();
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
}

void JournalStatusBar::FillList() {
    const QDateTime now = now_();
    // Read before clear(), which resets the scroll bar. An empty list has value and maximum both
    // at 0, so the first filling goes to the newest line; an operator who has scrolled up is not
    // thrown to the end.
    const bool at_end =
        list_->verticalScrollBar()->value() == list_->verticalScrollBar()->maximum();
    list_->clear();
    for (const Entry& entry : entries_) {
        // Given the list as parent, the item adds itself and belongs to the list, whose clear()
        // deletes it.
        auto* item = new QListWidgetItem(LineOf(entry), list_);
        if (entry.at.msecsTo(now) >= kOldAfterMs) {
            item->setForeground(palette().color(QPalette::Disabled, QPalette::WindowText));
            item->setToolTip(AgeText(entry.at.msecsTo(now)));
        }
    }
    if (at_end) list_->scrollToBottom();
}

}  // namespace ovistat::ui
