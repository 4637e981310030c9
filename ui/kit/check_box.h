// The window's check boxes. The whole box takes a click, its empty space right of the caption
// included, as the check boxes the window was designed with did; Qt's own answer only over the
// indicator and the caption. Children of the window, UI thread.
#pragma once

#include <QCheckBox>

namespace ovistat::ui {

class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace ovistat::ui
