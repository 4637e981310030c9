// The decimal separator the program hands its core: the operator's locale's, as one byte, by one
// rule for every window (the schedule's cells and status lines, the chart's readout and export,
// the hatchery). Pure function, any thread.
#pragma once

#include <QLocale>

namespace ovistat::ui {

// The locale's separator when it is one ASCII character. Otherwise the point: the core's texts
// are 8-bit code page 1251 and the wire is ASCII, so such a separator cannot travel; the core
// reads a point and a comma alike.
char DecimalSeparatorOf(const QLocale& locale = QLocale::system());

}  // namespace ovistat::ui
