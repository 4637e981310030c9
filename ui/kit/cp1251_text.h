// The widget boundary of the core's 8-bit texts: code page 1251 bytes to QString and back (and
// the window's UTF-8 constants to QString). A character the code page lacks becomes "?", and so
// does the one byte without a character (0x98). Pure functions, any thread.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace ovistat::ui {

QString FromCp1251(std::string_view bytes);
// The window's own texts are UTF-8 constants.
QString FromUtf8(std::string_view text);
std::string ToCp1251(const QString& text);

}  // namespace ovistat::ui
