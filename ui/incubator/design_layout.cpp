#include "ui/incubator/design_layout.h"

#include <QWidget>
#include <algorithm>

namespace ovistat::ui {
namespace {

// Kept free at an edge where a control had to be cut to fit.
constexpr int kFitMargin = 4;

}  // namespace

QSize DesignLayout::PreferredSize(const variant::Place& place, const QLayoutItem& item) {
    // Asking a container for its preferred size would ask its layout for the reference size,
    // which may depend on the container's own place: only controls sized by content are asked.
    if (place.width > 0 && place.height > 0) return {};
    return item.sizeHint();
}

DesignLayout::DesignLayout(QWidget* container, std::function<QSize()> reference)
    : QLayout(container), reference_(std::move(reference)) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

DesignLayout::~DesignLayout() {
    for (const Entry& entry : entries_)
        delete entry.item;
}

void DesignLayout::AddPlaced(QWidget* widget, const variant::Place& place) {
    addChildWidget(widget);
    entries_.push_back({new QWidgetItem(widget), place});
    invalidate();
}

QRect DesignLayout::DesignRect(const variant::Place& place, QSize preferred, QSize container) {
    const int width = place.width > 0 ? place.width : preferred.width();
    const int height = place.height > 0 ? place.height : preferred.height();
    int left = place.x;
    int top = place.y;
    int right = left + width;
    int bottom = top + height;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right > container.width()) right = std::max(left + 1, container.width() - kFitMargin);
    if (bottom > container.height()) bottom = std::max(top + 1, container.height() - kFitMargin);
    return QRect(left, top, right - left, bottom - top);
}

void DesignLayout::addItem(QLayoutItem* item) {
    // Items without a place keep the place they have; the layout reads no kind.
    const QRect now = item->geometry();
    entries_.push_back({item,
                        {"", variant::ControlKind::kPanel, "", now.x(), now.y(), now.width(),
                         now.height(), variant::kTopLeft}});
}

QLayoutItem* DesignLayout::itemAt(int index) const {
    return index >= 0 && index < entries_.size() ? entries_[index].item : nullptr;
}

QLayoutItem* DesignLayout::takeAt(int index) {
    if (index < 0 || index >= entries_.size()) return nullptr;
    QLayoutItem* item = entries_[index].item;
    entries_.removeAt(index);
    return item;
}

void DesignLayout::setGeometry(const QRect& contents) {
    QLayout::setGeometry(contents);
    // Design places count from the container's outer corner, a panel's bevel included.
    const QRect rect = parentWidget() != nullptr ? parentWidget()->rect() : contents;
    const QSize reference = reference_();
    // Below the design size nothing shrinks: the window then cuts, as any fixed layout does.
    const int grow_x = std::max(0, rect.width() - reference.width());
    const int grow_y = std::max(0, rect.height() - reference.height());
    for (const Entry& entry : entries_) {
        const unsigned anchors = entry.place.anchors;
        QRect r = DesignRect(entry.place, PreferredSize(entry.place, *entry.item), reference);
        if (anchors & variant::kRight) {
            if (anchors & variant::kLeft) {
                r.setWidth(r.width() + grow_x);
            } else {
                r.translate(grow_x, 0);
            }
        }
        if (anchors & variant::kBottom) {
            if (anchors & variant::kTop) {
                r.setHeight(r.height() + grow_y);
            } else {
                r.translate(0, grow_y);
            }
        }
        // Straight to the widget: a layout item would shrink a fixed-height button to its hint.
        if (QWidget* widget = entry.item->widget()) {
            widget->setGeometry(r.translated(rect.topLeft()));
        } else {
            entry.item->setGeometry(r.translated(rect.topLeft()));
        }
    }
}

}  // namespace ovistat::ui
