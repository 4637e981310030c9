// What the window itself tells its recorders happened, beyond what the engine tells: the
// operator connected or disconnected, the device vanished, the chart was cleared, the table was
// saved or loaded, an error went to the status bar. The window calls its listeners on the UI
// thread, right after the happening; the listeners are owned outside the window and outlive it.
#pragma once

#include <QString>

namespace ovistat::ui {

enum class WindowEvent {
    kConnected,     // detail: the port
    kDisconnected,  // detail: the port
    kDeviceLost,    // detail: the system's message
    kChartCleared,
    kFileSaved,     // detail: the file's name
    kFileLoaded,    // detail: the file's name
    kReceiveError,  // detail: the status bar's line
};

class WindowListener {
public:
    virtual ~WindowListener() = default;
    virtual void WindowEventHappened(WindowEvent event, const QString& detail) = 0;
};

}  // namespace ovistat::ui
