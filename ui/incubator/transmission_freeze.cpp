/*
 * Blocks the operator's mouse, keyboard, wheel and touch input during a transmission through an
 * event filter on the application object. An "S" message turns on the filter and the busy cursor
 * if the program transmits; the first step report with transmitting false turns both off. active_
 * pairs the two calls, so a repeated start or end has no effect.
 */
#include "ui/incubator/transmission_freeze.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QWindow>

namespace ovistat::ui {
namespace {

bool IsOperatorInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        default:
            return false;
    }
}

}  // namespace

TransmissionFreeze::TransmissionFreeze(bool transmits, QObject* parent)
    : QObject(parent), transmits_(transmits) {}

// Destroyed in mid-transmission, the object must still give back the override cursor, which
// belongs to the whole application.
TransmissionFreeze::~TransmissionFreeze() {
    End();
}

void TransmissionFreeze::MessageStarted(char letter) {
    if (transmits_ && letter == 'S') Begin();
}

void TransmissionFreeze::EngineStepDone(bool transmitting) {
    if (!transmitting) End();
}

void TransmissionFreeze::Begin() {
    // Qt stacks override cursors: a second push would outlast the single restore in End().
    if (active_) return;
    active_ = true;
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

void TransmissionFreeze::End() {
    if (!active_) return;
    active_ = false;
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
}

// The window system's input reaches the window first and is passed on to the widget it is for,
// through this filter again: the widget decides.
bool TransmissionFreeze::eventFilter(QObject* watched, QEvent* event) {
    // The let-through control is matched by identity, so a child widget inside it would still be
    // blocked.
    if (active_ && IsOperatorInput(event->type()) && qobject_cast<QWindow*>(watched) == nullptr &&
        (let_through_ == nullptr || watched != let_through_)) {
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace ovistat::ui
