// What the window itself tells its recorders happened, beyond the session's facts: the chart was
// cleared, the table was saved or loaded, an error went to the status bar. The window calls its
// listeners on the UI thread, right after the happening; each listens while its attachment lives.
#pragma once

#include <QString>

namespace ovistat::ui {

enum class WindowEvent {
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
