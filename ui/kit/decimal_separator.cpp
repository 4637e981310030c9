/*
 * Reduces the locale's separator string to one char; an empty, longer or non-ASCII one gives a
 * point.
 */
#include "ui/kit/decimal_separator.h"

namespace ovistat::ui {

char DecimalSeparatorOf(const QLocale& locale) {
    const QString point = locale.decimalPoint();
    if (point.size() == 1 && point[0].unicode() < 0x80)
        return static_cast<char>(point[0].unicode());
    return '.';
}

}  // namespace ovistat::ui
