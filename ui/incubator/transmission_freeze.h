// The window while the schedule is transmitted: the transmission runs inside one receive
// notification with the event loop stopped, so clicks and key presses queue up meanwhile and
// would all run when it ends (a second "Записати" included). This shows the busy cursor for the
// length of it and drops, not replays, the input queued meanwhile. Owned by the window, UI
// thread.
#pragma once

#include <QObject>

#include "link/engine_events.h"

namespace ovistat::ui {

class TransmissionFreeze : public QObject, public link::EngineEvents {
    Q_OBJECT
public:
    // `transmits`: the program answers the controller's "S" with a transmission.
    TransmissionFreeze(bool transmits, QObject* parent);
    ~TransmissionFreeze() override;

    void MessageStarted(char letter) override;
    // Called when the receive notification has returned: input that arrived during the
    // transmission is taken off the queue and thrown away, then the window takes input again.
    void NotificationDone();

    bool Active() const { return active_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Begin();
    void End();

    bool transmits_;
    bool active_ = false;
};

}  // namespace ovistat::ui
