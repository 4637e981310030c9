// Ends the program on SIGTERM, SIGINT and SIGHUP (a session's logout, systemctl, kill, Ctrl-C,
// a closed terminal) the way closing its windows does: every window is closed and the event loop
// left, so what the program does on its way out (the history's last event and its queue, the
// broker's clean "offline", the serial port's close) happens as it does for the close button.
// The signal handler only writes a byte into a pipe; the event loop reads it. The same signal a
// second time ends the program at once, the default way. On Windows the console's Ctrl+C,
// Ctrl+Break and closing stand for them. UI thread; one per program, made after
// the application object and kept for its whole run by whoever runs the event loop.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace ovistat::ui {

class CloseOnSignals : public QObject {
    Q_OBJECT
public:
    // `close` runs on the UI thread at the first signal; by default it closes every window and
    // quits the event loop.
    explicit CloseOnSignals(std::function<void()> close = {}, QObject* parent = nullptr);
    // Puts back the handlers that were there before.
    ~CloseOnSignals() override;
    CloseOnSignals(const CloseOnSignals&) = delete;
    CloseOnSignals& operator=(const CloseOnSignals&) = delete;

    // The signal that began the close; 0 while none has come.
    int Received() const { return received_; }
    // The first signal heard begins the close; later ones do nothing here. UI thread.
    void Heard(int signal_number);

private:
    void Drain();

    std::function<void()> close_;
    QSocketNotifier* notifier_ = nullptr;
    int received_ = 0;
};

}  // namespace ovistat::ui
