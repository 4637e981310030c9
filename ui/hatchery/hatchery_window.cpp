/*
 * Puts the hatchery on screen from data that a subscriber gathers on another thread. The
 * subscriber's callbacks only post to the UI thread, where Arrived arms a single-shot timer and
 * Update then drains the inbox into the table, the history, the banner and the status line, in
 * that order. A one-second timer enters through Arrived as well, so ages and hold times advance
 * without messages. Charts, menu and banner all read the table's model. The subscriber is created
 * last and released first, because its posts use the widgets.
 */
#include "ui/hatchery/hatchery_window.h"

#include <qcustomplot.h>
#include <QDialog>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <array>

#include "publish/publish_texts.h"
#include "session/readings/readings.h"
#include "ui/hatchery/hatchery_history.h"
#include "ui/hatchery/hatchery_history_view.h"
#include "ui/hatchery/hatchery_table.h"
#include "ui/kit/alarm_banner.h"
#include "ui/kit/climate_axes.h"
#include "ui/kit/plain_text.h"
#include "ui/publishing/publish_texts.h"

namespace ovistat::ui {

namespace {

// The start time gives an alarm that is raised again a new key. The text is left out, so an alarm
// that is merely reworded stays acknowledged.
std::string AlarmKeyOf(const publish::IncubatorRow& row, const publish::AlarmNotice& alarm) {
    return row.name + '\n' + alarm.kind + '\n' + alarm.quantity + '\n' +
           std::to_string(alarm.since.time_since_epoch().count());
}

// The word hatchery stands where the other key has the alarm's kind, which keeps the two sorts
// apart for the same incubator. With the state in the key, an alarm that turns from stale to
// offline has to be acknowledged again.
std::string AlarmKeyOf(const publish::HatcheryAlarm& alarm) {
    return alarm.name + "\nhatchery\n" + std::to_string(static_cast<int>(alarm.state)) + '\n' +
           std::to_string(alarm.since.time_since_epoch().count());
}

QString HatcheryAlarmText(publish::IncubatorState state) {
    switch (state) {
        case publish::IncubatorState::kStale:
            return publish_texts::kAlarmStale;
        case publish::IncubatorState::kNoController:
            return publish_texts::kAlarmNoController;
        default:
            return publish_texts::kAlarmOffline;
    }
}

QDateTime WallTime(publish::WallClock::time_point at) {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count());
}

// QCustomPlot's date ticker takes seconds since the epoch as a double; the fraction is kept, so
// 1500 ms becomes 1.5.
double Seconds(publish::WallClock::time_point at) {
    return std::chrono::duration<double>(at.time_since_epoch()).count();
}

// The last hour of one incubator as a chart: the six temperatures on the left axis, humidity on
// the right one.
QDialog* MakeHourView(const publish::IncubatorRow& row, QWidget* parent) {
    // The points are copied into the graphs, so the chart stays as it was when opened and does not
    // follow later messages.
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("HatcheryHour"));
    // A window title is plain text on every platform; the name is one of ours (the rule).
    dialog->setWindowTitle(publish_texts::HourTitle(QString::fromStdString(row.name)));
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
    plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    // The live chart's titles and colours, in its series' order.
    for (int series = 1; series <= kClimateSeriesCount; ++series) {
        // Two numberings meet here: the series picks title, colour and axis, the reading is the
        // index into each point's values.
        const int reading = readings::OfSeries(series).number;
        QCPGraph* graph = plot->addGraph(
            plot->xAxis, ClimateAxes::OnHumidityAxis(series) ? plot->yAxis2 : plot->yAxis);
        graph->setName(SeriesTitle(series));
        graph->setPen(QPen(SeriesColour(series), 1.5));
        // A point a second: dots keep a short stretch visible on an hour's axis.
        graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 3));
        for (const publish::HourPoint& point : row.hour) {
            // An absent value adds no point, so the line runs straight from the point before the
            // gap to the one after it.
            if (const auto& value = point.values[static_cast<std::size_t>(reading)])
                graph->addData(Seconds(point.at), *value);
        }
    }
    if (row.hour.empty()) {
        auto* empty = new QCPTextElement(plot, publish_texts::kHourEmpty);
        plot->plotLayout()->insertRow(0);
        plot->plotLayout()->addElement(0, 0, empty);
        const double now = Seconds(publish::WallClock::now());
        plot->xAxis->setRange(now - 3600, now);
    } else {
        // Fits the value axes to the data. It changes the time axis as well, so the range set
        // below has to come after it.
        plot->rescaleAxes();
        const double last = Seconds(row.hour.back().at);
        // An hour ending at the last point, not at the present: ten minutes of data up to 12:30
        // are drawn on an axis from 11:30 to 12:30.
        plot->xAxis->setRange(last - 3600, last);
    }
    plot->replot();
    return dialog;
}

}  // namespace

HatcheryWindow::HatcheryWindow(const publish::BrokerSettings& settings,
                               std::function<void(bool)> sound, char separator, QWidget* parent,
                               publish::HatcheryLimits limits, std::string history)
    : QWidget(parent), sound_(std::move(sound)) {
    setObjectName(QStringLiteral("HatcheryWindow"));
    setWindowTitle(publish_texts::kHatcheryTitle);
    auto* layout = new QVBoxLayout(this);

    // The windows' own banner, fed with every incubator's alarms and the hatchery's own.
    banner_ = new AlarmBanner(this, Qt::Horizontal, 6);
    layout->addWidget(banner_);
    connect(banner_, &AlarmBanner::acknowledgeRequested, this, &HatcheryWindow::Acknowledge);

    table_ = new HatcheryTable(separator, {}, this, limits);
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("HatcheryTable"));
    view_->setModel(table_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setWordWrap(false);
    view_->verticalHeader()->hide();
    // Widths fixed once from the font: sizing to the contents would measure every row's text
    // again on each update, which with a hundred incubators is the whole UI thread.
    QHeaderView* header = view_->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    const QFontMetrics metrics(view_->font());
    const auto width = [&](const QString& sample) {
        return metrics.horizontalAdvance(sample) + 3 * metrics.averageCharWidth();
    };
    // The last column, the alarms, is left out because it stretches over the remaining width.
    for (int column = 0; column < HatcheryTable::kColumnCount - 1; ++column) {
        const QString title =
            table_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        // A value column holds a number or the out-of-range text, whichever is wider.
        QString sample = metrics.horizontalAdvance(publish_texts::kOutOfRange) >
                                 metrics.horizontalAdvance(QStringLiteral("-100,00"))
                             ? publish_texts::kOutOfRange
                             : QStringLiteral("-100,00");
        // These samples stand in for the real texts: a longer one is cut short until the user
        // drags the column wider. The age sample is 3540 s, or 59 minutes.
        if (column == HatcheryTable::kName) sample = QStringLiteral("incubator-100");
        if (column == HatcheryTable::kState) sample = publish_texts::kNoController;
        if (column == HatcheryTable::kAge) sample = publish_texts::AgeText(59 * 60);
        view_->setColumnWidth(column, std::max(width(title), width(sample)));
    }
    view_->verticalHeader()->setDefaultSectionSize(metrics.height() + 6);
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->setAlternatingRowColors(true);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(view_, 1);
    connect(view_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) OpenHour(index.row());
    });
    connect(view_, &QWidget::customContextMenuRequested, this, &HatcheryWindow::ShowMenu);

    auto* status = new QStatusBar(this);
    broker_line_ = new QLabel(status);
    broker_line_->setObjectName(QStringLiteral("BrokerStatus"));
    broker_line_->setTextFormat(Qt::PlainText);
    status->addWidget(broker_line_, 1);
    refused_line_ = new QLabel(status);
    refused_line_->setObjectName(QStringLiteral("RefusedStatus"));
    refused_line_->setTextFormat(Qt::PlainText);
    refused_line_->setStyleSheet(QStringLiteral("color: #b00020;"));
    refused_line_->hide();
    status->addPermanentWidget(refused_line_);
    history_line_ = new QLabel(status);
    history_line_->setObjectName(QStringLiteral("HistoryStatus"));
    history_line_->setTextFormat(Qt::PlainText);  // it names a path
    history_line_->setStyleSheet(QStringLiteral("color: #b00020;"));
    history_line_->hide();
    status->addPermanentWidget(history_line_);
    layout->addWidget(status);
    if (!history.empty()) {
        history_ = std::make_unique<HatcheryHistory>(
            std::move(history), [this](const history::Status& condition) {
                // The writer's thread: the label is the UI thread's.
                const QString text = QString::fromStdString(condition.text);
                // With the window as context the call runs on the UI thread, and Qt drops it if
                // the window is gone by then. The text travels as a copy.
                QMetaObject::invokeMethod(
                    this,
                    [this, text] {
                        history_line_->setText(text);
                        history_line_->setVisible(!text.isEmpty());
                    },
                    Qt::QueuedConnection);
            });
    }

    pace_ = new QTimer(this);
    pace_->setSingleShot(true);
    // A coarse timer may fire 5 % early: the pace is a bound, not a mean.
    pace_->setTimerType(Qt::PreciseTimer);
    connect(pace_, &QTimer::timeout, this, &HatcheryWindow::Update);
    review_ = new QTimer(this);
    // Goes through Arrived rather than straight to Update, so the tick keeps to the pace and
    // merges with an update already due.
    review_->setInterval(1000);
    connect(review_, &QTimer::timeout, this, &HatcheryWindow::Arrived);
    review_->start();
    since_update_.start();
    since_paint_.start();
    // A scroll area paints through its viewport, so the table's paint events are seen there and
    // not on the view.
    view_->viewport()->installEventFilter(this);
    resize(1100, 420);

    // Unknown until the broker has us: nothing is known of any incubator before.
    table_->SetBrokerConnected(false);
    subscriber_ = std::make_unique<publish::Subscriber>(
        settings,
        [this] {
            // Only when the inbox goes from empty to not empty: one post per update.
            posted_.fetch_add(1, std::memory_order_relaxed);
            QMetaObject::invokeMethod(this, &HatcheryWindow::Arrived, Qt::QueuedConnection);
        },
        [this](const publish::LinkStatus& link) {
            QMetaObject::invokeMethod(
                this,
                [this, link] {
                    broker_line_->setText(QString::fromStdString(link.text));
                    // Connecting keeps the normal colour, yet the table counts only a full
                    // connection: during an attempt the line is not red while the model is told
                    // there is no broker.
                    const bool fine = link.state == publish::LinkState::kConnected ||
                                      link.state == publish::LinkState::kConnecting;
                    broker_line_->setStyleSheet(fine ? QString()
                                                     : QStringLiteral("color: #b00020;"));
                    table_->SetBrokerConnected(link.state == publish::LinkState::kConnected);
                    // The table sends no signal for a changed link; the update asked for here
                    // brings the new states to view and banner.
                    Arrived();
                },
                Qt::QueuedConnection);
        });
    subscriber_->Start();
}

HatcheryWindow::~HatcheryWindow() {
    subscriber_.reset();  // no more posts once the widgets go
}

QString HatcheryWindow::BannerText() const {
    // isHidden, unlike isVisible, asks about the banner itself, so the answer also holds while the
    // whole window is not on screen.
    return banner_->isHidden() ? QString() : banner_->Text();
}

QString HatcheryWindow::BrokerLine() const {
    return broker_line_->text();
}

QString HatcheryWindow::HistoryLine() const {
    return history_line_->isHidden() ? QString() : history_line_->text();
}

QString HatcheryWindow::RefusedLine() const {
    return refused_line_->isHidden() ? QString() : refused_line_->text();
}

// Moves a waiting update away from the paint. With an update at 0 ms, a message at 50 arms the
// timer for 200, and a paint at 120 puts it off to 320. The event is passed on, or the table would
// not be drawn.
bool HatcheryWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched == view_->viewport()) {
        since_paint_.restart();
        // An update already timed from the last one (messages came before this paint) waits
        // for a whole pace after the paint instead.
        if (pace_->isActive()) pace_->start(static_cast<int>(kPace.count()));
    }
    return QWidget::eventFilter(watched, event);
}

// Waits out what is left of kPace since the last update or the last paint, whichever came later:
// with 250 and 80 ms gone it takes the 80 and arms 120. Calls during the wait return at once, and
// their messages stay in the inbox for the same update. A wait of 0 still goes through the event
// loop, so Update does not run inside this call.
void HatcheryWindow::Arrived() {
    if (pace_->isActive()) return;  // an update is due anyway
    const auto since =
        std::chrono::milliseconds(std::min(since_update_.elapsed(), since_paint_.elapsed()));
    pace_->start(since >= kPace ? 0 : static_cast<int>((kPace - since).count()));
}

void HatcheryWindow::UpdateNow() {
    pace_->stop();
    Update();
}

void HatcheryWindow::Update() {
    since_update_.restart();
    ++updates_;
    const auto messages = subscriber_->Take();
    // Comes first because the history, the alarms and the refused line read the model it brings up
    // to date; the observer, called last, finds all of that done. The result is not needed, as the
    // alarms are refreshed either way.
    table_->Update(messages);
    if (history_)
        history_->Record(
            messages, table_->Model(),
            std::chrono::duration_cast<std::chrono::milliseconds>(table_->Now().time_since_epoch())
                .count());
    // Every time: a hold time runs out with no message at all. The banner redraws only what
    // changed.
    RefreshAlarms();
    RefreshRefused();
    if (observer_) observer_(messages);
}

// Joins two separate counts, names refused by the subscriber and incubators refused by the model;
// with both at zero the line disappears.
void HatcheryWindow::RefreshRefused() {
    QStringList lines;
    const std::size_t names = subscriber_->RefusedNames();
    if (names > 0)
        lines << publish_texts::RefusedNames(
            names, QString::fromStdString(publish::NameFaultText(subscriber_->LastNameFault())));
    const auto& model = table_->Model();
    if (model.Refused() > 0)
        lines << publish_texts::RefusedIncubators(
            model.Refused(), std::min(model.Limits().max_rows, publish::HatcheryModel::kMaxRows));
    const QString text = lines.join(QStringLiteral("; "));
    if (text != refused_line_->text()) refused_line_->setText(text);
    refused_line_->setVisible(!text.isEmpty());
}

// Marks the alarms in this window only and sends nothing to the incubators. RefreshAlarms then
// redraws the banner and stops the sound.
void HatcheryWindow::Acknowledge() {
    const auto now = table_->Now();
    for (const auto& row : table_->Model().Rows())
        for (const auto& alarm : row.active)
            acknowledged_.insert(AlarmKeyOf(row, alarm));
    for (const auto& alarm : table_->Model().Alarms(now))
        acknowledged_.insert(AlarmKeyOf(alarm));
    RefreshAlarms();
}

// Builds the entries from scratch, the hatchery's own alarms first, then those of each row in
// table order. An incubator's alarm counts as acknowledged if the incubator says so or its key is
// in acknowledged_; the hatchery's own have the key alone.
void HatcheryWindow::RefreshAlarms() {
    std::vector<BannerEntry> entries;
    bool unacknowledged = false;
    std::set<std::string> still_active;
    const auto add = [&](const std::string& key, bool acknowledged_there, QString text,
                         QDateTime since) {
        still_active.insert(key);
        const bool acknowledged = acknowledged_there || acknowledged_.count(key) > 0;
        unacknowledged = unacknowledged || !acknowledged;
        entries.push_back({std::move(text), std::move(since), acknowledged, {}, {}});
    };
    for (const auto& alarm : table_->Model().Alarms(table_->Now()))
        add(AlarmKeyOf(alarm), false,
            publish_texts::AlarmOf(QString::fromStdString(alarm.name),
                                   HatcheryAlarmText(alarm.state)),
            WallTime(alarm.since));
    for (const auto& row : table_->Model().Rows()) {
        for (const auto& alarm : row.active)
            add(AlarmKeyOf(row, alarm), alarm.acknowledged,
                publish_texts::AlarmOf(QString::fromStdString(row.name),
                                       QString::fromStdString(alarm.text)),
                WallTime(alarm.since));
    }
    // An alarm that went and comes again is a new one.
    std::erase_if(acknowledged_, [&](const std::string& key) { return !still_active.count(key); });
    banner_->ShowEntries(entries, QDateTime::currentDateTime());
    // Calls out on a change only: sound_(true) comes once with the first unacknowledged alarm and
    // is not repeated by the updates that follow while it lasts.
    if (unacknowledged != sound_playing_) {
        sound_playing_ = unacknowledged;
        if (sound_) sound_(unacknowledged);
    }
}

void HatcheryWindow::ShowMenu(const QPoint& at) {
    // A scroll area reports the position in viewport coordinates, which is why mapToGlobal below
    // starts from the viewport too.
    const QModelIndex index = view_->indexAt(at);
    if (!index.isValid()) return;
    const int row = index.row();
    QMenu menu(this);
    menu.addAction(publish_texts::kOpenHour, this, [this, row] { OpenHour(row); });
    // Without a history OpenHistory shows the hour in memory whatever the span, so day and week
    // are not offered.
    if (history_) {
        menu.addAction(publish_texts::kOpenDay, this,
                       [this, row] { OpenHistory(row, std::chrono::hours(24)); });
        menu.addAction(publish_texts::kOpenWeek, this,
                       [this, row] { OpenHistory(row, std::chrono::hours(24 * 7)); });
    }
    menu.addSeparator();
    QAction* remove =
        menu.addAction(publish_texts::kRemoveRow, this, [this, row] { RemoveRow(row); });
    // A live incubator would come straight back; only a dead row is worth removing.
    remove->setEnabled(table_->Model().Rows()[static_cast<std::size_t>(row)].state !=
                       publish::IncubatorState::kOnline);
    menu.exec(view_->viewport()->mapToGlobal(at));
}

void HatcheryWindow::RemoveRow(int row) {
    const auto& rows = table_->Model().Rows();
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    // The name has to be read before the table drops the row. A broker hands retained messages to
    // each new subscription, so left in place they could bring the row back at the next start.
    subscriber_->ClearRetained(rows[static_cast<std::size_t>(row)].name);
    table_->RemoveRow(row);
    // The row's alarms went with it, so banner and sound follow now instead of at the next update.
    RefreshAlarms();
}

// Gives null for a row outside the table. The dialog belongs to this window and is shown without
// blocking, so updates go on behind it.
QWidget* HatcheryWindow::OpenHistory(int row, std::chrono::seconds span) {
    const auto& rows = table_->Model().Rows();
    if (row < 0 || row >= static_cast<int>(rows.size())) return nullptr;
    const publish::IncubatorRow& incubator = rows[static_cast<std::size_t>(row)];
    QDialog* dialog = nullptr;
    if (history_) {
        // Never waiting for the writer: what it has not committed yet (a quarter of a second)
        // comes with the view's next look.
        dialog = new HatcheryHistoryView(history_->path(), incubator.name, span, this);
    } else {
        dialog = MakeHourView(incubator, this);
    }
    dialog->show();
    return dialog;
}

}  // namespace ovistat::ui
