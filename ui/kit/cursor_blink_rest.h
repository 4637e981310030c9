// The text cursor rests after a while without the operator's input: it stops blinking and shows
// steadily, as on the desktops that time their blinking out, and blinks again at the next key,
// click or focus change. A blinking cursor wakes the program twice a second, so a window left
// alone with the port selector focused would never sleep. One per application, made by
// SetUpApplication and owned by the application object; UI thread.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

namespace ovistat::ui {

class CursorBlinkRest final : public QObject {
public:
    static constexpr std::chrono::milliseconds kRestAfter{10'000};

    explicit CursorBlinkRest(QObject* parent, std::chrono::milliseconds rest_after = kRestAfter);
    ~CursorBlinkRest() override;

    // Whether the cursor rests now (it never blinked when the platform turned blinking off).
    bool Resting() const { return resting_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Rest();
    void Wake();

    QTimer rest_;
    int blink_ms_ = 0;  // the platform's flash time, restored on input
    bool resting_ = false;
};

}  // namespace ovistat::ui
