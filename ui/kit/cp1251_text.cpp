#include "ui/kit/cp1251_text.h"

#include "schedule/cp1251.h"

namespace ovistat::ui {

// The core's table, not Qt's converter: Qt names code pages only when built with ICU, which its
// Windows build is not, and one table keeps the bytes the same on every system.
QString FromCp1251(std::string_view bytes) {
    return FromUtf8(schedule::Cp1251ToUtf8(bytes));
}

std::string ToCp1251(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return schedule::Utf8ToCp1251(std::string_view(utf8.constData(), utf8.size()));
}

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace ovistat::ui
