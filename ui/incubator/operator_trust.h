// What lets the operator trust the table: the write proof with its marked cells, the answer
// watch, the transmission freeze, the questions before a write, the modified mark in the title
// and a status-bar line for every operation that completed. One per window, built by Form1 and
// fed the engine's events; UI thread.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "link/engine_events.h"
#include "link/engine_ports.h"
#include "schedule/grid_store.h"
#include "schedule/write_check.h"
#include "ui/incubator/schedule_grid.h"
#include "ui/incubator/write_guard.h"
#include "variant/variant_profile.h"

class QAction;
class QWidget;

namespace ovistat::ui {

class AnswerWatch;
class TransmissionFreeze;
class WriteProof;

struct TrustWiring {
    schedule::GridStore& grid;
    ScheduleGridModel& grid_model;
    link::Gauge& gauge;
    QWidget& window;                          // its title carries the modified mark
    std::function<void(const QString&)> say;  // one status-bar line, the time put in front
};

class OperatorTrust : public QObject {
    Q_OBJECT
public:
    OperatorTrust(const variant::VariantProfile& profile, TrustWiring wiring,
                  std::unique_ptr<Questions> questions, std::chrono::milliseconds answer_timeout,
                  QObject* parent);
    ~OperatorTrust() override;

    void Listen(link::EngineEventFanout& events);

    // Before "Записати": false when the operator said No.
    bool ConfirmWrite();
    // Before "Прочитати": the read replaces the table, so the edits not yet written are kept
    // aside to be named, marked and given back if the controller's values replace them.
    void ReadRequested();
    // After every receive notification and every paced step of a write.
    void EngineStepDone(bool transmitting);
    // `control` (Disconnect) takes input while a transmission holds the rest of the window.
    void LetThroughTransmission(QObject* control);
    // The port closed: nothing that was awaited can come any more, so nothing is reported
    // missing; no transmission goes on.
    void LinkClosed();
    // The table was saved to or loaded from `path` (the name written or read).
    void Saved(const QString& path);
    void Loaded(const QString& path);
    // FormCreate wrote the fixed texts: before anything was read, loaded or edited, that is the
    // start-up table the title's mark compares with.
    void FixedTextsWritten();

    bool Modified() const;

    // The table's context-menu entry that puts the operator's values back into the cells a
    // write's check marked; enabled while there are such cells.
    QAction* RestoreAction() const { return restore_; }
    void RestoreSent();

private:
    void Settle();
    void UpdateTitle();
    void ShowCheck(const schedule::WriteCheck& check);
    // Marks the edits kept before the read that it replaced (beside `marks` already made);
    // returns what the read's line adds for them.
    QString ReplacedEdits(std::vector<ScheduleGridModel::CellMark>& marks);

    const variant::VariantProfile& profile_;
    TrustWiring wiring_;
    std::unique_ptr<Questions> questions_;
    TableState table_;
    AnswerWatch* watch_;
    WriteProof* proof_;
    TransmissionFreeze* freeze_;
    QAction* restore_ = nullptr;
    std::vector<TableState::ChangedCell> edits_before_read_;
};

}  // namespace ovistat::ui
