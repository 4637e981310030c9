// The window while the schedule is transmitted: the codes go out paced over the event loop for
// about four seconds, and a click or key meanwhile (a second "Записати", an edit of the table
// being sent) would act in the middle of it. This shows the busy cursor for the length of it and
// drops, not replays, the operator's input meanwhile; only the control it is told to let through
// (Disconnect) takes clicks and keys. Owned by the window, UI thread.
#pragma once

#include <QObject>
#include <QPointer>

#include "link/engine_events.h"

namespace ovistat::ui {

class TransmissionFreeze : public QObject, public link::EngineEvents {
    Q_OBJECT
public:
    // `transmits`: the program answers the controller's "S" with a transmission.
    TransmissionFreeze(bool transmits, QObject* parent);
    ~TransmissionFreeze() override;

    void MessageStarted(char letter) override;
    // After every receive notification and every step of the write: once the engine no longer
    // transmits, the window takes input again.
    void EngineStepDone(bool transmitting);
    // `control` takes the operator's input while the freeze holds.
    void LetThrough(QObject* control) { let_through_ = control; }

    bool Active() const { return active_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Begin();
    void End();

    bool transmits_;
    bool active_ = false;
    QPointer<QObject> let_through_;
};

}  // namespace ovistat::ui
