// The widget boundary of the core's 8-bit texts: code page 1251 bytes to QString and back. A
// character the code page lacks becomes "?". Pure functions, UI thread (the converters are not
// shared between threads).
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace ovistat::ui {

QString FromCp1251(std::string_view bytes);
std::string ToCp1251(const QString& text);

}  // namespace ovistat::ui
