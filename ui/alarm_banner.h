// The alarm banner: a strip in the window that names each active alarm with since when, and an
// acknowledge button; no modal box, since the operator may be away. Without alarms it shows a
// quiet notice (the last alarm that cleared, the day and set points in use) or nothing. It knows
// no alarm model: the window and the hatchery view feed it their own entries. UI thread; a child
// of its window.
#pragma once

#include <QDateTime>
#include <QFrame>
#include <QString>
#include <vector>

class QLabel;
class QPushButton;

namespace ovistat::ui {

struct BannerEntry {
    QString text;     // what is wrong, by how much (watch::AlarmDescription)
    QDateTime since;  // when it began, wall clock
    bool acknowledged = false;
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

    // The lines as shown, for tests and the accessibility name.
    QString Text() const;
    QPushButton* AcknowledgeButton() const { return acknowledge_; }

signals:
    void acknowledgeRequested();

private:
    void Refresh();

    QLabel* lines_;
    QPushButton* acknowledge_;
    std::vector<BannerEntry> entries_;
    QDateTime now_;
    QString notice_;
    QString text_;
    int max_lines_;
};

}  // namespace ovistat::ui
