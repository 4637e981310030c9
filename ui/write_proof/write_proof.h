// The write proof: follows a write through the engine's events to the read-back that follows it
// and compares what came back with what went out (schedule/write_check.h). The main program's
// write is the transmission, read back on the controller's "E"; the compact program lists the
// codes for the operator to enter instead, and its next read is checked against them. A plain
// read is reported too, with the days it showed. Owned by the window, UI thread.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <string>
#include <vector>

#include "link/engine_events.h"
#include "link/protocol_profile.h"
#include "schedule/grid_store.h"
#include "schedule/write_check.h"

namespace ovistat::ui {

class WriteProof : public QObject, public link::EngineEvents {
    Q_OBJECT
public:
    // `day_rows`: the days the grid shows, the days a write is meant to carry.
    WriteProof(const link::ProtocolProfile& profile, const schedule::GridStore& grid, int day_rows,
               std::chrono::milliseconds timeout, QObject* parent);

    void MessageStarted(char letter) override;
    void CommandSent(char command) override;
    void ScheduleSent(const schedule::SentCodes& sent) override;
    void ScheduleDecoded(const schedule::ScheduleCodes& codes, int first_group,
                         int last_group) override;
    // Follows no write or read any more.
    void Stop();
    // The text cell (col, row) had when the last write or listing went out: what the operator
    // meant the controller to hold there.
    const std::string& SentText(int col, int row) const;

signals:
    // A read that was no write's read-back decoded; `days` of it are shown.
    void ReadDone(int days);
    // The compact program listed the codes a write would carry.
    void CodesListed();
    // A write's read-back decoded.
    void Checked(const schedule::WriteCheck& check);
    // The read-back after "E" did not decode within the time-out: the write is unverified.
    void Unverified();

private:
    enum class Stage { kNone, kSent, kEndSeen, kListed, kReadBack, kRead };

    const link::ProtocolProfile& profile_;
    const schedule::GridStore& grid_;
    int day_rows_;
    QTimer timer_;
    Stage stage_ = Stage::kNone;
    schedule::SentCodes sent_;
    // The grid's texts beside the codes, columns 0 to 6 of rows 0 to day_rows_.
    std::vector<std::string> sent_texts_;
    void KeepSentTexts();
};

}  // namespace ovistat::ui
