/*
 * Turns session and window callbacks into records of the history store. Construction opens the
 * store, begins a session and notes the program start before it subscribes to facts, so that the
 * first fact already has a session to belong to. From then on live messages become rows, while the
 * other recorded facts go through Note, which adds the time and, for schedules, the codes as text.
 * The store's reports return by a queued call to the UI thread, and the destructor takes
 * everything down in a fixed order.
 */
#include "ui/history_view/history_recorder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTime>
#include <array>

#include "ui/history_view/history_texts.h"
#include "ui/history_view/history_view.h"
#include "ui/kit/cp1251_text.h"
#include "watch/watch_texts.h"

namespace ovistat::ui {
namespace {

std::string Utf8(const QString& text) {
    return text.toStdString();
}

// The length is passed along because a string_view need not end in a zero byte.
QString Text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// One line per group: its number and its eight codes, as the controller sent them.
std::string CodesOf(const session::ScheduleReadBack& read) {
    std::string codes;
    for (int group = read.first_group; group <= read.last_group; ++group) {
        codes += std::to_string(group) + ':';
        for (int field = 1; field <= schedule::kFieldCount; ++field) {
            // At is asked only for pairs that InRange accepts. A skipped field leaves no
            // placeholder in the line.
            if (schedule::ScheduleCodes::InRange(field, group)) {
                codes += ' ' + read.codes.At(field, group);
            }
        }
        codes += '\n';
    }
    // The codes are joined as CP1251 bytes and converted once at the end. The group numbers,
    // colons, spaces and line breaks added here are ASCII, which is the same in both encodings.
    return Utf8(FromCp1251(codes));
}

}  // namespace

QString HistoryRecorder::IncubatorName() const {
    return window_.incubator_name();
}

QString DefaultHistoryPath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // SQLite creates a missing database file but not a missing folder. The folder depends on the
    // application's name and organisation in Qt, so these must be set before the call.
    QDir().mkpath(folder);
    return QDir(folder).filePath(QStringLiteral("history.sqlite"));
}

// The status callback has to be in the options before they are moved into the store. It captures
// this, so the store must not outlive the recorder.
HistoryRecorder::HistoryRecorder(RecorderHookup window, QString path, QString program,
                                 RecorderOptions options)
    : QObject(nullptr),
      window_(std::move(window)),
      path_(std::move(path)),
      program_(std::move(program)),
      now_(options.now ? std::move(options.now)
                       : [] { return QDateTime::currentMSecsSinceEpoch(); }),
      locale_(options.locale) {
    // The writer thread reports; the status bar hears of it on the UI thread.
    options.store.on_status = [this](const history::Status& status) {
        // The status is copied into the queued call, since it is shown only after the writer
        // thread has moved on.
        QMetaObject::invokeMethod(
            this, [this, status] { ShowStatus(status); }, Qt::QueuedConnection);
    };
    store_ = std::make_unique<history::HistoryStore>(QFile::encodeName(path_).toStdString(),
                                                     std::move(options.store));
    BeginSession(QString::fromStdString(window_.port));
    Note(history::EventKind::kProgramStart, FromUtf8(texts::kEventProgramStart));
    // The returned attachment is kept as a member so that the destructor can end the subscription.
    facts_ = window_.attach_session(*this);

    // Without a status bar there is no button, and the history is then reached through the chart's
    // menu entry.
    if (QStatusBar* status = window_.status_area) {
        auto* button = new QPushButton(FromUtf8(texts::kHistoryButton), status);
        button->setObjectName(QStringLiteral("HistoryButton"));
        button->setFlat(true);
        connect(button, &QPushButton::clicked, this, &HistoryRecorder::ShowView);
        status->addPermanentWidget(button);
    }
    window_.add_chart_entry(FromUtf8(texts::kHistoryMenu), [this] { ShowView(); });
}

// Facts are detached first, so none arrives while the rest is taken down. The view goes next
// because it was built on this recorder. The program's end is noted before the session is closed,
// so that it still belongs to it.
HistoryRecorder::~HistoryRecorder() {
    facts_.Detach();
    delete view_;
    Note(history::EventKind::kProgramEnd, FromUtf8(texts::kEventProgramEnd));
    store_->EndSession(now_());
    // The writer goes first: it may still report while it writes what is queued.
    store_.reset();
}

// Remembers the port for LinkOpened to compare against, and uses one clock reading for both the
// stored start and SessionStart().
void HistoryRecorder::BeginSession(const QString& port) {
    port_ = port;
    session_start_ = now_();
    store_->BeginSession({Utf8(program_), Utf8(port_), session_start_});
}

// The time is taken here, when the fact is reported, so a delay in the writer does not shift it.
void HistoryRecorder::Note(history::EventKind kind, const QString& text, std::string codes) {
    store_->Record(history::Event{now_(), kind, Utf8(text), std::move(codes)});
}

void HistoryRecorder::ShowStatus(const history::Status& status) {
    const QString text = FromUtf8(status.text);
    // An empty text, meaning all is well, does not overwrite the status bar, but the signal below
    // still carries it so that listeners learn of the recovery.
    if (!text.isEmpty() && window_.status_area != nullptr) {
        window_.status_area->showMessage(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) +
                                         QStringLiteral("  ") + text);
    }
    emit StatusChanged(text);
}

HistoryView& HistoryRecorder::View() {
    // view_ is a QPointer and turns null if the view is destroyed elsewhere; the next call then
    // makes a new one.
    if (!view_) view_ = new HistoryView(*this);
    return *view_;
}

// Decided by the protocol's profile, not by the messages received, so the answer is known before
// the first one arrives.
bool HistoryRecorder::RunningTime() const {
    return window_.protocol.live_last_stored >= history::kReadingCount;
}

void HistoryRecorder::ShowView() {
    HistoryView& view = View();
    view.show();
    view.raise();
    view.activateWindow();
}

void HistoryRecorder::LiveMessageCompleted(const link::LiveMessage& message) {
    history::LiveRow row;
    row.time_ms = now_();
    // A row has one of two sizes: a message with exactly kReadingCount readings is stored in full,
    // and any other count is stored as the compact set.
    row.readings = message.readings == history::kReadingCount ? history::kReadingCount
                                                              : history::kCompactReadingCount;
    // A reading that failed conversion is stored as NULL, not as the value before it.
    row.stale = message.stale;
    // Readings are numbered from 1, so element 0 of both arrays is left alone.
    for (int r = 1; r <= row.readings; ++r) {
        row.raw[static_cast<std::size_t>(r)] = message.raw[static_cast<std::size_t>(r)];
    }
    store_->Record(row);
}

void HistoryRecorder::ScheduleReadComplete(const session::ScheduleReadBack& read) {
    Note(history::EventKind::kScheduleRead, FromUtf8(texts::kEventScheduleRead), CodesOf(read));
}

// Lists only what was sent: empty codes are left out, and a row without codes gives no line. Row 3
// holding "a", "" and "b" becomes "3: a b".
void HistoryRecorder::WriteSent(const schedule::SentCodes& sent) {
    std::string written;
    for (std::size_t row = 0; row < sent.size(); ++row) {
        std::string line;
        for (const std::string& code : sent[row]) {
            if (!code.empty()) line += ' ' + code;
        }
        if (!line.empty()) written += std::to_string(row) + ':' + line + '\n';
    }
    Note(history::EventKind::kScheduleWritten, FromUtf8(texts::kEventScheduleWritten),
         Utf8(FromCp1251(written)));
}

// A match, a difference and a missing check share one event kind and are told apart by their text.
// The first two also store the codes read back, to be compared with those of the write event.
void HistoryRecorder::WriteVerified(const session::WriteOutcome& outcome) {
    Note(history::EventKind::kScheduleVerified, FromUtf8(texts::kEventScheduleVerified),
         CodesOf(outcome.read));
}

void HistoryRecorder::WriteMismatched(const session::WriteOutcome& outcome) {
    Note(history::EventKind::kScheduleVerified, FromUtf8(texts::kEventScheduleDiffers),
         CodesOf(outcome.read));
}

void HistoryRecorder::WriteUnverified() {
    Note(history::EventKind::kScheduleVerified, FromUtf8(texts::kEventScheduleUnverified));
}

// Only start, 'G', and stop, 'D', are recorded; other commands leave no event.
void HistoryRecorder::CommandSent(char command) {
    if (command == 'G') Note(history::EventKind::kStart, FromUtf8(texts::kEventStart));
    if (command == 'D') Note(history::EventKind::kStop, FromUtf8(texts::kEventStop));
}

void HistoryRecorder::LinkOpened(std::string_view port) {
    const QString detail = Text(port);
    // Another port is another incubator: a session of its own.
    if (detail != port_) BeginSession(detail);
    Note(history::EventKind::kConnect, FromUtf8(texts::kEventConnected).arg(detail));
}

void HistoryRecorder::LinkClosed(std::string_view port) {
    Note(history::EventKind::kDisconnect, FromUtf8(texts::kEventDisconnected).arg(Text(port)));
}

void HistoryRecorder::DeviceLost(std::string_view message) {
    Note(history::EventKind::kDeviceLost, FromUtf8(texts::kEventDeviceLost).arg(Text(message)));
}

void HistoryRecorder::ChartCleared() {
    Note(history::EventKind::kChartCleared, FromUtf8(texts::kEventChartCleared));
}

void HistoryRecorder::ScheduleSaved(std::string_view path) {
    Note(history::EventKind::kFileSaved, FromUtf8(texts::kEventFileSaved).arg(Text(path)));
}

void HistoryRecorder::ScheduleLoaded(std::string_view path) {
    Note(history::EventKind::kFileLoaded, FromUtf8(texts::kEventFileLoaded).arg(Text(path)));
}

void HistoryRecorder::ErrorShown(std::string_view message) {
    Note(history::EventKind::kReceiveError, FromUtf8(texts::kEventReceiveError).arg(Text(message)));
}

// The change's numeric value picks the kind, so the array must keep the order raised,
// acknowledged, cleared. A further change would need its own entry, or the index would run past
// the end.
void HistoryRecorder::AlarmChanged(const watch::AlarmTransition& transition) {
    static constexpr std::array<history::EventKind, 3> kKinds = {
        history::EventKind::kAlarmRaised, history::EventKind::kAlarmAcknowledged,
        history::EventKind::kAlarmCleared};
    Note(kKinds[static_cast<std::size_t>(transition.change)],
         FromUtf8(watch::TransitionText(transition, window_.separator)));
}

}  // namespace ovistat::ui
