// Places a container's controls at their design places and moves or stretches them by their
// anchors when the container outgrows its design size, so a larger window shows more grid and a
// larger chart and nothing is cut off. One per container, owned by it; UI thread.
#pragma once

#include <QLayout>
#include <QList>
#include <functional>

#include "variant/variant_profile.h"

namespace ovistat::ui {

class DesignLayout : public QLayout {
public:
    // `reference` tells the size the container has while the window is at its design size.
    DesignLayout(QWidget* container, std::function<QSize()> reference);
    ~DesignLayout() override;

    void AddPlaced(QWidget* widget, const variant::Place& place);

    // The control's rectangle at the design size: its place, cut to the container where the
    // design lets it run past an edge (the panel and the chart do).
    static QRect DesignRect(const variant::Place& place, QSize preferred, QSize container);
    // What DesignRect needs as `preferred`: the item's size hint, asked only when the place
    // leaves a side to it.
    static QSize PreferredSize(const variant::Place& place, const QLayoutItem& item);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return static_cast<int>(entries_.size()); }
    QSize sizeHint() const override { return reference_(); }
    QSize minimumSize() const override { return {0, 0}; }
    void setGeometry(const QRect& contents) override;

private:
    struct Entry {
        QLayoutItem* item;
        variant::Place place;
    };
    std::function<QSize()> reference_;
    QList<Entry> entries_;
};

}  // namespace ovistat::ui
