#include "ui/incubator/form1.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMetaObject>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>

#include "link/engine_texts.h"
#include "schedule/schedule_file.h"
#include "schedule/schedule_texts.h"
#include "ui/alarms/alarm_texts.h"
#include "ui/chart_view/chart_widget.h"
#include "ui/incubator/design_layout.h"
#include "ui/incubator/gauge_bar.h"
#include "ui/incubator/operator_trust.h"
#include "ui/incubator/schedule_grid.h"
#include "ui/incubator/session_journal.h"
#include "ui/incubator/status_box.h"
#include "ui/incubator/window_view.h"
#include "ui/incubator/write_pacer.h"
#include "ui/kit/app_look.h"
#include "ui/kit/check_box.h"
#include "ui/kit/cp1251_text.h"
#include "ui/kit/decimal_separator.h"
#include "ui/kit/ui_texts.h"
#include "watch/steady_clock.h"

namespace ovistat::ui {
namespace {

std::string FileName(const QString& chosen) {
    return QFile::encodeName(chosen).toStdString();
}

}  // namespace

Form1::Form1(const variant::VariantProfile& profile, Form1Seams seams)
    : QWidget(nullptr),
      profile_(profile),
      grid_(profile.grid_rows),
      port_(std::move(seams.port)),
      errors_(std::move(seams.errors)),
      save_dialog_(std::move(seams.save_dialog)),
      open_dialog_(std::move(seams.open_dialog)) {
    setObjectName("Form1");
    setWindowTitle(FromUtf8(texts::kWindowCaption));
    setWindowIcon(WindowIcon());
    if (!port_) {
        if (!seams.make_port) throw std::invalid_argument("Form1 needs a serial port");
        // Posted through this window's queue, a notification stops once the window is gone.
        port_ = seams.make_port([this](std::function<void()> task) {
            QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
        });
    }
    if (!errors_) errors_ = std::make_unique<MessageBoxErrorDisplay>(this);
    if (!save_dialog_) {
        save_dialog_ = std::make_unique<FileDialogChooser>(
            this, FileDialogChooser::Kind::kSave, "SaveDialog1", texts::kSaveFilter,
            FromUtf8(texts::kSaveInitialName), [](const QString& chosen) {
                return QFile::decodeName(
                    QByteArray::fromStdString(schedule::ScheduleFileName(FileName(chosen))));
            });
    }
    if (!open_dialog_) {
        open_dialog_ = std::make_unique<FileDialogChooser>(
            this, FileDialogChooser::Kind::kOpen, "OpenDialog1", texts::kOpenFilter, QString());
    }

    BuildControls();
    std::function<std::int64_t()> steady_ms =
        seams.steady_ms ? std::move(seams.steady_ms) : watch::SteadyNowMs;
    session_wake_ = new QTimer(this);
    session_wake_->setSingleShot(true);
    session_wake_->setTimerType(Qt::PreciseTimer);
    connect(session_wake_, &QTimer::timeout, this, [this] { session_->Tick(); });
    session_ = std::make_unique<session::IncubatorSession>(
        session::SessionSetup{*profile_.protocol, grid_, profile_.day_rows, seams.answer_timeout,
                              steady_ms, [this, steady_ms](std::optional<std::int64_t> at) {
                                  if (!at) {
                                      session_wake_->stop();
                                      return;
                                  }
                                  session_wake_->start(static_cast<int>(std::clamp<std::int64_t>(
                                      *at - steady_ms(), 0, std::numeric_limits<int>::max())));
                              }});
    // First of the session's listeners: the others may read the widgets on the same event.
    view_ = std::make_unique<WindowView>(
        ViewParts{*Gauge1,
                  *chart_,
                  *status_box_,
                  {check_boxes_[0], check_boxes_[1], check_boxes_[2], check_boxes_[3],
                   check_boxes_[4], check_boxes_[5], check_boxes_[6]}});
    view_attached_ = session_->Attach(*view_);
    trust_ = new OperatorTrust(
        profile_,
        TrustWiring{grid_, *strngrd1->GridModel(), *Gauge1, *this,
                    [this](const QString& text) { Say(text); }},
        seams.questions ? std::move(seams.questions) : std::make_unique<MessageBoxQuestions>(this),
        this);
    trust_->Listen(*session_);
    strngrd1->addAction(trust_->RestoreAction());
    strngrd1->setContextMenuPolicy(Qt::ActionsContextMenu);

    const char separator =
        seams.decimal_separator != 0 ? seams.decimal_separator : DecimalSeparatorOf();
    separator_ = separator;
    chart_->SetDecimalSeparator(separator);
    chart_->SetExportContext([this] { return IncubatorCaption(); });
    auto* design_layout = static_cast<DesignLayout*>(layout());
    alarms_ = std::make_unique<WindowAlarms>(
        this,
        [design_layout](QWidget* control, const variant::Place& place) {
            design_layout->AddPlaced(control, place);
        },
        profile_, grid_, separator, std::move(seams.alarms));
    AddChartEntry(FromUtf8(texts::kAlarmSettingsMenu),
                  [alarms = alarms_.get()] { alarms->OpenSettings(); });
    alarms_->Listen(*session_);
    // Until the port is open, the alarm settings are those of the port the selector names.
    alarms_->SetPort(ComboBox1->currentText());
    connect(ComboBox1, &QComboBox::currentTextChanged, this, [this](const QString& port) {
        if (buttons_[0]->isEnabled()) alarms_->SetPort(port);
    });
    pacer_ = new WritePacer(
        std::move(seams.pause), [this] { trust_->EngineStepDone(engine_->Transmitting()); }, this);
    trust_->LetThroughTransmission(buttons_[1]);
    engine_ = std::make_unique<link::ReceiveEngine>(
        *profile_.protocol,
        link::EngineWiring{*port_, grid_, *this, *this, separator, pacer_, session_.get()});
    port_->on_rx_char = [this](int count) {
        engine_->BCom1RxChar(count);
        status_pending_->ApplyPending();  // the status lines as the event leaves them
        trust_->EngineStepDone(engine_->Transmitting());
    };
    port_->on_lost = [this](const std::string& message) {
        // The engine puts the system's message on the status bar; the session's device-lost
        // fact carries it to the listeners, so it is not told a second time as an error shown.
        telling_loss_ = true;
        engine_->DeviceLost(message);
        telling_loss_ = false;
        lost_line_ = status_area_->currentMessage();
        session_->DeviceLost(message);
    };

    ConnectHandlers();
    move(profile_.window_x, profile_.window_y);
    resize(profile_.window_width, profile_.window_height);
    // The controls keep their design places, so below the design size some would be cut off
    // and out of reach.
    setMinimumSize(profile_.window_width, profile_.window_height);

    FormCreate();
    if (profile_.focus_on_check_box1) check_boxes_[0]->setFocus();
    // Said once: an alarm then only beeps, or stays silent.
    if (const QString problem = alarms_->SoundProblem(); !problem.isEmpty()) Say(problem);
}

Form1::~Form1() {
    // The notifications and the grid model reach into members that go before the child widgets
    // do; cut both ties first.
    port_->on_rx_char = nullptr;
    port_->on_lost = nullptr;
    try {
        port_->Close();
    } catch (const std::exception&) {
    }
    delete strngrd1;
}

void Form1::BuildControls() {
    // Containers by name, each with the size it has at the design size of the window.
    struct Container {
        QWidget* widget;
        DesignLayout* layout;
        std::function<QSize()> reference;
    };
    QMap<QString, Container> containers;
    const QSize window_size(profile_.window_width, profile_.window_height);
    containers["Form1"] = {this, new DesignLayout(this, [window_size] { return window_size; }),
                           [window_size] { return window_size; }};

    for (const variant::Place& place : profile_.places) {
        const Container parent = containers.value(FromUtf8(place.parent));
        Q_ASSERT(parent.widget != nullptr);
        QWidget* control = MakeControl(place, parent.widget);
        parent.layout->AddPlaced(control, place);

        const auto reference = parent.reference;
        const auto design_size = [place, control, reference] {
            const QWidgetItem item(control);
            return DesignLayout::DesignRect(place, DesignLayout::PreferredSize(place, item),
                                            reference())
                .size();
        };
        if (place.kind == variant::ControlKind::kPanel) {
            containers["pnl1"] = {control, new DesignLayout(control, design_size), design_size};
        } else if (place.kind == variant::ControlKind::kPageControl) {
            for (QWidget* page : {pgc1->widget(0), pgc1->widget(1)}) {
                // A page is its tab control less the tab bar and frame, whatever the style.
                const auto page_size = [this, page, design_size] {
                    return design_size() - (pgc1->size() - page->size());
                };
                containers[page->objectName()] = {page, new DesignLayout(page, page_size),
                                                  page_size};
            }
        }
    }
}

QWidget* Form1::MakeControl(const variant::Place& place, QWidget* parent) {
    const QString name = FromUtf8(place.name);
    const QSize design(place.width, place.height);
    QWidget* control = nullptr;

    using variant::ControlKind;
    // The numbered controls' numbers follow their kind's name: Button1 to Button9, CheckBox1 to
    // CheckBox10.
    const auto number = [&name](std::string_view prefix) {
        return static_cast<std::size_t>(name.mid(static_cast<qsizetype>(prefix.size())).toInt());
    };
    switch (place.kind) {
        case ControlKind::kComboBox:
            ComboBox1 = new QComboBox(parent);
            ComboBox1->setEditable(true);
            ComboBox1->setCompleter(nullptr);  // a typed path stays as typed
            ComboBox1->setInsertPolicy(QComboBox::NoInsert);
            control = ComboBox1;
            break;
        case ControlKind::kButton: {
            static constexpr std::array<std::string_view, 9> kCaptions = {
                texts::kButton1, texts::kButton2, texts::kButton3, texts::kButton4, texts::kButton5,
                texts::kButton6, texts::kButton7, texts::kButton8, texts::kButton9};
            const std::size_t index = number("Button") - 1;
            auto* button = new QPushButton(FromUtf8(kCaptions[index]), parent);
            button->setAutoDefault(false);
            FitCaption(*button, design);
            buttons_[index] = button;
            control = button;
            break;
        }
        case ControlKind::kCheckBox: {
            const std::size_t index = number("CheckBox") - 1;
            auto* box = new CheckBox(FromUtf8(texts::kCheckBoxes[index]), parent);
            FitCaption(*box, design);
            check_boxes_[index] = box;
            control = box;
            break;
        }
        case ControlKind::kLabel:
            Label1 = new QLabel(FromUtf8(texts::kLabel1Design), parent);
            Label1->setFont(StatusLabelFont(font()));
            control = Label1;
            break;
        case ControlKind::kPageControl: {
            pgc1 = new QTabWidget(parent);
            auto* ts1 = new QWidget;
            ts1->setObjectName("ts1");
            auto* ts2 = new QWidget;
            ts2->setObjectName("ts2");
            pgc1->addTab(ts1, FromUtf8(texts::kTabTable));
            pgc1->addTab(ts2, FromUtf8(texts::kTabChart));
            pgc1->setCurrentIndex(0);
            control = pgc1;
            break;
        }
        case ControlKind::kGauge:
            Gauge1 = new GaugeBar(parent);
            control = Gauge1;
            break;
        case ControlKind::kPanel: {
            auto* panel = new QFrame(parent);
            panel->setFrameShape(QFrame::Panel);
            panel->setFrameShadow(QFrame::Raised);
            control = panel;
            break;
        }
        case ControlKind::kGrid:
            strngrd1 =
                new ScheduleGridView(parent, grid_, profile_.column_widths, profile_.row_height);
            control = strngrd1;
            break;
        case ControlKind::kChart: {
            auto* chart = new ChartWidget(parent);
            chart_ = chart;
            control = chart;
            break;
        }
        case ControlKind::kRichEdit: {
            auto* box = new StatusRichEdit(parent, FromUtf8(profile_.status_start_text));
            status_box_ = box;
            status_pending_ = box;
            control = box;
            break;
        }
        case ControlKind::kMemo: {
            auto* box = new StatusMemo(parent, FromUtf8(profile_.status_start_text));
            status_box_ = box;
            status_pending_ = box;
            control = box;
            break;
        }
        case ControlKind::kStatusArea:
            status_area_ = new JournalStatusBar(parent);
            status_area_->setSizeGripEnabled(false);
            control = status_area_;
            break;
    }
    Q_ASSERT(control != nullptr);
    control->setObjectName(name);
    return control;
}

void Form1::ConnectHandlers() {
    // Enter in the port selector connects, as the button would (only while it could).
    connect(ComboBox1->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (buttons_[0]->isEnabled()) Button1Click();
    });
    // The selector is narrow; a typed path shows whole in its tooltip.
    connect(ComboBox1, &QComboBox::editTextChanged, ComboBox1,
            [this](const QString& text) { ComboBox1->setToolTip(text); });
    const std::array<void (Form1::*)(), 9> handlers = {
        &Form1::Button1Click, &Form1::Button2Click, &Form1::Button3Click,
        &Form1::Button4Click, &Form1::Button5Click, &Form1::Button6Click,
        &Form1::Button7Click, &Form1::Button8Click, &Form1::Button9Click};
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const auto handler = handlers[i];
        connect(buttons_[i], &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    }
    // `clicked` comes for the mouse and for the space bar alike, after the box has toggled.
    if (profile_.check_box1_runs_form_create) {
        connect(check_boxes_[0], &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    }
}

void Form1::Guarded(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& error) {
        const QString message = WithFullStop(QString::fromUtf8(error.what()));
        // The box goes once read; the journal keeps what it said.
        if (auto* journal = qobject_cast<JournalStatusBar*>(status_area_)) journal->Record(message);
        errors_->Show(message);
    }
}

void Form1::FormCreate() {
    Guarded([this] { DoFormCreate(); });
}

void Form1::DoFormCreate() {
    engine_->ClearMessageOpen();
    check_boxes_[6]->setChecked(true);
    schedule::InitScheduleGrid(grid_, profile_.day_rows);
    const std::vector<std::string> ports = engine_->ListPorts();
    ComboBox1->clear();
    for (const std::string& port : ports)
        ComboBox1->addItem(QString::fromStdString(port));
    if (ComboBox1->count() > 0) ComboBox1->setCurrentIndex(0);
    for (std::size_t i = 1; i < buttons_.size(); ++i)
        buttons_[i]->setEnabled(false);
    trust_->FixedTextsWritten();
}

void Form1::CheckBox1Click() {
    FormCreate();
    // FormCreate disables Button2 to Button9 whatever the port's state; with the port open that
    // would leave no way to Disconnect, so the connected state comes back.
    if (port_->IsOpen()) ApplyConnected();
}

void Form1::Button1Click() {
    Guarded([this] { Connect(); });
}

void Form1::Connect() {
    try {
        engine_->Connect(ComboBox1->currentText().toStdString());
    } catch (const std::exception&) {
        // "ON" while nothing is connected would show a failure as success.
        SetStatusLabel(link::texts::kLabelDisconnected);
        throw;
    }
    // An old "device lost" line would read as if the new connection were gone too.
    if (!lost_line_.isEmpty() && status_area_->currentMessage() == lost_line_)
        status_area_->clearMessage();
    lost_line_.clear();
    session_->LinkOpened(ComboBox1->currentText().toStdString());
}
void Form1::Button2Click() {
    Guarded([this] {
        engine_->Disconnect();
        session_->LinkClosed(ComboBox1->currentText().toStdString());
    });
}
void Form1::Button3Click() {
    Guarded([this] {
        if (trust_->ConfirmWrite()) engine_->WriteSchedule();
    });
}
void Form1::Button4Click() {
    Guarded([this] {
        trust_->ReadRequested();
        engine_->ReadSchedule();
    });
}
void Form1::Button5Click() {
    Guarded([this] { engine_->StartLive(); });
}
void Form1::Button6Click() {
    Guarded([this] { engine_->StopLive(); });
}
void Form1::Button7Click() {
    Guarded([this] {
        engine_->ClearChart();  // the session hears it from the engine
    });
}
void Form1::Button8Click() {
    Guarded([this] { Save(); });
}
void Form1::Button9Click() {
    Guarded([this] { Load(); });
}

void Form1::Save() {
    // The texts as they stand now: the engine may write cells while the dialog is open.
    schedule::GridStore snapshot(grid_.RowCount());
    for (int row = 0; row < grid_.RowCount(); ++row) {
        for (int col = 0; col < grid_.ColCount(); ++col)
            snapshot.SetCell(col, row, grid_.Cell(col, row));
    }
    const std::optional<QString> chosen = save_dialog_->Choose();
    if (!chosen) return;
    const std::string written = schedule::ScheduleFileName(FileName(*chosen));
    schedule::SaveScheduleFile(snapshot, written);
    session_->ScheduleSaved(QFile::decodeName(QByteArray::fromStdString(written)).toStdString());
}

void Form1::Load() {
    const std::optional<QString> chosen = open_dialog_->Choose();
    if (!chosen) return;
    const std::string path = FileName(*chosen);
    schedule::LoadReport report;
    try {
        report = schedule::LoadScheduleFile(grid_, path);
    } catch (const schedule::ShortFileError& error) {
        // A short file is most likely the other program's: say what it is, after the error.
        const auto needed = static_cast<std::size_t>(grid_.RowCount() * grid_.ColCount());
        const bool compacts =
            error.Lines() ==
            static_cast<std::size_t>(variant::CompactVariant().grid_rows * grid_.ColCount());
        const QString what = FromUtf8(compacts ? texts::kOtherProgramsFile : texts::kShortFile)
                                 .arg(QString::number(error.Lines()), QString::number(needed));
        throw std::runtime_error(
            (WithFullStop(QString::fromUtf8(error.what())) + u'\n' + what).toStdString());
    }
    session_->ScheduleLoaded(chosen->toStdString());
    // The load went through, so no error box: the status area tells of the cells that did not
    // get their whole line, before a save makes the cut for good.
    if (!report.cut_lines.empty()) {
        const schedule::CutLine& first = report.cut_lines.front();
        ReportReceiveError(schedule::CutLineMessage(path, first.line, first.length,
                                                    schedule::ScheduleLineSplitter::kMaxLineBytes,
                                                    report.cut_lines.size() - 1));
    }
}

QString Form1::IncubatorCaption() const {
    QString caption =
        FromUtf8(profile_.program_name) + QStringLiteral(", ") + ComboBox1->currentText();
    const QString name = alarms_ ? alarms_->PublishedName() : QString();
    if (!name.isEmpty()) caption += QStringLiteral(", «") + name + QStringLiteral("»");
    return caption;
}

QString Form1::StatusAreaText() const {
    return status_area_->currentMessage();
}

void Form1::closeEvent(QCloseEvent* event) {
    engine_->StopWrite(link::texts::kWriteStoppedByClose);
    try {
        port_->Close();
    } catch (const std::exception&) {
        // The window goes anyway; the port is released with it.
    }
    QWidget::closeEvent(event);
}

void Form1::ApplyConnected() {
    SetConnected(true);
}

void Form1::ApplyDisconnected() {
    SetConnected(false);
}

void Form1::SetConnected(bool connected) {
    // Whose alarm settings apply is fixed while connected; the alarms hear the link itself from
    // the session.
    if (connected) alarms_->SetPort(ComboBox1->currentText());
    ComboBox1->setEnabled(!connected);
    buttons_[0]->setEnabled(!connected);
    for (std::size_t i = 1; i < buttons_.size(); ++i)
        buttons_[i]->setEnabled(connected);
}

void Form1::AddChartEntry(const QString& entry, std::function<void()> chosen) {
    if (chart_ != nullptr) chart_->AddContextEntry(entry, std::move(chosen));
}

std::string Form1::PortName() const {
    return ComboBox1->currentText().toStdString();
}

void Form1::SetStatusLabel(std::string_view text) {
    Label1->setText(FromCp1251(text));
}

void Form1::ReportReceiveError(std::string_view message_utf8) {
    Say(FromUtf8(message_utf8));
    if (!telling_loss_) session_->ErrorShown(message_utf8);
}

void Form1::Say(const QString& text) {
    status_area_->showMessage(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) +
                              QStringLiteral("  ") + text);
}

void Form1::SetPortText(const QString& port) {
    ComboBox1->setEditText(port);
    alarms_->SetPort(port);
}

}  // namespace ovistat::ui
