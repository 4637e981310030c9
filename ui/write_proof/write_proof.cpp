#include "ui/write_proof/write_proof.h"

#include <algorithm>

namespace ovistat::ui {

WriteProof::WriteProof(const link::ProtocolProfile& profile, const schedule::GridStore& grid,
                       int day_rows, std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent), profile_(profile), grid_(grid), day_rows_(day_rows) {
    timer_.setSingleShot(true);
    timer_.setInterval(timeout);
    // The stage stays: a read-back that decodes late is still compared.
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (stage_ == Stage::kReadBack) emit Unverified();
    });
}

void WriteProof::MessageStarted(char letter) {
    if (letter == 'E' && stage_ == Stage::kSent) {
        stage_ = Stage::kEndSeen;
    } else if (letter == 'S' && profile_.list_codes_on_s) {
        // What the listing shows, in the form a transmission would carry it.
        sent_ = schedule::CodesToSend(grid_, profile_.turn_scale);
        KeepSentTexts();
        stage_ = Stage::kListed;
        emit CodesListed();
    } else if (stage_ == Stage::kReadBack && timer_.isActive()) {
        // The reply has begun; it gets the time-out again to arrive whole.
        timer_.start();
    }
}

void WriteProof::CommandSent(char command) {
    if (command == 'R') {
        if (stage_ == Stage::kEndSeen) {
            stage_ = Stage::kReadBack;
            timer_.start();
        } else if (stage_ == Stage::kListed) {
            // The operator's own read after a listing: the answer watch tells if it goes
            // unanswered.
            stage_ = Stage::kReadBack;
        } else {
            stage_ = Stage::kRead;
            timer_.stop();
        }
        return;
    }
    // The transmission's own "E" keeps the write going; any other command starts afresh.
    if (command == 'E' && stage_ == Stage::kSent) return;
    stage_ = Stage::kNone;
    timer_.stop();
}

void WriteProof::Stop() {
    timer_.stop();
    stage_ = Stage::kNone;
}

void WriteProof::ScheduleSent(const schedule::SentCodes& sent) {
    sent_ = sent;
    KeepSentTexts();
    stage_ = Stage::kSent;
}

void WriteProof::KeepSentTexts() {
    sent_texts_.clear();
    for (int row = 0; row <= day_rows_; ++row) {
        for (int col = 0; col < schedule::kColCount; ++col)
            sent_texts_.push_back(grid_.Cell(col, row));
    }
}

const std::string& WriteProof::SentText(int col, int row) const {
    static const std::string kNone;
    const auto at =
        static_cast<std::size_t>(row) * schedule::kColCount + static_cast<std::size_t>(col);
    if (col < 0 || col >= schedule::kColCount || row < 0 || at >= sent_texts_.size()) return kNone;
    return sent_texts_[at];
}

void WriteProof::ScheduleDecoded(const schedule::ScheduleCodes& codes, int first_group,
                                 int last_group) {
    // The decode repeats for every later event of the same reply; only the first one counts.
    if (stage_ == Stage::kReadBack) {
        timer_.stop();
        stage_ = Stage::kNone;
        emit Checked(schedule::CheckWrite(sent_, day_rows_, codes, first_group, last_group));
    } else if (stage_ == Stage::kRead) {
        stage_ = Stage::kNone;
        emit ReadDone(std::min(last_group - 1, day_rows_));
    }
}

}  // namespace ovistat::ui
