#include "ui/kit/cursor_blink_rest.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>
#include <utility>

namespace ovistat::ui {

CursorBlinkRest::CursorBlinkRest(QObject* parent, std::chrono::milliseconds rest_after)
    : QObject(parent), blink_ms_(QGuiApplication::styleHints()->cursorFlashTime()) {
    if (blink_ms_ <= 0) return;
    rest_.setSingleShot(true);
    rest_.setInterval(rest_after);
    connect(&rest_, &QTimer::timeout, this, &CursorBlinkRest::Rest);
    rest_.start();
    QCoreApplication::instance()->installEventFilter(this);
}

// The application forgets a filter that is gone by itself. Made as the application's child, this
// goes after the application has already left: nothing is left to restore then.
CursorBlinkRest::~CursorBlinkRest() {
    if (resting_ && QCoreApplication::instance() != nullptr) {
        QGuiApplication::styleHints()->setCursorFlashTime(blink_ms_);
    }
}

bool CursorBlinkRest::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::FocusIn:
            Wake();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void CursorBlinkRest::Rest() {
    resting_ = true;
    // Every text control follows the change: the cursor stays shown and its timer stops.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

void CursorBlinkRest::Wake() {
    // Once per event that counts, at the cost of restarting a timer.
    rest_.start();
    if (!std::exchange(resting_, false)) return;
    QGuiApplication::styleHints()->setCursorFlashTime(blink_ms_);
}

}  // namespace ovistat::ui
