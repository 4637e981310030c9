#include "ui/history_view/history_view.h"

#include <qcustomplot.h>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>

#include "history/csv_export.h"
#include "ui/history_view/history_recorder.h"
#include "ui/history_view/history_texts.h"
#include "ui/kit/climate_axes.h"
#include "ui/kit/cp1251_text.h"
#include "ui/kit/ui_texts.h"

namespace ovistat::ui {
namespace {

constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kDayMs = 24 * kHourMs;
// A hover this close to an event's mark shows its text: a mark is a line a pixel wide, and a hand
// on a mouse does not stop on a pixel.
constexpr double kEventReachPx = 8;
// Past the newest row by this much (or a few pixel columns, whichever is more) the readout says
// there is no data rather than repeat the last values.
constexpr std::int64_t kReadoutReachMs = 15'000;
// A pause in the data this much longer than a pixel column breaks the line.
constexpr std::int64_t kGapColumns = 3;
constexpr std::int64_t kMinGapMs = 60'000;

double Seconds(std::int64_t ms) {
    return static_cast<double>(ms) / 1000.0;
}
std::int64_t Millis(double seconds) {
    return static_cast<std::int64_t>(std::llround(seconds * 1000));
}

QString TimeText(const QLocale& locale, std::int64_t ms, const QString& format) {
    return locale.toString(QDateTime::fromMSecsSinceEpoch(ms), format);
}

// The operator's date and time, to the second.
QString DateTimeFormat(const QLocale& locale) {
    QString time = locale.timeFormat(QLocale::ShortFormat);
    if (!time.contains(QStringLiteral("ss")))
        time.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    return locale.dateFormat(QLocale::ShortFormat) + u' ' + time;
}

}  // namespace

HistoryView::HistoryView(HistoryRecorder& recorder, QWidget* parent)
    : QWidget(parent, Qt::Window), recorder_(recorder) {
    setObjectName(QStringLiteral("HistoryView"));
    // Closing the main window ends the program also while the history is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(Title());
    // Room for the plot and the events beside it, but never more than the screen has: a window
    // wider than the screen hides its export buttons and the events' text.
    resize(QSize(1180, 640).boundedTo(screen()->availableGeometry().size()));
    // Lower than this, the legend covers most of the plot.
    setMinimumHeight(440);

    auto* buttons = new QHBoxLayout;
    const std::pair<std::string_view, QuickRange> ranges[] = {
        {texts::kRangeHour, QuickRange::kHour},
        {texts::kRangeDay, QuickRange::kDay},
        {texts::kRangeWeek, QuickRange::kWeek},
        {texts::kRangeSession, QuickRange::kSession},
        {texts::kRangeAll, QuickRange::kAll}};
    for (const auto& [caption, range] : ranges) {
        auto* button = new QPushButton(FromUtf8(caption), this);
        connect(button, &QPushButton::clicked, this, [this, range = range] { ShowRange(range); });
        buttons->addWidget(button);
    }
    buttons->addStretch();
    auto* csv = new QPushButton(FromUtf8(texts::kHistoryExportCsv), this);
    connect(csv, &QPushButton::clicked, this, &HistoryView::ChooseCsv);
    buttons->addWidget(csv);
    auto* png = new QPushButton(FromUtf8(texts::kHistoryExportPng), this);
    connect(png, &QPushButton::clicked, this, &HistoryView::ChoosePng);
    buttons->addWidget(png);

    plot_ = new QCustomPlot(this);
    plot_->setObjectName(QStringLiteral("HistoryPlot"));
    plot_->setAccessibleName(FromUtf8(texts::kHistoryCaption));
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeSpec(Qt::LocalTime);
    plot_->xAxis->setTicker(ticker);
    plot_->yAxis->setLabel(FromUtf8(texts::kTemperatureAxis));
    plot_->yAxis2->setVisible(true);
    plot_->yAxis2->setLabel(FromUtf8(texts::kHumidityAxis));
    plot_->setLocale(recorder_.Locale());
    for (int s = 1; s <= kSeriesCount; ++s) {
        QCPGraph* graph =
            plot_->addGraph(plot_->xAxis, s == kHumiditySeries ? plot_->yAxis2 : plot_->yAxis);
        StyleSeriesGraph(*graph, s);
        // As on the live chart: lines a pixel wide need no smoothing, and without it a frame of
        // a thousand columns draws in a few milliseconds instead of tens.
        graph->setAntialiased(false);
        graphs_[static_cast<std::size_t>(s - 1)] = graph;
    }
    plot_->setPlottingHint(QCP::phFastPolylines, true);
    // The title row names the incubator and the range, so a saved picture says what it shows.
    plot_->plotLayout()->insertRow(0);
    title_ = new QCPTextElement(plot_, Title());
    title_->setFont(font());
    plot_->plotLayout()->addElement(0, 0, title_);
    plot_->legend->setVisible(true);
    plot_->legend->setFont(font());
    // Four names a row: seven in a column would hide the top left of the plot.
    plot_->legend->setWrap(4);
    plot_->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst, true);
    plot_->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot_->axisRect()->setRangeDrag(Qt::Horizontal);
    plot_->axisRect()->setRangeZoom(Qt::Horizontal);
    plot_->axisRect()->setRangeDragAxes(plot_->xAxis, nullptr);
    plot_->axisRect()->setRangeZoomAxes(plot_->xAxis, nullptr);
    plot_->setMouseTracking(true);
    plot_->installEventFilter(this);
    connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &HistoryView::OnRangeChanged);

    readout_ = new QLabel(this);
    readout_->setObjectName(QStringLiteral("HistoryReadout"));
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("HistoryMessage"));
    message_->setTextFormat(Qt::PlainText);  // it names a file
    file_ = new QLabel(FromUtf8(texts::kHistoryFile).arg(recorder_.Path()), this);
    file_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The events beside the plot, each with its time and whole text.
    event_list_ = new QListWidget(this);
    event_list_->setObjectName(QStringLiteral("HistoryEvents"));
    event_list_->setAccessibleName(FromUtf8(texts::kEventsList));
    event_list_->setWordWrap(true);
    auto* beside = new QSplitter(Qt::Horizontal, this);
    beside->addWidget(plot_);
    beside->addWidget(event_list_);
    beside->setStretchFactor(0, 4);
    beside->setStretchFactor(1, 1);
    beside->setSizes({860, 240});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(beside, 1);
    layout->addWidget(readout_);
    layout->addWidget(message_);
    layout->addWidget(file_);

    refresh_.setSingleShot(true);
    refresh_.setInterval(30);
    connect(&refresh_, &QTimer::timeout, this, &HistoryView::Refresh);
    follow_timer_.setInterval(1000);
    connect(&follow_timer_, &QTimer::timeout, this, &HistoryView::FollowTick);
    follow_timer_.start();

    // The last hour; a history younger than that is shown whole, from its first minute on.
    QuickRange first = QuickRange::kHour;
    try {
        if (OpenReader()) {
            const auto extent = Extent();
            if (extent && Now() - extent->first < kHourMs) first = QuickRange::kAll;
        }
    } catch (const history::DbError&) {
        reader_.reset();
    }
    ShowRange(first);
}

HistoryView::~HistoryView() = default;

std::int64_t HistoryView::Now() const {
    return recorder_.Now();
}

std::int64_t HistoryView::From() const {
    return Millis(plot_->xAxis->range().lower);
}
std::int64_t HistoryView::To() const {
    return Millis(plot_->xAxis->range().upper);
}

void HistoryView::SetRange(std::int64_t from, std::int64_t to) {
    if (to <= from) to = from + 1000;
    filling_ = true;
    plot_->xAxis->setRange(Seconds(from), Seconds(to));
    filling_ = false;
    UpdateTicker();
    Refresh();
}

void HistoryView::ShowRange(QuickRange range) {
    const std::int64_t now = Now();
    std::int64_t from = now - kHourMs;
    switch (range) {
        case QuickRange::kHour:
            break;
        case QuickRange::kDay:
            from = now - kDayMs;
            break;
        case QuickRange::kWeek:
            from = now - 7 * kDayMs;
            break;
        case QuickRange::kSession:
            from = recorder_.SessionStart();
            break;
        case QuickRange::kAll:
            // From the first row to the newest: the data's own span, not an hour around it.
            if (OpenReader()) {
                try {
                    if (const auto extent = Extent()) {
                        from = extent->first;
                        // A history that ended long ago ends where its data does.
                        if (extent->second < now - kHourMs) {
                            follow_ = false;
                            follow_grows_ = false;
                            SetRange(from, std::max(extent->second, from + 1000));
                            return;
                        }
                    }
                } catch (const history::DbError& error) {
                    Say(FromUtf8(texts::kCannotRead).arg(QString::fromUtf8(error.what())));
                }
            }
            break;
    }
    follow_ = true;
    follow_grows_ = range == QuickRange::kAll || range == QuickRange::kSession;
    SetRange(from, std::max(now, from + 1000));
}

void HistoryView::OnRangeChanged() {
    if (filling_) return;
    // Dragged or zoomed: it follows while the right edge stays at the latest time.
    follow_ = To() >= std::max(latest_, Now() - 2000);
    follow_grows_ = false;
    UpdateTicker();
    refresh_.start();
}

void HistoryView::UpdateTicker() {
    auto ticker = plot_->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>();
    if (!ticker) return;
    const std::int64_t span = To() - From();
    const QLocale& locale = recorder_.Locale();
    QString time = locale.timeFormat(QLocale::ShortFormat);
    if (span < 10 * 60'000 && !time.contains(QStringLiteral("ss"))) {
        time.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    }
    ticker->setDateTimeFormat(
        span < kDayMs ? time : locale.dateFormat(QLocale::ShortFormat) + u'\n' + time);
}

bool HistoryView::OpenReader() {
    if (reader_) return true;
    try {
        reader_ = std::make_unique<history::HistoryReader>(
            QFile::encodeName(recorder_.Path()).toStdString());
        message_->clear();
        return true;
    } catch (const history::DbError&) {
        // No file yet (the writer makes it), or one being set aside: the next look tries again.
        message_->setText(FromUtf8(texts::kNoHistory));
        return false;
    }
}

std::vector<std::int64_t> HistoryView::Sessions() {
    // This incubator's sessions: the program and its port.
    std::vector<std::int64_t> ids;
    for (const history::Session& session : reader_->Sessions()) {
        if (QString::fromStdString(session.info.program) == recorder_.Program() &&
            QString::fromStdString(session.info.port) == recorder_.Port()) {
            ids.push_back(session.id);
        }
    }
    // No session matches nothing: an id no session has.
    if (ids.empty()) ids.push_back(-1);
    return ids;
}

std::optional<std::pair<std::int64_t, std::int64_t>> HistoryView::Extent() {
    // One column over all time: its first and last row, from the summaries.
    const history::View all = reader_->Query({0, Now() + kHourMs, 1, Sessions()});
    if (all.columns.empty()) return std::nullopt;
    return std::pair{all.columns.front().t_first, all.columns.back().t_last};
}

void HistoryView::Refresh() {
    refresh_.stop();
    view_ = {};
    events_.clear();
    // The writer set the file aside (damaged, or no history file): the fresh one is read.
    if (reader_ && reader_->Replaced()) reader_.reset();
    if (OpenReader()) {
        try {
            const int width = std::max(plot_->axisRect()->width(), 100);
            const std::vector<std::int64_t> sessions = Sessions();
            // The right edge belongs to the range: following, it is the newest row's time.
            view_ = reader_->Query({From(), To() + 1, width, sessions});
            for (history::StoredEvent& event : reader_->Events(From(), To() + 1)) {
                if (std::find(sessions.begin(), sessions.end(), event.session) != sessions.end()) {
                    events_.push_back(std::move(event));
                }
            }
            if (!view_.columns.empty()) latest_ = std::max(latest_, view_.columns.back().t_last);
        } catch (const history::DbError& error) {
            // A file set aside and begun afresh, or damaged: look again from the start.
            reader_.reset();
            Say(FromUtf8(texts::kCannotRead).arg(QString::fromUtf8(error.what())));
        }
    }
    Fill();
}

void HistoryView::Fill() {
    const std::int64_t span = std::max<std::int64_t>(To() - From(), 1);
    const std::int64_t column_ms = span / std::max(plot_->axisRect()->width(), 1);
    const std::int64_t gap = std::max(kGapColumns * column_ms, kMinGapMs);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int s = 1; s <= kSeriesCount; ++s) {
        const int r = kSeriesReading[static_cast<std::size_t>(s - 1)];
        const auto i = static_cast<std::size_t>(r);
        const double scale = r <= 6 ? 100.0 : 1.0;
        QVector<QCPGraphData> data;
        data.reserve(static_cast<qsizetype>(view_.columns.size() * 5));
        std::int64_t previous = std::numeric_limits<std::int64_t>::min();
        for (const history::Span& column : view_.columns) {
            if (!column.HasRange(r)) continue;
            if (previous != std::numeric_limits<std::int64_t>::min() &&
                column.t_first - previous > gap) {
                data.append({Seconds(previous + 1), nan});
            }
            // Four points a column: first, the extremes, last; a line through them is the line
            // through all its rows, to the pixel.
            const double middle = Seconds((column.t_first + column.t_last) / 2);
            const double first = (column.HasFirst(r) ? column.first[i] : column.min[i]) / scale;
            const double last = (column.HasLast(r) ? column.last[i] : column.max[i]) / scale;
            data.append({Seconds(column.t_first), first});
            data.append({middle, column.min[i] / scale});
            data.append({middle, column.max[i] / scale});
            data.append({Seconds(column.t_last), last});
            previous = column.t_last;
        }
        graphs_[static_cast<std::size_t>(s - 1)]->data()->set(data, false);
    }
    plot_->clearItems();
    for (const history::StoredEvent& event : events_) {
        auto* mark = new QCPItemStraightLine(plot_);
        mark->point1->setCoords(Seconds(event.event.time_ms), 0);
        mark->point2->setCoords(Seconds(event.event.time_ms), 1);
        mark->setPen(QPen(QColor(150, 110, 40), 1, Qt::DashLine));
        mark->setSelectable(false);
    }
    bool found = false;
    const QCPRange temperatures = plot_->graph(0)->data()->valueRange(found);
    QCPRange all_temperatures = found ? temperatures : QCPRange(20, 40);
    for (int s = 2; s < kHumiditySeries; ++s) {
        bool any = false;
        const QCPRange range = Graph(s).data()->valueRange(any);
        if (any) all_temperatures.expand(range);
    }
    const double margin = std::max(all_temperatures.size() * 0.05, 0.05);
    plot_->yAxis->setRange(all_temperatures.lower - margin, all_temperatures.upper + margin);
    bool humid = false;
    const QCPRange humidity = Graph(kHumiditySeries).data()->valueRange(humid);
    if (humid) {
        const double room = std::max(humidity.size() * 0.05, 1.0);
        plot_->yAxis2->setRange(humidity.lower - room, humidity.upper + room);
    } else {
        plot_->yAxis2->setRange(0, 100);
    }
    if (view_.columns.empty() && reader_) message_->setText(FromUtf8(texts::kNoHistory));
    if (!view_.columns.empty()) message_->clear();
    if (reader_ && reader_->damaged()) {
        message_->setText(FromUtf8(texts::kDamagedFile).arg(recorder_.Path()));
    }
    setWindowTitle(Title());
    title_->setText(Title() + u'\n' + RangeText());
    event_list_->clear();
    for (const history::StoredEvent& event : events_) {
        const QString line =
            TimeText(recorder_.Locale(), event.event.time_ms, DateTimeFormat(recorder_.Locale())) +
            QStringLiteral("  ") + QString::fromStdString(event.event.text);
        auto* item = new QListWidgetItem(line, event_list_);
        item->setToolTip(line.toHtmlEscaped());
    }
    plot_->replot();
}

void HistoryView::FollowTick() {
    // Under a still mouse the view holds: the operator is reading what is there.
    if (!follow_ || !isVisible() || mouse_over_plot_) return;
    const std::int64_t width = To() - From();
    const std::int64_t now = Now();
    SetRange(follow_grows_ ? From() : now - width, now);
    follow_ = true;
}

QString HistoryView::Title() const {
    QString title = FromUtf8(texts::kHistoryCaption) + QStringLiteral(" — ") + recorder_.Program() +
                    QStringLiteral(", ") +
                    (recorder_.Port().isEmpty() ? FromUtf8(texts::kNoPortYet) : recorder_.Port());
    const QString name = recorder_.IncubatorName();
    if (!name.isEmpty()) title += QStringLiteral(", «") + name + QStringLiteral("»");
    return title;
}

QString HistoryView::RangeText() const {
    const QLocale& locale = recorder_.Locale();
    const QString format = DateTimeFormat(locale);
    return TimeText(locale, From(), format) + QStringLiteral(" – ") +
           TimeText(locale, To(), format);
}

QString HistoryView::ReadoutText() const {
    return readout_->text();
}

void HistoryView::HoverAt(const QPoint& at) {
    const double x = plot_->xAxis->pixelToCoord(at.x());
    const std::int64_t t = Millis(x);
    const QString decimal = recorder_.Locale().decimalPoint();
    // The column nearest the cursor tells the values.
    const history::Span* nearest = nullptr;
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (const history::Span& column : view_.columns) {
        const std::int64_t distance = t < column.t_first  ? column.t_first - t
                                      : t > column.t_last ? t - column.t_last
                                                          : 0;
        if (distance < best) {
            best = distance;
            nearest = &column;
        }
    }
    QString text = TimeText(recorder_.Locale(), t, DateTimeFormat(recorder_.Locale()));
    const std::int64_t reach = std::max<std::int64_t>(
        kReadoutReachMs, 3 * (To() - From()) / std::max(plot_->axisRect()->width(), 1));
    if (nearest != nullptr && best > reach) {
        const bool after = t > nearest->t_last;
        const QString edge =
            TimeText(recorder_.Locale(), after ? nearest->t_last : nearest->t_first,
                     DateTimeFormat(recorder_.Locale()));
        text += QStringLiteral("   ") +
                FromUtf8(after ? texts::kNoDataAfter : texts::kNoDataBefore).arg(edge);
        nearest = nullptr;
    }
    if (nearest != nullptr) {
        for (int s = 1; s <= kSeriesCount; ++s) {
            const int r = kSeriesReading[static_cast<std::size_t>(s - 1)];
            if (!nearest->HasRange(r)) continue;
            const auto i = static_cast<std::size_t>(r);
            const std::int32_t value = nearest->HasLast(r) ? nearest->last[i] : nearest->max[i];
            text += QStringLiteral("   ") + SeriesTitle(s) + QStringLiteral(" = ") +
                    QString::fromStdString(history::ReadingText(r, value, decimal.toStdString()));
        }
    }
    readout_->setText(text);
    hover_text_.clear();
    for (const history::StoredEvent& event : events_) {
        const double px = plot_->xAxis->coordToPixel(Seconds(event.event.time_ms));
        if (std::abs(px - at.x()) <= kEventReachPx) {
            if (!hover_text_.isEmpty()) hover_text_ += u'\n';
            hover_text_ += TimeText(recorder_.Locale(), event.event.time_ms,
                                    DateTimeFormat(recorder_.Locale())) +
                           QStringLiteral("  ") + QString::fromStdString(event.event.text);
            if (!event.event.codes.empty()) {
                hover_text_ += u'\n' + QString::fromStdString(event.event.codes).trimmed();
            }
        }
    }
    if (hover_text_.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(plot_->mapToGlobal(at), hover_text_, plot_);
    }
}

bool HistoryView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == plot_ && event->type() == QEvent::MouseMove) {
        mouse_over_plot_ = true;
        HoverAt(static_cast<QMouseEvent*>(event)->pos());
    }
    if (watched == plot_ && event->type() == QEvent::Enter) mouse_over_plot_ = true;
    if (watched == plot_ && event->type() == QEvent::Leave) mouse_over_plot_ = false;
    return QWidget::eventFilter(watched, event);
}

bool HistoryView::ExportCsv(const QString& path) {
    if (!OpenReader()) return false;
    history::CsvExport how;
    how.format.decimal = recorder_.Locale().decimalPoint().toStdString();
    // A spreadsheet whose decimal sign is the comma splits fields at semicolons.
    how.format.separator.assign(1, how.format.decimal == "," ? ';' : ',');
    // ISO 8601 with the offset in force: a spreadsheet in any locale reads it, and the hour
    // a clock change repeats stays apart.
    how.time_text = [](std::int64_t t) {
        return history::IsoTime(t, QDateTime::fromMSecsSinceEpoch(t).offsetFromUtc());
    };
    how.running_time = recorder_.RunningTime();
    try {
        how.sessions = Sessions();
        std::map<std::int64_t, std::string> incubators;
        const QString name = recorder_.IncubatorName();
        for (const history::Session& session : reader_->Sessions()) {
            QString text = QString::fromStdString(session.info.program) + QStringLiteral(", ") +
                           QString::fromStdString(session.info.port);
            if (!name.isEmpty()) text += QStringLiteral(", ") + name;
            incubators[session.id] = text.toStdString();
        }
        how.incubator = [incubators](std::int64_t session) {
            const auto it = incubators.find(session);
            return it == incubators.end() ? std::string() : it->second;
        };
        std::ofstream out(QFile::encodeName(path).toStdString(),
                          std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("open");
        const std::int64_t rows = history::WriteCsv(*reader_, From(), To(), how, out);
        out.close();
        if (!out) throw std::runtime_error("write");
        Say(FromUtf8(texts::kExported).arg(QString::number(rows), path));
        return true;
    } catch (const std::exception&) {
        Say(FromUtf8(texts::kExportFailed).arg(path));
        return false;
    }
}

bool HistoryView::SavePng(const QString& path) {
    const bool saved = plot_->savePng(path, plot_->width(), plot_->height());
    if (!saved) Say(FromUtf8(texts::kExportFailed).arg(path));
    return saved;
}

void HistoryView::ChooseCsv() {
    const QString path = QFileDialog::getSaveFileName(this, FromUtf8(texts::kHistoryExportCsv),
                                                      QStringLiteral("history.csv"),
                                                      FromUtf8(texts::kExportCsvFilter));
    if (!path.isEmpty()) ExportCsv(path);
}

void HistoryView::ChoosePng() {
    const QString path = QFileDialog::getSaveFileName(this, FromUtf8(texts::kHistoryExportPng),
                                                      QStringLiteral("history.png"),
                                                      FromUtf8(texts::kExportPngFilter));
    if (!path.isEmpty()) SavePng(path);
}

void HistoryView::Say(const QString& text) {
    message_->setText(text);
}

}  // namespace ovistat::ui
