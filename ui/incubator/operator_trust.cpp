#include "ui/incubator/operator_trust.h"

#include <QFileInfo>
#include <QWidget>
#include <utility>

#include "ui/incubator/answer_watch.h"
#include "ui/incubator/schedule_grid.h"
#include "ui/incubator/transmission_freeze.h"
#include "ui/kit/cp1251_text.h"
#include "ui/kit/ui_texts.h"
#include "ui/write_proof/write_proof.h"

namespace ovistat::ui {
namespace {

QString Quoted(std::string_view caption) {
    return u'«' + FromUtf8(caption) + u'»';
}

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
                             std::unique_ptr<Questions> questions,
                             std::chrono::milliseconds answer_timeout, QObject* parent)
    : QObject(parent),
      profile_(profile),
      wiring_(std::move(wiring)),
      questions_(std::move(questions)),
      watch_(new AnswerWatch(answer_timeout, this)),
      proof_(
          new WriteProof(*profile.protocol, wiring_.grid, profile.day_rows, answer_timeout, this)),
      freeze_(new TransmissionFreeze(!profile.protocol->list_codes_on_s, this)) {
    wiring_.window.setWindowTitle(wiring_.window.windowTitle() + QStringLiteral("[*]"));

    connect(watch_, &AnswerWatch::NoAnswer, this, [this](char command) {
        wiring_.say(FromUtf8(texts::kNoAnswer).arg(WhatGotNoAnswer(command)));
        if (wiring_.gauge.Progress() == link::Gauge::kMax) wiring_.gauge.SetProgress(0);
    });
    connect(proof_, &WriteProof::ReadDone, this, [this](int days) {
        wiring_.grid_model.ClearMarks();
        Settle();
        wiring_.say(FromUtf8(texts::kReadDone).arg(DaysText(days)));
    });
    connect(proof_, &WriteProof::CodesListed, this,
            [this] { wiring_.say(FromUtf8(texts::kCodesListed)); });
    connect(proof_, &WriteProof::Checked, this, &OperatorTrust::ShowCheck);
    connect(proof_, &WriteProof::Unverified, this, [this] {
        wiring_.say(FromUtf8(texts::kWriteUnverified));
        if (wiring_.gauge.Progress() == link::Gauge::kMax) wiring_.gauge.SetProgress(0);
    });
    connect(&wiring_.grid_model, &ScheduleGridModel::CellEdited, this, [this] {
        table_.Edited();
        UpdateTitle();
    });
    connect(&wiring_.grid_model, &ScheduleGridModel::dataChanged, this,
            &OperatorTrust::UpdateTitle);
}

OperatorTrust::~OperatorTrust() = default;

void OperatorTrust::Listen(link::EngineEventFanout& events) {
    events.Add(watch_);
    events.Add(proof_);
    events.Add(freeze_);
}

bool OperatorTrust::ConfirmWrite() {
    if (!ui::ConfirmWrite(wiring_.grid, profile_.day_rows, table_, *questions_)) return false;
    wiring_.grid_model.ClearMarks();
    return true;
}

void OperatorTrust::EngineStepDone(bool transmitting) {
    freeze_->EngineStepDone(transmitting);
}

void OperatorTrust::LetThroughTransmission(QObject* control) {
    freeze_->LetThrough(control);
}

void OperatorTrust::LinkClosed() {
    watch_->Stop();
    proof_->Stop();
    freeze_->EngineStepDone(false);
}

void OperatorTrust::Saved(const QString& path) {
    Settle();
    wiring_.say(FromUtf8(texts::kSaved).arg(QFileInfo(path).fileName()));
}

void OperatorTrust::Loaded(const QString& path) {
    wiring_.grid_model.ClearMarks();
    Settle();
    wiring_.say(FromUtf8(texts::kLoaded).arg(QFileInfo(path).fileName()));
}

void OperatorTrust::FixedTextsWritten() {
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
    std::vector<std::pair<int, int>> cells;
    for (const schedule::CellRef& cell : check.differing_cells)
        cells.emplace_back(cell.col, cell.row);
    wiring_.grid_model.SetMarks(cells);
    Settle();
    QString line = check.differing_days.empty()
                       ? FromUtf8(texts::kWriteVerified)
                             .arg(DaysText(static_cast<int>(check.matched_days.size())))
                       : FromUtf8(texts::kWriteDiffers).arg(DayList(check.differing_days));
    if (!check.unchecked_days.empty())
        line += FromUtf8(texts::kWriteUnchecked).arg(DayList(check.unchecked_days));
    wiring_.say(line);
}

}  // namespace ovistat::ui
