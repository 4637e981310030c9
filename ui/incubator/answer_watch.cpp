/*
 * Holds one pending command letter and a single-shot timer: a sent command arms both, the start of
 * any message disarms them, and a timer that runs out emits NoAnswer.
 */
#include "ui/incubator/answer_watch.h"

namespace ovistat::ui {

AnswerWatch::AnswerWatch(std::chrono::milliseconds timeout, QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setInterval(timeout);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Cleared before the signal, so a command sent from a slot keeps its own letter.
        const char command = waiting_for_;
        waiting_for_ = 0;
        if (command != 0) emit NoAnswer(command);
    });
}

void AnswerWatch::MessageStarted(char letter) {
    end_letter_ = letter == 'E';
    timer_.stop();
    waiting_for_ = 0;
}

void AnswerWatch::Stop() {
    timer_.stop();
    waiting_for_ = 0;
    end_letter_ = false;
}

void AnswerWatch::CommandSent(char command) {
    const bool read_back = command == 'R' && end_letter_;
    // Spent by one command: after "E", a second "R" is timed again.
    end_letter_ = false;
    // "D" waits for nothing, and stops waiting for what came before it.
    if (command == 'D' || read_back) {
        timer_.stop();
        waiting_for_ = 0;
        return;
    }
    waiting_for_ = command;
    timer_.start();
}

}  // namespace ovistat::ui
