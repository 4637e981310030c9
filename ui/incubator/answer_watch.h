// The answer watch: after a command that waits for the controller ("K" at Connect, "R", "S",
// "G") and after a transmission (which waits for "E"), tells when no reply message has begun
// within the time-out. It only reports: a reply that comes later is handled as always. The
// read-back after "E" is the write proof's to watch. Owned by the window, UI thread.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

#include "link/engine_events.h"

namespace ovistat::ui {

class AnswerWatch : public QObject, public link::EngineEvents {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTimeout{5000};

    AnswerWatch(std::chrono::milliseconds timeout, QObject* parent);

    void MessageStarted(char letter) override;
    void CommandSent(char command) override;
    // Waits for nothing any more.
    void Stop();

signals:
    // `command` got no reply within the time-out.
    void NoAnswer(char command);

private:
    QTimer timer_;
    char waiting_for_ = 0;
    bool end_letter_ = false;  // the last message began with "E": its "R" is the read-back
};

}  // namespace ovistat::ui
