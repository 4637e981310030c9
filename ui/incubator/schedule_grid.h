// strngrd1: the schedule grid, a table view over the grid text store. Row 0 (the header texts)
// is shown as the view's own header, so it stays in sight while the days scroll; column 0 (the
// day numbers) is painted like header cells and cannot be edited or selected. The model follows
// the store's change listener, since the engine writes cells while it receives. Children of
// the window, UI thread; the store belongs to the window and outlives both.
#pragma once

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QString>
#include <QStyledItemDelegate>
#include <QTableView>
#include <array>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "schedule/grid_store.h"

namespace ovistat::ui {

class ScheduleGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    ScheduleGridModel(schedule::GridStore& grid, QObject* parent);
    ~ScheduleGridModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Model rows and columns are the grid's own: index(r, c) is cell (c, r).
    static bool IsFixed(const QModelIndex& index) {
        return index.row() == 0 || index.column() == 0;
    }

    // A cell the controller holds otherwise than the operator meant: `sent` is the operator's
    // text (code page 1251), `tooltip` says what was sent and what came back, as plain text.
    struct CellMark {
        int col;
        int row;
        std::string sent;
        QString tooltip;
    };
    // Marked cells are painted apart until edited or until the marks are set or cleared again.
    void SetMarks(const std::vector<CellMark>& marks);
    void ClearMarks() { SetMarks({}); }
    bool Marked(int col, int row) const;
    // A cell the operator's text was put back into, not yet written to the controller.
    bool Unwritten(int col, int row) const;
    bool HasRestorable() const;
    // Puts the operator's text back into every marked cell, each then marked as not yet written
    // (with what the controller holds in its tooltip); returns the days (rows) restored.
    std::vector<int> RestoreSent();

signals:
    // The operator changed a cell's text (the engine's and the file's writes do not come here).
    void CellEdited(int col, int row);
    void MarksChanged();

private:
    enum class MarkKind { kDiffers, kUnwritten };
    struct Mark {
        MarkKind kind;
        std::string sent;
        QString tooltip;
    };
    void CellChanged(int col, int row);
    void Repaint(const std::set<std::pair<int, int>>& cells);

    schedule::GridStore& grid_;
    std::map<std::pair<int, int>, Mark> marks_;
};

// Paints a fixed cell as a header section, with its text wrapped and, where it still does not
// fit, in a smaller size of the same font.
void PaintFixedCell(QPainter& painter, const QRect& rect, const QString& text,
                    const QWidget& widget, bool horizontal_header);

class FixedHeaderView : public QHeaderView {
    Q_OBJECT
public:
    explicit FixedHeaderView(QWidget* parent);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical_index) const override;
};

class FixedColumnDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

class ScheduleGridView : public QTableView {
    Q_OBJECT
public:
    ScheduleGridView(QWidget* parent, schedule::GridStore& grid,
                     const std::array<int, 7>& column_widths, int row_height);
    ScheduleGridModel* GridModel() const { return model_; }

private:
    ScheduleGridModel* model_;
};

}  // namespace ovistat::ui
