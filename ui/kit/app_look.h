// The program's look beyond the layout: its font, the status label's larger font, captions kept
// inside their buttons, and the window icon (drawn here, not shipped as a picture). Called while
// the application and the window are built, UI thread.
#pragma once

#include <QFont>
#include <QIcon>
#include <QSize>
#include <QString>

class QAbstractButton;
class QApplication;

namespace ovistat::ui {

// Title, font, icon and Qt's own translations of the application, and the text cursor's rest
// (CursorBlinkRest); every program and the window tests call it first.
void SetUpApplication(QApplication& application);
// After the toolkit took its own options, whatever is left of argv is no option of anybody's: the
// usage goes to stderr and the program ends (exit code 2). False when nothing is left.
bool RefuseLeftoverArguments(const QString& usage);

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
