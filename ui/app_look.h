// The program's look beyond the layout: its font, the status label's larger font, captions kept
// inside their buttons, and the window icon (drawn here, not shipped as a picture). Called while
// the application and the window are built, UI thread.
#pragma once

#include <QFont>
#include <QIcon>
#include <QSize>

class QAbstractButton;

namespace ovistat::ui {

// Tahoma at 8 points (11 pixels) where it is installed; else DejaVu Sans in its condensed face at
// the same pixel size, which keeps the Cyrillic captions about as wide as Tahoma's.
QFont ApplicationFont();
// The status label's font: the same family at 19 pixels.
QFont StatusLabelFont(const QFont& base);
// Shrinks the caption's font a pixel at a time, down to a floor, until the caption fits a
// control of `size`; the design sizes were chosen for Tahoma's metrics.
void FitCaption(QAbstractButton& control, QSize size);
QIcon WindowIcon();

}  // namespace ovistat::ui
