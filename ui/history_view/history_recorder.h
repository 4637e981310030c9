// The window's flight recorder: every completed live-readings message and every fact the
// session and the window report go into the history store, stamped with the wall-clock time of
// their arrival; the store's condition goes to the status bar. It puts the history control into
// the status bar and the chart's menu, and opens the history view. One per program run, made
// after the window and gone before it (it has no Qt parent); UI thread (the store writes on a
// thread of its own).
#pragma once

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>

class QStatusBar;
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "history/history_store.h"
#include "link/protocol_profile.h"
#include "session/observer_list.h"
#include "session/session_events.h"

namespace ovistat::ui {

class HistoryView;

// What the recorder needs of the incubator window it records: what the window is (its protocol),
// where it shows things (the status area, the chart's menu) and the session whose facts it hears.
// Filled by the window's side (HookupOf in
// ui/incubator/application.h); the window outlives the recorder.
struct RecorderHookup {
    const link::ProtocolProfile& protocol;
    std::string port;  // the port name typed in the selector
    char separator = ',';
    QStatusBar* status_area = nullptr;  // null where the layout has none
    std::function<session::Attachment(session::SessionEvents&)> attach_session;
    // Adds an entry to the chart's context menu; does nothing where the window has no chart.
    std::function<void(const QString& entry, std::function<void()> chosen)> add_chart_entry;
    // The incubator's name as it is published, as of now; empty where it publishes none.
    std::function<QString()> incubator_name;
};

struct RecorderOptions {
    history::StoreOptions store;
    // UTC milliseconds now; tests give their own clock.
    std::function<std::int64_t()> now;
    // How the view and the export write times and numbers.
    QLocale locale = QLocale::system();
};

class HistoryRecorder : public QObject, public session::SessionEvents {
    Q_OBJECT
public:
    // Records "program start" in a new session of `program` on the window's port.
    HistoryRecorder(RecorderHookup window, QString path, QString program,
                    RecorderOptions options = {});
    // Records "program end"; the store writes what is queued before it goes.
    ~HistoryRecorder() override;

    const QString& Path() const { return path_; }
    history::HistoryStore& Store() { return *store_; }
    const QString& Program() const { return program_; }
    const QString& Port() const { return port_; }
    // The incubator's published name where the operator gave one; empty otherwise.
    QString IncubatorName() const;
    std::int64_t SessionStart() const { return session_start_; }
    // The program's messages carry the running time (readings 8 to 11).
    bool RunningTime() const;
    std::int64_t Now() const { return now_(); }
    const QLocale& Locale() const { return locale_; }
    // The history view, made on first use.
    HistoryView& View();
    void ShowView();

    // session::SessionEvents
    void LinkOpened(std::string_view port) override;
    void LinkClosed(std::string_view port) override;
    void DeviceLost(std::string_view message) override;
    void CommandSent(char command) override;
    void LiveMessageCompleted(const link::LiveMessage& message) override;
    void ScheduleReadComplete(const session::ScheduleReadBack& read) override;
    void WriteSent(const schedule::SentCodes& sent) override;
    void WriteVerified(const session::WriteOutcome& outcome) override;
    void WriteMismatched(const session::WriteOutcome& outcome) override;
    void WriteUnverified() override;
    // Raised, acknowledged and cleared, each with the operator's line.
    void AlarmChanged(const watch::AlarmTransition& transition) override;
    void ChartCleared() override;
    void ScheduleSaved(std::string_view path) override;
    void ScheduleLoaded(std::string_view path) override;
    void ErrorShown(std::string_view message) override;

signals:
    // The store's condition changed (on the UI thread); empty when all is well.
    void StatusChanged(const QString& text);

private:
    void Note(history::EventKind kind, const QString& text, std::string codes = {});
    void BeginSession(const QString& port);
    void ShowStatus(const history::Status& status);

    RecorderHookup window_;
    const QString path_;
    const QString program_;
    QString port_;
    std::function<std::int64_t()> now_;
    QLocale locale_;
    std::int64_t session_start_ = 0;
    session::Attachment facts_;
    QPointer<HistoryView> view_;
    std::unique_ptr<history::HistoryStore> store_;
};

// The history file when `--history` does not name one: history.sqlite in the platform's folder
// for the application's data (made when missing).
QString DefaultHistoryPath();

}  // namespace ovistat::ui
