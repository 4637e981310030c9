/*
 * Turns the session's facts into status-bar lines, cell marks and the title's modified mark. A
 * write or listing leaves a snapshot of the grid's texts in sent_texts_; when the read-back has
 * replaced the grid, ShowCheck takes the operator's values from that snapshot. A plain read works
 * the same way with edits_before_read_, filled by ReadRequested and used up by ReplacedEdits.
 * Settle then makes the present grid the state that Modified compares with. Listen has to run
 * before session facts can arrive.
 */
#include "ui/incubator/operator_trust.h"

#include <QAction>
#include <QFileInfo>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "ui/incubator/gauge_bar.h"
#include "ui/incubator/schedule_grid.h"
#include "ui/incubator/transmission_freeze.h"
#include "ui/kit/cp1251_text.h"
#include "ui/kit/ui_texts.h"

namespace ovistat::ui {
namespace {

QString Quoted(std::string_view caption) {
    return u'«' + FromUtf8(caption) + u'»';
}

// A command that belongs to a button is named by the button's caption in quotes. A letter without
// a case here is shown as itself, so the line still says what went unanswered.
QString WhatGotNoAnswer(char command) {
    switch (command) {
        case 'K':
            return FromUtf8(texts::kAnswerConnect);
        case 'R':
            return Quoted(texts::kButton4);
        case 'S':
            return Quoted(texts::kButton3);
        case 'G':
            return Quoted(texts::kButton5);
        case 'E':
            return FromUtf8(texts::kAnswerEnd);
        default:
            return QString(QChar::fromLatin1(command));
    }
}

}  // namespace

OperatorTrust::OperatorTrust(const variant::VariantProfile& profile, TrustWiring wiring,
                             std::unique_ptr<Questions> questions, QObject* parent)
    : QObject(parent),
      profile_(profile),
      wiring_(std::move(wiring)),
      questions_(std::move(questions)),
      freeze_(new TransmissionFreeze(!profile.protocol->list_codes_on_s, this)) {
    // Qt puts the modified mark where the title holds [*]; without this placeholder
    // setWindowModified would not show in the title.
    wiring_.window.setWindowTitle(wiring_.window.windowTitle() + QStringLiteral("[*]"));
    // The table state learns of the edit first, because UpdateTitle asks it whether the table is
    // modified.
    connect(&wiring_.grid_model, &ScheduleGridModel::CellEdited, this, [this] {
        table_.Edited();
        UpdateTitle();
    });
    connect(&wiring_.grid_model, &ScheduleGridModel::dataChanged, this,
            &OperatorTrust::UpdateTitle);

    restore_ = new QAction(FromUtf8(texts::kRestoreOwn), this);
    restore_->setObjectName(QStringLiteral("RestoreSent"));
    restore_->setEnabled(false);
    connect(restore_, &QAction::triggered, this, &OperatorTrust::RestoreSent);
    connect(&wiring_.grid_model, &ScheduleGridModel::MarksChanged, this,
            [this] { restore_->setEnabled(wiring_.grid_model.HasRestorable()); });
}

OperatorTrust::~OperatorTrust() = default;

void OperatorTrust::Listen(session::IncubatorSession& session) {
    // Two listeners are attached: this object for the session's facts, the freeze for the engine's
    // reports. The freeze is a child, deleted by QObject's destructor after the members, so wire_
    // is gone before the listener it refers to.
    facts_ = session.Attach(*this);
    wire_ = session.AttachEngineListener(*freeze_);
}

void OperatorTrust::CommandUnanswered(char command) {
    wiring_.say(FromUtf8(texts::kNoAnswer).arg(WhatGotNoAnswer(command)));
    // A full gauge beside the no-answer line would look like a finished operation. A partly filled
    // one is left as it stands.
    if (wiring_.gauge.Progress() == GaugeBar::kMax) wiring_.gauge.SetProgress(0);
}

void OperatorTrust::ScheduleReadComplete(const session::ScheduleReadBack& read) {
    std::vector<ScheduleGridModel::CellMark> marks;
    // Must come before SetMarks, as it fills the list of marks; it also empties the kept edits, so
    // a later read cannot report them again.
    const QString replaced = ReplacedEdits(marks);
    wiring_.grid_model.SetMarks(marks);
    Settle();
    wiring_.say(FromUtf8(texts::kReadDone).arg(DaysText(read.days)) + replaced);
}

void OperatorTrust::WriteSent(const schedule::SentCodes&) {
    // Taken now because the read-back will overwrite the grid, and the operator's texts could not
    // be got from it any more.
    KeepSentTexts();
}

void OperatorTrust::CodesListed() {
    KeepSentTexts();
    wiring_.say(FromUtf8(texts::kCodesListed));
}

void OperatorTrust::WriteVerified(const session::WriteOutcome& outcome) {
    ShowCheck(outcome.check);
}

void OperatorTrust::WriteMismatched(const session::WriteOutcome& outcome) {
    ShowCheck(outcome.check);
}

void OperatorTrust::WriteUnverified() {
    // Settle is not called here: without a check the table stays compared with its earlier settled
    // state.
    wiring_.say(FromUtf8(texts::kWriteUnverified));
    if (wiring_.gauge.Progress() == GaugeBar::kMax) wiring_.gauge.SetProgress(0);
}

void OperatorTrust::KeepSentTexts() {
    sent_texts_.clear();
    // Row by row, row 0 included, so a cell lies at row * kColCount + col. With seven columns,
    // column 2 of row 3 is entry 3 * 7 + 2 = 23.
    for (int row = 0; row <= profile_.day_rows; ++row) {
        for (int col = 0; col < schedule::kColCount; ++col)
            sent_texts_.push_back(wiring_.grid.Cell(col, row));
    }
}

const std::string& OperatorTrust::SentText(int col, int row) const {
    static const std::string kNone;
    const auto at =
        static_cast<std::size_t>(row) * schedule::kColCount + static_cast<std::size_t>(col);
    // The column needs its own test: column 7 of row 0 would otherwise give index 7, which is
    // column 0 of row 1. Before the first snapshot the vector is empty and every cell gets the
    // empty text. A returned reference into the vector holds only until the next KeepSentTexts.
    if (col < 0 || col >= schedule::kColCount || row < 0 || at >= sent_texts_.size()) return kNone;
    return sent_texts_[at];
}

bool OperatorTrust::ConfirmWrite() {
    // On No nothing is touched: the marks and the edits kept for a read stay as they were.
    if (!ui::ConfirmWrite(wiring_.grid, profile_.day_rows, table_, *questions_)) return false;
    wiring_.grid_model.ClearMarks();
    // The write carries the edits; its check tells what became of them.
    edits_before_read_.clear();
    return true;
}

void OperatorTrust::ReadRequested() {
    edits_before_read_ = table_.ChangedCells(wiring_.grid);
}

QString OperatorTrust::ReplacedEdits(std::vector<ScheduleGridModel::CellMark>& marks) {
    std::vector<int> days;
    for (const TableState::ChangedCell& edit : edits_before_read_) {
        const std::string& now = wiring_.grid.Cell(edit.col, edit.row);
        // An edit that came back with the same text was not replaced, and rows below the day rows
        // are not reported.
        if (now == edit.text || edit.row > profile_.day_rows) continue;
        const bool marked = std::any_of(marks.begin(), marks.end(), [&edit](const auto& mark) {
            return mark.col == edit.col && mark.row == edit.row;
        });
        // A cell the write's check has already marked keeps that mark and does not add its day to
        // the list here.
        if (marked) continue;
        marks.push_back({edit.col, edit.row, edit.text,
                         FromUtf8(texts::kCellEditReplaced)
                             .arg(FromCp1251(edit.text), FromCp1251(now), restore_->text())});
        // Only neighbouring repeats are dropped, so this counts on the edits being grouped by row:
        // rows 3, 3, 5 give days 3 and 5.
        if (days.empty() || days.back() != edit.row) days.push_back(edit.row);
    }
    edits_before_read_.clear();
    if (days.empty()) return {};
    return FromUtf8(texts::kEditsReplaced).arg(DayList(days));
}

void OperatorTrust::EngineStepDone(bool transmitting) {
    freeze_->EngineStepDone(transmitting);
}

void OperatorTrust::LetThroughTransmission(QObject* control) {
    freeze_->LetThrough(control);
}

void OperatorTrust::LinkClosed(std::string_view) {
    freeze_->EngineStepDone(false);
}

void OperatorTrust::DeviceLost(std::string_view) {
    freeze_->EngineStepDone(false);
}

void OperatorTrust::ScheduleSaved(std::string_view path) {
    Settle();
    wiring_.say(FromUtf8(texts::kSaved).arg(QFileInfo(FromUtf8(path)).fileName()));
}

void OperatorTrust::ScheduleLoaded(std::string_view path) {
    // Unlike a save, a load replaces the table, so marks and kept edits that speak of the old
    // contents go before the new one is settled.
    wiring_.grid_model.ClearMarks();
    edits_before_read_.clear();
    Settle();
    wiring_.say(FromUtf8(texts::kLoaded).arg(QFileInfo(FromUtf8(path)).fileName()));
}

void OperatorTrust::FixedTextsWritten() {
    // FormCreate can run again from the compact variant's check box; the test keeps that run from
    // replacing a comparison state that is already known.
    if (!table_.Known()) table_.StartedWith(wiring_.grid);
    UpdateTitle();
}

bool OperatorTrust::Modified() const {
    return table_.Modified(wiring_.grid);
}

void OperatorTrust::Settle() {
    table_.Settled(wiring_.grid);
    UpdateTitle();
}

void OperatorTrust::UpdateTitle() {
    wiring_.window.setWindowModified(Modified());
}

void OperatorTrust::ShowCheck(const schedule::WriteCheck& check) {
    // The compact program sent nothing: its check compares the listed codes with what the
    // controller holds, and says so rather than "written".
    const bool listed = profile_.protocol->list_codes_on_s;
    std::vector<ScheduleGridModel::CellMark> marks;
    for (const schedule::CellRef& cell : check.differing_cells) {
        // The grid already holds the controller's value, so the operator's comes from the
        // snapshot. The mark carries it for the restore action, and its text shows both.
        const std::string& sent = SentText(cell.col, cell.row);
        marks.push_back(
            {cell.col, cell.row, sent,
             FromUtf8(listed ? texts::kCellListedDiffers : texts::kCellDiffers)
                 .arg(FromCp1251(sent), FromCp1251(wiring_.grid.Cell(cell.col, cell.row)),
                      restore_->text())});
    }
    // Runs after the check's own marks are in the list, because it passes over cells found there.
    const QString replaced = ReplacedEdits(marks);
    wiring_.grid_model.SetMarks(marks);
    Settle();
    QString line;
    if (check.differing_days.empty()) {
        line = FromUtf8(listed ? texts::kListingHeld : texts::kWriteVerified)
                   .arg(DaysText(static_cast<int>(check.matched_days.size())));
    } else {
        line = FromUtf8(listed ? texts::kListingDiffers : texts::kWriteDiffers)
                   .arg(DayList(check.differing_days));
    }
    // Added to either outcome: days that could not be checked are named even when no day differs.
    if (!check.unchecked_days.empty()) {
        line += FromUtf8(listed ? texts::kListingUnchecked : texts::kWriteUnchecked)
                    .arg(DayList(check.unchecked_days));
    }
    wiring_.say(line + replaced);
}

void OperatorTrust::RestoreSent() {
    const std::vector<int> days = wiring_.grid_model.RestoreSent();
    // No day came back, so there is nothing to report and the present status line stays.
    if (days.empty()) return;
    wiring_.say(FromUtf8(texts::kRestored).arg(DayList(days)));
}

}  // namespace ovistat::ui
