#include "ui/hatchery/hatchery_history_view.h"

#include <qcustomplot.h>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "ui/hatchery/hatchery_history.h"
#include "ui/kit/climate_axes.h"
#include "ui/publishing/publish_texts.h"

namespace ovistat::ui {

namespace {

// Series 1 to 7 of the live chart draw these readings.
constexpr std::array<int, 7> kSeriesReading = {1, 2, 6, 3, 4, 5, 7};
// A silence longer than this many pixel columns (and than two minutes) is drawn as a gap: the
// hatchery was not running, or heard nothing of the incubator.
constexpr std::int64_t kGapColumns = 3;
constexpr std::int64_t kMinGapMs = 120'000;

double Seconds(std::int64_t ms) {
    return static_cast<double>(ms) / 1000.0;
}

std::int64_t NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

}  // namespace

HatcheryHistoryView::HatcheryHistoryView(std::string path, std::string name,
                                         std::chrono::seconds span, QWidget* parent)
    : QDialog(parent), path_(std::move(path)), name_(std::move(name)), span_(span) {
    setObjectName(QStringLiteral("HatcheryHistory"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    const std::pair<QString, std::chrono::seconds> spans[] = {
        {publish_texts::kOpenHour, std::chrono::hours(1)},
        {publish_texts::kOpenDay, std::chrono::hours(24)},
        {publish_texts::kOpenWeek, std::chrono::hours(24 * 7)},
    };
    for (const auto& [caption, length] : spans) {
        auto* button = new QPushButton(caption, this);
        connect(button, &QPushButton::clicked, this, [this, length = length] { ShowSpan(length); });
        buttons->addWidget(button);
    }
    buttons->addStretch();
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("HistoryMessage"));
    message_->setTextFormat(Qt::PlainText);  // it may carry SQLite's words on a file
    buttons->addWidget(message_);

    plot_ = new QCustomPlot(this);
    plot_->setObjectName(QStringLiteral("HatcheryHistoryPlot"));
    layout->addWidget(plot_, 1);
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeSpec(Qt::LocalTime);
    plot_->xAxis->setTicker(ticker);
    plot_->setLocale(QLocale::system());  // the decimal sign the table shows
    plot_->yAxis->setLabel(QStringLiteral("°C"));
    plot_->yAxis2->setVisible(true);
    plot_->yAxis2->setLabel(QStringLiteral("%"));
    for (int s = 1; s <= kClimateSeriesCount; ++s) {
        QCPGraph* graph =
            plot_->addGraph(plot_->xAxis, s == kHumiditySeries ? plot_->yAxis2 : plot_->yAxis);
        StyleSeriesGraph(*graph, s);
        graph->setAntialiased(false);
        graphs_[static_cast<std::size_t>(s - 1)] = graph;
    }
    plot_->setPlottingHint(QCP::phFastPolylines, true);
    plot_->plotLayout()->insertRow(0);
    title_ = new QCPTextElement(plot_, QString());
    title_->setFont(font());
    plot_->plotLayout()->addElement(0, 0, title_);
    plot_->legend->setVisible(true);
    plot_->legend->setFont(font());
    plot_->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    resize(900, 480);

    follow_.setInterval(5000);
    connect(&follow_, &QTimer::timeout, this, &HatcheryHistoryView::Refresh);
    follow_.start();
    ShowSpan(span);
}

HatcheryHistoryView::~HatcheryHistoryView() = default;

QString HatcheryHistoryView::Message() const {
    return message_->text();
}

void HatcheryHistoryView::ShowSpan(std::chrono::seconds span) {
    span_ = span;
    // A window title is plain text on every platform; the name is one of ours (the rule).
    setWindowTitle(publish_texts::HistoryTitle(QString::fromStdString(name_), span_.count()));
    title_->setText(windowTitle());
    auto ticker = qSharedPointerCast<QCPAxisTickerDateTime>(plot_->xAxis->ticker());
    ticker->setDateTimeFormat(span_ <= std::chrono::hours(24) ? QStringLiteral("HH:mm")
                                                              : QStringLiteral("dd.MM\nHH:mm"));
    // Looks again as often as a new row moves the curve visibly: every few seconds for an hour,
    // every few minutes for a week.
    follow_.setInterval(
        static_cast<int>(std::clamp<std::int64_t>(span_.count() * 1000 / 720, 5'000, 600'000)));
    Refresh();
}

void HatcheryHistoryView::Refresh() {
    const std::int64_t to = NowMs() + 1;
    const std::int64_t from =
        to - std::chrono::duration_cast<std::chrono::milliseconds>(span_).count();
    Fill(from, to);
}

void HatcheryHistoryView::Fill(std::int64_t from, std::int64_t to) {
    view_ = {};
    QString problem;
    try {
        // A file set aside and begun afresh is read anew.
        if (reader_ && reader_->Replaced()) reader_.reset();
        if (!reader_) reader_ = std::make_unique<history::HistoryReader>(path_);
        history::ViewQuery query;
        query.from = from;
        query.to = to;
        // Half a pixel column per point at most: a week then reads the hourly summaries (a few
        // hundred rows an incubator) instead of the minutes, which with a hundred incubators in
        // the file takes the UI thread most of a second.
        query.width = std::max(plot_->axisRect()->width() / 2, 100);
        query.sessions = HatcheryHistory::SessionsOf(*reader_, name_);
        // No session: nothing of it is in the file (an empty list would mean every session).
        if (!query.sessions.empty()) view_ = reader_->Query(query);
    } catch (const history::DbError& error) {
        reader_.reset();
        problem = publish_texts::HistoryUnreadable(QString::fromUtf8(error.what()));
    }
    if (problem.isEmpty() && view_.columns.empty()) problem = publish_texts::kHistoryEmpty;
    message_->setText(problem);

    const std::int64_t column_ms = (to - from) / std::max(plot_->axisRect()->width(), 1);
    const std::int64_t gap = std::max(kGapColumns * column_ms, kMinGapMs);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int s = 1; s <= kClimateSeriesCount; ++s) {
        const int r = kSeriesReading[static_cast<std::size_t>(s - 1)];
        const auto i = static_cast<std::size_t>(r);
        QVector<QCPGraphData> data;
        data.reserve(static_cast<qsizetype>(view_.columns.size() * 5));
        std::int64_t previous = std::numeric_limits<std::int64_t>::min();
        const auto add = [&](std::int64_t at, std::int32_t raw) {
            if (const auto value = HatcheryHistory::ValueOf(r, raw))
                data.append({Seconds(at), *value});
        };
        for (const history::Span& column : view_.columns) {
            if (!column.HasRange(r)) continue;
            if (previous != std::numeric_limits<std::int64_t>::min() &&
                column.t_first - previous > gap)
                data.append({Seconds(previous + 1), nan});
            // First, the extremes, last: the line through them is the line through its rows.
            const std::int64_t middle = column.t_first + (column.t_last - column.t_first) / 2;
            add(column.t_first, column.HasFirst(r) ? column.first[i] : column.min[i]);
            add(middle, column.min[i]);
            add(middle, column.max[i]);
            add(column.t_last, column.HasLast(r) ? column.last[i] : column.max[i]);
            previous = column.t_last;
        }
        graphs_[static_cast<std::size_t>(s - 1)]->data()->set(data, false);
    }
    plot_->xAxis->setRange(Seconds(from), Seconds(to));
    bool any = false;
    QCPRange temperatures(20, 40);
    for (int s = 1; s < kHumiditySeries; ++s) {
        bool found = false;
        const QCPRange range = Graph(s).data()->valueRange(found);
        if (!found) continue;
        if (any) {
            temperatures.expand(range);
        } else {
            temperatures = range;
            any = true;
        }
    }
    const double margin = std::max(0.2, temperatures.size() * 0.05);
    plot_->yAxis->setRange(temperatures.lower - margin, temperatures.upper + margin);
    plot_->yAxis2->setRange(0, 100);
    plot_->replot();
}

}  // namespace ovistat::ui
