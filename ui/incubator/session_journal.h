// The window's status bar with the journal of the session: every line the bar shows (a read, a
// write and its check, a save, a load, an unanswered command, an error) is kept with its time in
// a list the operator opens from the bar; the bar itself shows the newest line elided to its
// room, whole in its tooltip, and marked as older once it is a few minutes old. Errors shown in a
// message box go into the journal too. UI thread; a child of the window, for its whole run.
#pragma once

#include <QDateTime>
#include <QStatusBar>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>

class QDialog;
class QListWidget;
class QToolButton;

namespace ovistat::ui {

class JournalStatusBar : public QStatusBar {
    Q_OBJECT
public:
    struct Entry {
        QDateTime at;
        QString text;  // as the bar showed it
    };
    // A line this old reads as older; the journal keeps at most kMaxEntries lines, the newest.
    static constexpr qint64 kOldAfterMs = 3 * 60'000;
    static constexpr std::size_t kMaxEntries = 5000;

    // `now` is the wall clock (a test's own).
    explicit JournalStatusBar(QWidget* parent, std::function<QDateTime()> now = {});

    // A line for the journal that the bar does not show (an error the message box tells).
    void Record(const QString& text);
    const std::deque<Entry>& Entries() const { return entries_; }
    // What the bar paints for its message: elided to its room, marked when old.
    QString ShownText() const;
    bool NewestIsOld() const;

    QToolButton* JournalButton() const { return button_; }
    // Opens the journal (or raises it); it follows new lines while open.
    void OpenJournal();
    QDialog* Journal() const { return dialog_; }
    QListWidget* JournalList() const { return list_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Shown(const QString& message);
    void FillList();
    QString LineOf(const Entry& entry) const;
    QRect MessageRect() const;

    std::function<QDateTime()> now_;
    std::deque<Entry> entries_;
    QDateTime shown_at_;  // when the message shown now came
    QToolButton* button_ = nullptr;
    QDialog* dialog_ = nullptr;
    QListWidget* list_ = nullptr;
    QTimer age_;
};

}  // namespace ovistat::ui
