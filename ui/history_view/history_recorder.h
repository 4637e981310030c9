// The window's flight recorder: every completed live-readings message and every event the
// engine and the window report go into the history store, stamped with the wall-clock time of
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
#include "link/engine_events.h"
#include "link/protocol_profile.h"
#include "schedule/grid_store.h"
#include "ui/kit/window_events.h"
#include "watch/alarm_watch.h"

namespace ovistat::ui {

class HistoryView;
class WriteProof;

// What the recorder needs of the incubator window it records: what the window is (its protocol,
// grid and days), where it shows things (the status area, the chart's menu) and the two event
// streams it hears. Filled by the window's side (HookupOf in ui/incubator/application.h); the
// window outlives the recorder.
struct RecorderHookup {
    const link::ProtocolProfile& protocol;
    const schedule::GridStore& grid;
    int day_rows = 0;
    std::string port;  // the port name typed in the selector
    char separator = ',';
    QStatusBar* status_area = nullptr;  // null where the layout has none
    watch::AlarmWatch& alarms;
    std::function<void(link::EngineEvents*, WindowListener*)> attach;
    std::function<void(link::EngineEvents*, WindowListener*)> detach;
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

class HistoryRecorder : public QObject,
                        public link::EngineEvents,
                        public WindowListener,
                        public watch::AlarmListener {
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

    // link::EngineEvents
    void MessageStarted(char letter) override;
    void LiveMessageCompleted(const link::LiveMessage& message) override;
    void ScheduleDecoded(const schedule::ScheduleCodes& codes, int first_group,
                         int last_group) override;
    void ScheduleSent(const std::array<std::array<std::string, 8>, 32>& sent) override;
    void CommandSent(char command) override;
    // WindowListener
    void WindowEventHappened(WindowEvent event, const QString& detail) override;
    // watch::AlarmListener: raised, acknowledged and cleared, each with the operator's line.
    void AlarmChanged(const watch::AlarmTransition& transition) override;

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
    std::string decoded_codes_;  // the last read's codes, for its event
    WriteProof* proof_ = nullptr;
    QPointer<HistoryView> view_;
    std::unique_ptr<history::HistoryStore> store_;
};

// The history file when `--history` does not name one: history.sqlite in the platform's folder
// for the application's data (made when missing).
QString DefaultHistoryPath();

}  // namespace ovistat::ui
