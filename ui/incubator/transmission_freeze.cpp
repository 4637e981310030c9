#include "ui/incubator/transmission_freeze.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>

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

TransmissionFreeze::~TransmissionFreeze() {
    End();
}

void TransmissionFreeze::MessageStarted(char letter) {
    if (transmits_ && letter == 'S') Begin();
}

void TransmissionFreeze::NotificationDone() {
    if (!active_) return;
    // The input queued while the loop stood still is delivered now, into the filter. Nothing of
    // the engine can run meanwhile: the port's next notification comes only after this one has
    // returned.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    End();
}

void TransmissionFreeze::Begin() {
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

bool TransmissionFreeze::eventFilter(QObject* watched, QEvent* event) {
    if (active_ && IsOperatorInput(event->type())) return true;
    return QObject::eventFilter(watched, event);
}

}  // namespace ovistat::ui
