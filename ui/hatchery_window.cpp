/*
 * Connects a broker subscription to the table, the alarm banner and the sound. The subscriber's
 * callbacks only post to the UI thread, where Drain takes the waiting messages, applies them to
 * the table and, if an alarm message was among them, rebuilds the banner from the table's model.
 * Acknowledging goes through the same rebuild, so banner and sound follow from the model plus the
 * set of locally acknowledged keys. A click on a row opens a separate chart of that incubator's
 * stored hour.
 */
#include "ui/hatchery_window.h"

#include <qcustomplot.h>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <array>

#include "ui/alarm_banner.h"
#include "ui/hatchery_table.h"
#include "ui/publish_texts.h"

namespace ovistat::ui {

namespace {

// Identifies one occurrence of an alarm. The start time is part of the key, so the same kind and
// quantity starting again later gives a different key and is not covered by the earlier
// acknowledgement.
std::string AlarmKeyOf(const publish::IncubatorRow& row, const publish::AlarmNotice& alarm) {
    return row.name + '\n' + alarm.kind + '\n' + alarm.quantity + '\n' +
           std::to_string(alarm.since.time_since_epoch().count());
}

// Seconds since the epoch with a fraction, the unit QCPAxisTickerDateTime expects on a time axis.
double Seconds(publish::WallClock::time_point at) {
    return std::chrono::duration<double>(at.time_since_epoch()).count();
}

// The last hour of one incubator as a chart: the six temperatures on the left axis, humidity on
// the right one.
QDialog* MakeHourView(const publish::IncubatorRow& row, QWidget* parent) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("HatcheryHour"));
    dialog->setWindowTitle(publish_texts::HourTitle(QString::fromStdString(row.name)));
    // The dialog frees itself on closing, so a pointer to it must not be kept beyond that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    auto* plot = new QCustomPlot(dialog);
    plot->setObjectName(QStringLiteral("HourPlot"));
    layout->addWidget(plot);
    dialog->resize(760, 420);

    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat(QStringLiteral("HH:mm"));
    plot->xAxis->setTicker(ticker);
    plot->yAxis->setLabel(QStringLiteral("°C"));
    plot->yAxis2->setVisible(true);
    plot->yAxis2->setLabel(QStringLiteral("%"));
    plot->legend->setVisible(true);
    // The legend is element 0 of the inset layout; this moves it to the upper left, away from the
    // newest points at the right edge.
    plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    // Indexed by reading number, so slot 0 is a filler. Reading 5 is the T3 T4 average and reading
    // 6 the T1 T2 average, and the colours below follow the same order.
    constexpr std::array<const char*, 8> kTitles = {
        "", "T1", "T2", "T3", "T4", "середнє (T3 T4)", "середнє (T1 T2)", "Вологість %"};
    const std::array<QColor, 8> colours = {
        QColor(),    Qt::red,      Qt::darkGreen,       Qt::blue,
        Qt::magenta, Qt::darkCyan, QColor(255, 140, 0), Qt::black};
    for (int reading = 1; reading <= 7; ++reading) {
        QCPGraph* graph = plot->addGraph(plot->xAxis, reading == 7 ? plot->yAxis2 : plot->yAxis);
        graph->setName(QString::fromUtf8(kTitles[static_cast<std::size_t>(reading)]));
        graph->setPen(QPen(colours[static_cast<std::size_t>(reading)], 1.5));
        // A point a second: dots keep a short stretch visible on an hour's axis.
        graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 3));
        // The points are copied into the graphs, so an open chart stays as it was when opened and
        // does not follow later messages.
        for (const publish::HourPoint& point : row.hour) {
            // A missing value adds no point, and the line then runs straight between its
            // neighbours rather than dropping to zero.
            if (const auto& value = point.values[static_cast<std::size_t>(reading)])
                graph->addData(Seconds(point.at), *value);
        }
    }
    // With nothing to plot, a text row goes in above the axes and the time axis shows the hour up
    // to now.
    if (row.hour.empty()) {
        auto* empty = new QCPTextElement(plot, publish_texts::kHourEmpty);
        plot->plotLayout()->insertRow(0);
        plot->plotLayout()->addElement(0, 0, empty);
        const double now = Seconds(publish::WallClock::now());
        plot->xAxis->setRange(now - 3600, now);
    } else {
        // Fits the axes to the data first; the time axis is then widened to a full hour ending at
        // the newest point. In the other order the rescale would undo that hour, and ten minutes
        // of data would fill the whole width.
        plot->rescaleAxes();
        const double last = Seconds(row.hour.back().at);
        plot->xAxis->setRange(last - 3600, last);
    }
    plot->replot();
    return dialog;
}

}  // namespace

// The widgets come first and the subscriber last, because its callbacks lead to the table and the
// broker line.
HatcheryWindow::HatcheryWindow(const publish::BrokerSettings& settings,
                               std::function<void(bool)> sound, char separator, QWidget* parent)
    : QWidget(parent), sound_(std::move(sound)) {
    setObjectName(QStringLiteral("HatcheryWindow"));
    setWindowTitle(publish_texts::kHatcheryTitle);
    auto* layout = new QVBoxLayout(this);

    // The windows' own banner, fed with every incubator's alarms.
    banner_ = new AlarmBanner(this, Qt::Horizontal, 6);
    layout->addWidget(banner_);
    connect(banner_, &AlarmBanner::acknowledgeRequested, this, &HatcheryWindow::Acknowledge);

    // The empty clock makes the table use the current UTC time.
    table_ = new HatcheryTable(separator, {}, this);
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("HatcheryTable"));
    view_->setModel(table_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->verticalHeader()->hide();
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->setAlternatingRowColors(true);
    layout->addWidget(view_, 1);
    // The table is set on the view without a sorting proxy, so the clicked row number is also the
    // model's row number. A proxy would need its index mapped back first.
    connect(view_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) OpenHour(index.row());
    });

    auto* status = new QStatusBar(this);
    broker_line_ = new QLabel(status);
    broker_line_->setObjectName(QStringLiteral("BrokerStatus"));
    status->addWidget(broker_line_, 1);
    layout->addWidget(status);

    ages_ = new QTimer(this);
    ages_->setInterval(1000);
    connect(ages_, &QTimer::timeout, table_, &HatcheryTable::RefreshAges);
    ages_->start();
    resize(1100, 420);

    subscriber_ = std::make_unique<publish::Subscriber>(
        settings,
        [this] {
            // The callback may run on the subscriber's thread, where widgets must not be touched.
            // The queued call runs Drain on the window's thread instead.
            QMetaObject::invokeMethod(
                this, [this] { Drain(); }, Qt::QueuedConnection);
        },
        [this](const publish::LinkStatus& link) {
            QMetaObject::invokeMethod(
                this,
                [this, link] {
                    // The status is captured by value because this runs after the callback has
                    // returned. Connecting is shown in the normal colour like connected; the other
                    // states are red.
                    broker_line_->setText(QString::fromStdString(link.text));
                    broker_line_->setStyleSheet(link.state == publish::LinkState::kConnected ||
                                                        link.state ==
                                                            publish::LinkState::kConnecting
                                                    ? QString()
                                                    : QStringLiteral("color: #b00020;"));
                },
                Qt::QueuedConnection);
        });
    subscriber_->Start();
}

HatcheryWindow::~HatcheryWindow() {
    subscriber_.reset();  // no more posts once the widgets go
}

// isHidden() asks about the banner itself, so the text is still returned when only the window
// around it is not on screen.
QString HatcheryWindow::BannerText() const {
    return banner_->isHidden() ? QString() : banner_->Text();
}

QString HatcheryWindow::BrokerLine() const {
    return broker_line_->text();
}

// Several wake-ups can be queued before the first one runs, so a later one may find nothing to
// take and returns at once.
void HatcheryWindow::Drain() {
    const auto messages = subscriber_->Take();
    if (messages.empty()) return;
    // The table goes first because RefreshAlarms reads the active alarms from its model, not from
    // the messages.
    table_->Apply(messages);
    bool alarms = false;
    for (const auto& message : messages)
        alarms = alarms || message.topic == publish::Topic::kAlarm;
    if (alarms) RefreshAlarms();
}

// Remembers the keys in this window only; nothing is sent to the broker. The rebuild then marks
// the entries acknowledged and stops the sound.
void HatcheryWindow::Acknowledge() {
    for (const auto& row : table_->Model().Rows())
        for (const auto& alarm : row.active)
            acknowledged_.insert(AlarmKeyOf(row, alarm));
    RefreshAlarms();
}

// Rebuilds the whole banner from the model's rows, in row order. It can be called at any time,
// since it keeps no state of its own beyond the acknowledged keys and the sound flag.
void HatcheryWindow::RefreshAlarms() {
    std::vector<BannerEntry> entries;
    bool unacknowledged = false;
    std::set<std::string> still_active;
    for (const auto& row : table_->Model().Rows()) {
        for (const auto& alarm : row.active) {
            const std::string key = AlarmKeyOf(row, alarm);
            still_active.insert(key);
            // An acknowledgement that arrives with the alarm counts as much as one given here.
            const bool acknowledged = alarm.acknowledged || acknowledged_.count(key) > 0;
            unacknowledged = unacknowledged || !acknowledged;
            const QDateTime since = QDateTime::fromMSecsSinceEpoch(
                std::chrono::duration_cast<std::chrono::milliseconds>(
                    alarm.since.time_since_epoch())
                    .count());
            // Up to six significant digits in the system's locale, without trailing zeros: 37.50
            // gives 37.5 or 37,5. A missing number leaves the text empty.
            const auto number = [](const std::optional<double>& value) {
                return value ? QLocale::system().toString(*value, 'g', 6) : QString();
            };
            entries.push_back({publish_texts::AlarmOf(QString::fromStdString(row.name),
                                                      QString::fromStdString(alarm.text)),
                               since, acknowledged, number(alarm.value), number(alarm.bound)});
        }
    }
    // An alarm that went and comes again is a new one.
    std::erase_if(acknowledged_, [&](const std::string& key) { return !still_active.count(key); });
    banner_->ShowEntries(entries, QDateTime::currentDateTime());
    // The callback is called only when the answer changes. If one of two unacknowledged alarms
    // clears, the sound simply goes on; it stops when none is left unacknowledged.
    if (unacknowledged != sound_playing_) {
        sound_playing_ = unacknowledged;
        if (sound_) sound_(unacknowledged);
    }
}

// Gives null for a row outside the table. Each call makes a new dialog, so several hours can be
// open side by side; the window is their parent and deletes those still open.
QWidget* HatcheryWindow::OpenHour(int row) {
    const auto& rows = table_->Model().Rows();
    if (row < 0 || row >= static_cast<int>(rows.size())) return nullptr;
    QDialog* dialog = MakeHourView(rows[static_cast<std::size_t>(row)], this);
    dialog->show();
    return dialog;
}

}  // namespace ovistat::ui
