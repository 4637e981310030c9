#include "session/write_proof.h"

#include <algorithm>

namespace ovistat::session {

WriteProof::WriteProof(const link::ProtocolProfile& profile, const schedule::GridStore& grid,
                       int day_rows, std::chrono::milliseconds timeout, SessionEvents& out)
    : profile_(profile),
      grid_(grid),
      day_rows_(day_rows),
      timeout_ms_(timeout.count()),
      out_(out) {}

void WriteProof::MessageStarted(char letter, std::int64_t now_ms) {
    if (letter == 'E' && stage_ == Stage::kSent) {
        stage_ = Stage::kEndSeen;
    } else if (letter == 'S' && profile_.list_codes_on_s) {
        // What the listing shows, in the form a transmission would carry it.
        sent_ = schedule::CodesToSend(grid_, profile_.turn_scale);
        stage_ = Stage::kListed;
        transmitted_ = false;
        deadline_.reset();
        out_.CodesListed();
    } else if (stage_ == Stage::kReadBack && deadline_) {
        // The reply has begun; it gets the time-out again to arrive whole.
        deadline_ = now_ms + timeout_ms_;
    }
}

void WriteProof::CommandSent(char command, std::int64_t now_ms) {
    if (command == 'R') {
        if (stage_ == Stage::kEndSeen) {
            stage_ = Stage::kReadBack;
            deadline_ = now_ms + timeout_ms_;
        } else if (stage_ == Stage::kListed) {
            // The operator's own read after a listing: the answer watch tells if it goes
            // unanswered.
            stage_ = Stage::kReadBack;
        } else {
            stage_ = Stage::kRead;
            deadline_.reset();
        }
        return;
    }
    // The transmission's own "E" keeps the write going; any other command starts afresh.
    if (command == 'E' && stage_ == Stage::kSent) return;
    stage_ = Stage::kNone;
    deadline_.reset();
}

void WriteProof::Stop() {
    deadline_.reset();
    stage_ = Stage::kNone;
}

void WriteProof::ScheduleSent(const schedule::SentCodes& sent) {
    sent_ = sent;
    stage_ = Stage::kSent;
    transmitted_ = true;
    deadline_.reset();
}

void WriteProof::ScheduleDecoded(const schedule::ScheduleCodes& codes, int first_group,
                                 int last_group) {
    const ScheduleReadBack read{codes, first_group, last_group,
                                std::min(last_group - 1, day_rows_)};
    if (stage_ == Stage::kReadBack) {
        deadline_.reset();
        stage_ = Stage::kNone;
        const schedule::WriteCheck check =
            schedule::CheckWrite(sent_, day_rows_, codes, first_group, last_group);
        const WriteOutcome outcome{check, read, transmitted_};
        if (check.differing_days.empty()) {
            out_.WriteVerified(outcome);
        } else {
            out_.WriteMismatched(outcome);
        }
    } else if (stage_ == Stage::kRead) {
        stage_ = Stage::kNone;
        out_.ScheduleReadComplete(read);
    }
}

void WriteProof::Expire(std::int64_t now_ms) {
    if (!deadline_ || now_ms < *deadline_) return;
    deadline_.reset();
    // The stage stays: a read-back that decodes late is still compared.
    if (stage_ == Stage::kReadBack) out_.WriteUnverified();
}

}  // namespace ovistat::session
