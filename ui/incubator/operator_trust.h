// What lets the operator trust the table: the write proof's outcome with its marked cells, the
// commands left unanswered, the transmission freeze, the questions before a write, the modified
// mark in the title and a status-bar line for every operation that completed. One per window,
// built by Form1 and fed the session's facts; UI thread.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "schedule/grid_store.h"
#include "schedule/write_check.h"
#include "session/incubator_session.h"
#include "ui/incubator/schedule_grid.h"
#include "ui/incubator/write_guard.h"
#include "variant/variant_profile.h"

class QAction;
class QWidget;

namespace ovistat::ui {

class GaugeBar;
class TransmissionFreeze;

struct TrustWiring {
    schedule::GridStore& grid;
    ScheduleGridModel& grid_model;
    GaugeBar& gauge;
    QWidget& window;                          // its title carries the modified mark
    std::function<void(const QString&)> say;  // one status-bar line, the time put in front
};

class OperatorTrust : public QObject, private session::SessionEvents {
    Q_OBJECT
public:
    OperatorTrust(const variant::VariantProfile& profile, TrustWiring wiring,
                  std::unique_ptr<Questions> questions, QObject* parent);
    ~OperatorTrust() override;

    void Listen(session::IncubatorSession& session);

    // Before "Записати": false when the operator said No.
    bool ConfirmWrite();
    // Before "Прочитати": the read replaces the table, so the edits not yet written are kept
    // aside to be named, marked and given back if the controller's values replace them.
    void ReadRequested();
    // After every receive notification and every paced step of a write.
    void EngineStepDone(bool transmitting);
    // `control` (Disconnect) takes input while a transmission holds the rest of the window.
    void LetThroughTransmission(QObject* control);
    // FormCreate wrote the fixed texts: before anything was read, loaded or edited, that is the
    // start-up table the title's mark compares with.
    void FixedTextsWritten();

    bool Modified() const;

    // The table's context-menu entry that puts the operator's values back into the cells a
    // write's check marked; enabled while there are such cells.
    QAction* RestoreAction() const { return restore_; }
    void RestoreSent();

private:
    // session::SessionEvents
    // The port closed: no transmission goes on (the session ends every wait itself).
    void LinkClosed(std::string_view port) override;
    void DeviceLost(std::string_view message) override;
    // The table was saved to or loaded from `path` (the name written or read).
    void ScheduleSaved(std::string_view path) override;
    void ScheduleLoaded(std::string_view path) override;
    void CommandUnanswered(char command) override;
    void ScheduleReadComplete(const session::ScheduleReadBack& read) override;
    void WriteSent(const schedule::SentCodes& sent) override;
    void CodesListed() override;
    void WriteVerified(const session::WriteOutcome& outcome) override;
    void WriteMismatched(const session::WriteOutcome& outcome) override;
    void WriteUnverified() override;

    // The text cell (col, row) had when the last write or listing went out: what the operator
    // meant the controller to hold there.
    const std::string& SentText(int col, int row) const;
    void KeepSentTexts();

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
    TransmissionFreeze* freeze_;
    session::Attachment facts_;
    session::Attachment wire_;  // the freeze follows the engine's own reports
    // The grid's texts beside the codes, columns 0 to 6 of rows 0 to the day rows.
    std::vector<std::string> sent_texts_;
    QAction* restore_ = nullptr;
    std::vector<TableState::ChangedCell> edits_before_read_;
};

}  // namespace ovistat::ui
