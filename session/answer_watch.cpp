/*
 * Keeps at most one wait: a newer command replaces the pending one, a message start or Stop drops
 * it, and Expire reports it once its deadline has come.
 */
#include "session/answer_watch.h"

namespace ovistat::session {

void AnswerWatch::MessageStarted(char letter) {
    deadline_.reset();
    waiting_for_ = 0;
    end_letter_ = letter == 'E';
}

void AnswerWatch::Stop() {
    deadline_.reset();
    waiting_for_ = 0;
    end_letter_ = false;
}

void AnswerWatch::CommandSent(char command, std::int64_t now_ms) {
    const bool read_back = command == 'R' && end_letter_;
    end_letter_ = false;
    // "D" waits for nothing, and stops waiting for what came before it.
    if (command == 'D' || read_back) {
        deadline_.reset();
        waiting_for_ = 0;
        return;
    }
    waiting_for_ = command;
    deadline_ = now_ms + timeout_ms_;
}

void AnswerWatch::Expire(std::int64_t now_ms) {
    if (!deadline_ || now_ms < *deadline_) return;
    // Copied and cleared before the call, so a command sent from inside CommandUnanswered starts a
    // wait that stays.
    const char command = waiting_for_;
    deadline_.reset();
    waiting_for_ = 0;
    if (command != 0) out_.CommandUnanswered(command);
}

}  // namespace ovistat::session
