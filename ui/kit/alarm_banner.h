// The alarm banner: a strip in the window that names each active alarm with since when, an
// acknowledge button, and a button that opens the list of every active alarm (value, bound,
// since when, acknowledged) with the mute for a chosen time in its menu; no modal box, since the
// operator may be away. While muted it says until when. Without alarms it shows a quiet notice
// (the last alarm that cleared, the day and set points in use) or nothing. It knows no alarm
// model: the window and the hatchery view feed it their own entries. UI thread; a child of its
// window.
#pragma once

#include <QDateTime>
#include <QFrame>
#include <QString>
#include <vector>

class QAction;
class QDialog;
class QLabel;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace ovistat::ui {

struct BannerEntry {
    QString text;     // what is wrong, by how much (watch::AlarmDescription)
    QDateTime since;  // when it began, wall clock
    bool acknowledged = false;
    QString value;  // the latest value and the bound it is beyond, as the operator reads them;
    QString bound;  // empty where the alarm has none (no data, device lost)
    friend bool operator==(const BannerEntry&, const BannerEntry&) = default;
};

class AlarmBanner : public QFrame {
    Q_OBJECT
public:
    // Horizontal: the button right of the lines; vertical: under them, for a narrow place. From
    // `max_lines` alarms on, the last line sums up the rest as "і ще N".
    explicit AlarmBanner(QWidget* parent, Qt::Orientation orientation = Qt::Horizontal,
                         int max_lines = 3);

    // `now` decides how "since" reads: a time today, a date and time before.
    void ShowEntries(const std::vector<BannerEntry>& entries, const QDateTime& now);
    // The line shown while no alarm is active; empty: the banner hides when there are none.
    void ShowNotice(const QString& notice);
    // The end of a mute in force (wall clock); null: not muted. Without `can_mute` the banner
    // offers no mute (the window's owner has no sound to silence).
    void ShowMute(const QDateTime& until);
    // Whether the list button's menu offers the mute (its owner listens to muteRequested).
    void OfferMute(bool offered);

    // The lines as shown, for tests and the accessibility name.
    QString Text() const;
    QPushButton* AcknowledgeButton() const { return acknowledge_; }
    QToolButton* ListButton() const { return list_button_; }
    // Opens (or raises) the list of every active alarm; it follows the entries while open.
    void OpenList();
    QDialog* List() const { return list_; }
    QTableWidget* ListTable() const { return table_; }

    // The mute choices of the list button's menu, in minutes.
    static constexpr int kMuteChoices[] = {5, 15, 30, 60};

signals:
    void acknowledgeRequested();
    void muteRequested(int minutes);
    void unmuteRequested();

private:
    void Refresh();
    void FillList();

    QLabel* lines_;
    QPushButton* acknowledge_;
    QToolButton* list_button_;
    QDialog* list_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* list_mute_ = nullptr;
    QDateTime muted_until_;
    std::vector<QAction*> mute_actions_;
    std::vector<BannerEntry> entries_;
    QDateTime now_;
    QString notice_;
    QString text_;
    int max_lines_;
};

}  // namespace ovistat::ui
