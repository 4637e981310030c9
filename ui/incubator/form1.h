// Form1, the one window of both programs, built from the variant profile: every control at its
// design place, the two control states, the buttons' handlers and FormCreate, each run inside
// the default error display. It owns the grid text store, the serial port and the receive
// engine for the whole run. UI thread only; the port's watcher hands its notifications over
// through the event loop.
#pragma once

#include <QWidget>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "link/engine_events.h"
#include "link/engine_ports.h"
#include "link/receive_engine.h"
#include "link/serial_port.h"
#include "schedule/grid_store.h"
#include "session/incubator_session.h"
#include "session/observer_list.h"
#include "ui/alarms/alarm_controller.h"
#include "ui/incubator/write_guard.h"
#include "ui/kit/error_display.h"
#include "ui/kit/file_dialogs.h"
#include "variant/variant_profile.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;

namespace ovistat::ui {

class ChartWidget;
class DesignLayout;
class GaugeBar;
class OperatorTrust;
class PendingStatusLines;
class ScheduleGridView;
class StatusBox;
class WindowView;
class WritePacer;

// Makes the window's serial port; its notifications reach the UI thread through the poster.
using PortMaker =
    std::function<std::unique_ptr<link::SerialPort>(link::PostToUiThread post_to_ui_thread)>;

// What a test may put in place of the real thing; each left empty gets the real one. The port is
// the program's choice: a ready one, or else the one `make_port` makes (one of them is needed).
struct Form1Seams {
    std::unique_ptr<link::SerialPort> port;
    PortMaker make_port;
    std::unique_ptr<ErrorDisplay> errors;  // a message box
    std::unique_ptr<FileChooser> save_dialog;
    std::unique_ptr<FileChooser> open_dialog;
    // How long the window waits for each pause of the write; empty: as long as the engine asks.
    std::function<std::chrono::milliseconds(std::chrono::milliseconds)> pause;
    char decimal_separator = 0;            // the system locale's
    std::unique_ptr<Questions> questions;  // message boxes
    // How long a command waits for its reply to begin before the status bar says so.
    std::chrono::milliseconds answer_timeout{5000};
    // Milliseconds on a steady clock, for the session's waits; tests run them on their own.
    std::function<std::int64_t()> steady_ms;
    AlarmSeams alarms;
};

class Form1 : public QWidget, private link::ControlStates, private link::ErrorReport {
    Q_OBJECT
public:
    // Builds the window and runs FormCreate, before the window is shown.
    Form1(const variant::VariantProfile& profile, Form1Seams seams);
    ~Form1() override;

    // The handlers, each as the window runs it: inside the default error display.
    void FormCreate();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    // Compact variant: the click on T1 runs FormCreate.
    void CheckBox1Click();

    const variant::VariantProfile& Profile() const { return profile_; }
    link::ReceiveEngine& Engine() { return *engine_; }
    schedule::GridStore& Grid() { return grid_; }
    link::SerialPort& Port() { return *port_; }
    WindowAlarms& Alarms() { return *alarms_; }
    // The incubator's session: every part beside the window listens to its facts.
    session::IncubatorSession& Session() { return *session_; }
    // The text the status area shows: the last receive error or completed operation, with its
    // time.
    QString StatusAreaText() const;
    // The port selector's text, as `--port` gives it at start.
    void SetPortText(const QString& port);
    // "ovistat, /dev/ttyUSB0, «incubator-7»": the program, its port and the published name
    // where there is one, as pictures and titles name the incubator.
    QString IncubatorCaption() const;
    // Publishing's hooks: the separator the engine was given, the status area (null where the
    // layout has none) and the port name typed in the selector.
    char DecimalSeparator() const { return separator_; }
    QStatusBar* StatusArea() const { return status_area_; }
    std::string PortName() const;
    // An entry of the chart's context menu; nothing where the layout has no chart.
    void AddChartEntry(const QString& entry, std::function<void()> chosen);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The handlers' bodies; errors leave them.
    void DoFormCreate();
    void Save();
    void Load();

    // Runs `body`; an error that leaves it goes to the error display and the program goes on.
    void Guarded(const std::function<void()>& body);

    void BuildControls();
    QWidget* MakeControl(const variant::Place& place, QWidget* parent);
    void ConnectHandlers();

    void ApplyConnected() override;
    void ApplyDisconnected() override;
    void SetStatusLabel(std::string_view text) override;
    void ReportReceiveError(std::string_view message_utf8) override;
    void SetConnected(bool connected);
    void Say(const QString& text);
    void Connect();

    const variant::VariantProfile& profile_;
    schedule::GridStore grid_;
    std::unique_ptr<link::SerialPort> port_;
    std::unique_ptr<ErrorDisplay> errors_;
    std::unique_ptr<FileChooser> save_dialog_;
    std::unique_ptr<FileChooser> open_dialog_;

    QComboBox* ComboBox1 = nullptr;
    std::array<QPushButton*, 9> buttons_{};  // Button1 to Button9
    QLabel* Label1 = nullptr;
    QTabWidget* pgc1 = nullptr;
    GaugeBar* Gauge1 = nullptr;
    ScheduleGridView* strngrd1 = nullptr;
    ChartWidget* chart_ = nullptr;
    std::array<QCheckBox*, 10> check_boxes_{};
    StatusBox* status_box_ = nullptr;
    PendingStatusLines* status_pending_ = nullptr;
    QStatusBar* status_area_ = nullptr;

    std::unique_ptr<session::IncubatorSession> session_;
    // Puts what the engine reports on the widgets; the session's first listener.
    std::unique_ptr<WindowView> view_;
    session::Attachment view_attached_;
    QTimer* session_wake_ = nullptr;  // runs the session's waits when they are due
    OperatorTrust* trust_ = nullptr;
    QString lost_line_;          // the status line of a lost device, while it is shown
    bool telling_loss_ = false;  // the engine is handling a lost device
    char separator_ = ',';
    WritePacer* pacer_ = nullptr;  // a child: it outlives the engine it paces
    std::unique_ptr<WindowAlarms> alarms_;
    std::unique_ptr<link::ReceiveEngine> engine_;
};

}  // namespace ovistat::ui
