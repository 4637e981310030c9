/*
 * Builds the POSIX serial port and gives it a poster that queues each task on the thread `context`
 * lives in.
 */
#include "ui/system_port.h"

#include <QMetaObject>
#include <QObject>
#include <functional>

#include "link/posix_serial_port.h"

namespace ovistat::ui {

std::unique_ptr<link::SerialPort> MakeSystemPort(QObject* context) {
    return std::make_unique<link::PosixSerialPort>([context](std::function<void()> task) {
        QMetaObject::invokeMethod(context, std::move(task), Qt::QueuedConnection);
    });
}

}  // namespace ovistat::ui
