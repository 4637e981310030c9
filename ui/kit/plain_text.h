// Text that came from outside (the network, a file) shown as it is, never as markup: Qt takes a
// tooltip, and a label in its automatic format, that looks like HTML for rich text, which would
// let a sender draw headings or load pictures from this computer's disk. Pure functions, UI
// thread.
#pragma once

#include <QString>

namespace ovistat::ui {

// A tooltip that shows `text` literally, its line breaks kept; empty for empty text.
QString PlainToolTip(const QString& text);

}  // namespace ovistat::ui
