/*
 * Shows an error in a modal box, and ends messages with a full stop where needed.
 */
#include "ui/kit/error_display.h"

#include <QMessageBox>

#include "ui/kit/ui_texts.h"

namespace ovistat::ui {

void MessageBoxErrorDisplay::Show(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(texts::kApplicationTitle), text,
                    QMessageBox::Ok, parent_);
    box.setObjectName("ErrorBox");
    box.exec();
}

QString WithFullStop(const QString& message) {
    // "Saved" becomes "Saved."; "(none)" stays, as ")" sorts before ".".
    if (!message.isEmpty() && message.back() > u'.') return message + u'.';
    return message;
}

}  // namespace ovistat::ui
