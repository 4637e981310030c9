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
#include "ui/write_proof/write_proof.h"
#include "watch/watch_texts.h"

namespace ovistat::ui {
namespace {

// How long the read-back of a write may take before the write counts as unverified; the window's
// own proof waits as long.
constexpr std::chrono::milliseconds kReadBackTimeout{5000};

std::string Utf8(const QString& text) {
    return text.toStdString();
}

}  // namespace

QString HistoryRecorder::IncubatorName() const {
    return window_.incubator_name();
}

QString DefaultHistoryPath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    return QDir(folder).filePath(QStringLiteral("history.sqlite"));
}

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
        QMetaObject::invokeMethod(
            this, [this, status] { ShowStatus(status); }, Qt::QueuedConnection);
    };
    store_ = std::make_unique<history::HistoryStore>(QFile::encodeName(path_).toStdString(),
                                                     std::move(options.store));
    proof_ =
        new WriteProof(window_.protocol, window_.grid, window_.day_rows, kReadBackTimeout, this);
    connect(proof_, &WriteProof::ReadDone, this, [this](int) {
        Note(history::EventKind::kScheduleRead, FromUtf8(texts::kEventScheduleRead),
             decoded_codes_);
    });
    connect(proof_, &WriteProof::Checked, this, [this](const schedule::WriteCheck& check) {
        Note(history::EventKind::kScheduleVerified,
             FromUtf8(check.differing_days.empty() ? texts::kEventScheduleVerified
                                                   : texts::kEventScheduleDiffers),
             decoded_codes_);
    });
    connect(proof_, &WriteProof::Unverified, this, [this] {
        Note(history::EventKind::kScheduleVerified, FromUtf8(texts::kEventScheduleUnverified));
    });

    BeginSession(QString::fromStdString(window_.port));
    Note(history::EventKind::kProgramStart, FromUtf8(texts::kEventProgramStart));
    window_.attach(this, this);
    window_.alarms.AddListener(this);

    if (QStatusBar* status = window_.status_area) {
        auto* button = new QPushButton(FromUtf8(texts::kHistoryButton), status);
        button->setObjectName(QStringLiteral("HistoryButton"));
        button->setFlat(true);
        connect(button, &QPushButton::clicked, this, &HistoryRecorder::ShowView);
        status->addPermanentWidget(button);
    }
    window_.add_chart_entry(FromUtf8(texts::kHistoryMenu), [this] { ShowView(); });
}

HistoryRecorder::~HistoryRecorder() {
    window_.detach(this, this);
    window_.alarms.RemoveListener(this);
    delete view_;
    Note(history::EventKind::kProgramEnd, FromUtf8(texts::kEventProgramEnd));
    store_->EndSession(now_());
    // The writer goes first: it may still report while it writes what is queued.
    store_.reset();
}

void HistoryRecorder::BeginSession(const QString& port) {
    port_ = port;
    session_start_ = now_();
    store_->BeginSession({Utf8(program_), Utf8(port_), session_start_});
}

void HistoryRecorder::Note(history::EventKind kind, const QString& text, std::string codes) {
    store_->Record(history::Event{now_(), kind, Utf8(text), std::move(codes)});
}

void HistoryRecorder::ShowStatus(const history::Status& status) {
    const QString text = FromUtf8(status.text);
    if (!text.isEmpty() && window_.status_area != nullptr) {
        window_.status_area->showMessage(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) +
                                         QStringLiteral("  ") + text);
    }
    emit StatusChanged(text);
}

HistoryView& HistoryRecorder::View() {
    if (!view_) view_ = new HistoryView(*this);
    return *view_;
}

bool HistoryRecorder::RunningTime() const {
    return window_.protocol.live_last_stored >= history::kReadingCount;
}

void HistoryRecorder::ShowView() {
    HistoryView& view = View();
    view.show();
    view.raise();
    view.activateWindow();
}

void HistoryRecorder::MessageStarted(char letter) {
    proof_->MessageStarted(letter);
}

void HistoryRecorder::LiveMessageCompleted(const link::LiveMessage& message) {
    history::LiveRow row;
    row.time_ms = now_();
    row.readings = message.readings == history::kReadingCount ? history::kReadingCount
                                                              : history::kCompactReadingCount;
    for (int r = 1; r <= row.readings; ++r) {
        row.raw[static_cast<std::size_t>(r)] = message.raw[static_cast<std::size_t>(r)];
    }
    store_->Record(row);
}

void HistoryRecorder::ScheduleDecoded(const schedule::ScheduleCodes& codes, int first_group,
                                      int last_group) {
    // One line per group: its number and its eight codes, as the controller sent them.
    decoded_codes_.clear();
    for (int group = first_group; group <= last_group; ++group) {
        decoded_codes_ += std::to_string(group) + ':';
        for (int field = 1; field <= schedule::kFieldCount; ++field) {
            if (schedule::ScheduleCodes::InRange(field, group)) {
                decoded_codes_ += ' ' + codes.At(field, group);
            }
        }
        decoded_codes_ += '\n';
    }
    decoded_codes_ = Utf8(FromCp1251(decoded_codes_));
    proof_->ScheduleDecoded(codes, first_group, last_group);
}

void HistoryRecorder::ScheduleSent(const std::array<std::array<std::string, 8>, 32>& sent) {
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
    proof_->ScheduleSent(sent);
}

void HistoryRecorder::CommandSent(char command) {
    if (command == 'G') Note(history::EventKind::kStart, FromUtf8(texts::kEventStart));
    if (command == 'D') Note(history::EventKind::kStop, FromUtf8(texts::kEventStop));
    proof_->CommandSent(command);
}

void HistoryRecorder::WindowEventHappened(WindowEvent event, const QString& detail) {
    switch (event) {
        case WindowEvent::kConnected:
            // Another port is another incubator: a session of its own.
            if (detail != port_) BeginSession(detail);
            Note(history::EventKind::kConnect, FromUtf8(texts::kEventConnected).arg(detail));
            break;
        case WindowEvent::kDisconnected:
            Note(history::EventKind::kDisconnect, FromUtf8(texts::kEventDisconnected).arg(detail));
            break;
        case WindowEvent::kDeviceLost:
            Note(history::EventKind::kDeviceLost, FromUtf8(texts::kEventDeviceLost).arg(detail));
            break;
        case WindowEvent::kChartCleared:
            Note(history::EventKind::kChartCleared, FromUtf8(texts::kEventChartCleared));
            break;
        case WindowEvent::kFileSaved:
            Note(history::EventKind::kFileSaved, FromUtf8(texts::kEventFileSaved).arg(detail));
            break;
        case WindowEvent::kFileLoaded:
            Note(history::EventKind::kFileLoaded, FromUtf8(texts::kEventFileLoaded).arg(detail));
            break;
        case WindowEvent::kReceiveError:
            Note(history::EventKind::kReceiveError,
                 FromUtf8(texts::kEventReceiveError).arg(detail));
            break;
    }
}

void HistoryRecorder::AlarmChanged(const watch::AlarmTransition& transition) {
    static constexpr std::array<history::EventKind, 3> kKinds = {
        history::EventKind::kAlarmRaised, history::EventKind::kAlarmAcknowledged,
        history::EventKind::kAlarmCleared};
    Note(kKinds[static_cast<std::size_t>(transition.change)],
         FromUtf8(watch::TransitionText(transition, window_.separator)));
}

}  // namespace ovistat::ui
