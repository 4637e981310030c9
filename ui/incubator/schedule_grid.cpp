/*
 * Puts the grid text store on screen as a Qt table whose first row and first column look like
 * header sections. The model holds no texts of its own: reads go to the store, and an edit goes
 * into the store and comes back through the change listener, which tells the view what to repaint.
 * Beside the store it keeps a map of marks keyed by column and row, which gives cells their colour
 * and tooltip and supplies the texts for a restore. The view's constructor ties model, header and
 * delegate together and must set the model before it touches rows or columns.
 */
#include "ui/incubator/schedule_grid.h"

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QStyleOptionHeader>

#include "ui/kit/cp1251_text.h"
#include "ui/kit/ui_texts.h"

namespace ovistat::ui {
namespace {

constexpr int kTextInset = 2;
// The smallest size a fixed text is shrunk to before it is left to be cut.
constexpr int kSmallestPixelSize = 8;
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
// A cell or header shows no more than a column can hold: a 64 KiB line from a file would
// otherwise cost seconds of text layout at every paint. The editor gets the whole text.
constexpr std::size_t kShownBytes = 256;

// The cut is made on bytes before decoding; code page 1251 has one byte per character, so it
// cannot split one.
QString Shown(std::string_view cell) {
    return FromCp1251(cell.substr(0, kShownBytes));
}

// Tries sizes downwards one pixel at a time and stops at the first that fits: from 11 it tries 11,
// 10, 9 and 8, and stays at 8 if none fits. A font set in points reports no pixel size, so the
// search then starts from its line height less 2.
QFont FittingFont(const QFont& base, const QString& text, const QRect& area) {
    QFont font = base;
    int size = font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height() - 2;
    for (; size >= kSmallestPixelSize; --size) {
        font.setPixelSize(size);
        const QRect needed = QFontMetrics(font).boundingRect(area, kTextFlags, text);
        // Width is tested as well as height because wrapping breaks only between words: one long
        // word can stick out sideways while the height still fits.
        if (needed.width() <= area.width() && needed.height() <= area.height()) break;
    }
    return font;
}

}  // namespace

ScheduleGridModel::ScheduleGridModel(schedule::GridStore& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid) {
    grid_.SetChangeListener([this](int col, int row) { CellChanged(col, row); });
}

ScheduleGridModel::~ScheduleGridModel() {
    // The listener captured this model's bare pointer and the store lives longer, so a later write
    // would otherwise call into a destroyed model.
    grid_.SetChangeListener(nullptr);
}

int ScheduleGridModel::rowCount(const QModelIndex& parent) const {
    // Cells have no children, so a valid parent must report zero, here and in columnCount.
    return parent.isValid() ? 0 : grid_.RowCount();
}

int ScheduleGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : grid_.ColCount();
}

QVariant ScheduleGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) return Shown(grid_.Cell(index.column(), index.row()));
    // Whatever the editor hands back replaces the whole cell in setData, so a shortened text here
    // would lose the tail of a long cell.
    if (role == Qt::EditRole) return FromCp1251(grid_.Cell(index.column(), index.row()));
    const auto mark = marks_.find({index.column(), index.row()});
    if (mark != marks_.end()) {
        if (role == Qt::BackgroundRole) {
            // Red for a cell that differs, yellow for one restored but not yet written.
            return QBrush(mark->second.kind == MarkKind::kDiffers ? QColor(255, 190, 190)
                                                                  : QColor(255, 236, 160));
        }
        // Escaped: the texts are the operator's and the controller's, never markup.
        if (role == Qt::ToolTipRole) {
            // The paragraph tag makes Qt read the tooltip as rich text, and the style keeps the
            // line breaks that rich text would otherwise fold into spaces.
            return QStringLiteral("<p style='white-space:pre'>") +
                   mark->second.tooltip.toHtmlEscaped() + QStringLiteral("</p>");
        }
    }
    return {};
}

bool ScheduleGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || IsFixed(index)) return false;
    const std::string text = ToCp1251(value.toString());
    // Closing the editor on an unchanged text counts as success but is no edit: the mark stays and
    // no signal goes out.
    if (text == grid_.Cell(index.column(), index.row())) return true;
    // An edit settles a differing cell; a restored one stays not yet written.
    const auto mark = marks_.find({index.column(), index.row()});
    if (mark != marks_.end() && mark->second.kind == MarkKind::kDiffers) {
        // The mark goes before the text is stored, so whoever reads the cell on the store's
        // announcement finds it unmarked. A slot of MarksChanged, in turn, still reads the old
        // text here.
        marks_.erase(mark);
        emit MarksChanged();
    }
    // The store's listener announces the change.
    grid_.SetCell(index.column(), index.row(), text);
    emit CellEdited(index.column(), index.row());
    return true;
}

// Replaces the whole set, restored cells included, and repaints the union of old and new: if (2,
// 3) was marked and only (4, 5) is now, both are announced, or the first would keep its old
// colour. For a cell listed twice the later entry wins.
void ScheduleGridModel::SetMarks(const std::vector<CellMark>& marks) {
    std::set<std::pair<int, int>> changed;
    for (const auto& [cell, mark] : marks_)
        changed.insert(cell);
    marks_.clear();
    for (const CellMark& mark : marks) {
        marks_[{mark.col, mark.row}] = Mark{MarkKind::kDiffers, mark.sent, mark.tooltip};
        changed.insert({mark.col, mark.row});
    }
    Repaint(changed);
    emit MarksChanged();
}

bool ScheduleGridModel::Marked(int col, int row) const {
    const auto mark = marks_.find({col, row});
    return mark != marks_.end() && mark->second.kind == MarkKind::kDiffers;
}

bool ScheduleGridModel::Unwritten(int col, int row) const {
    const auto mark = marks_.find({col, row});
    return mark != marks_.end() && mark->second.kind == MarkKind::kUnwritten;
}

bool ScheduleGridModel::HasRestorable() const {
    for (const auto& [cell, mark] : marks_) {
        if (mark.kind == MarkKind::kDiffers) return true;
    }
    return false;
}

// Turns each differing mark into an unwritten one in place and stores the operator's text
// directly, not through setData. The signals go out while the map is being walked, so a slot of
// CellEdited must not add or remove marks.
std::vector<int> ScheduleGridModel::RestoreSent() {
    std::set<int> days;
    std::set<std::pair<int, int>> changed;
    for (auto& [cell, mark] : marks_) {
        if (mark.kind != MarkKind::kDiffers) continue;
        const auto [col, row] = cell;
        // Has to be read before SetCell below overwrites it, since the tooltip quotes it.
        const QString held = FromCp1251(grid_.Cell(col, row));
        mark.kind = MarkKind::kUnwritten;
        // The two-argument arg() fills both places in one pass, so a "%1" inside the operator's
        // text is not taken for a place to fill.
        mark.tooltip = FromUtf8(texts::kCellUnwritten).arg(FromCp1251(mark.sent), held);
        changed.insert(cell);
        days.insert(row);
        grid_.SetCell(col, row, mark.sent);
        emit CellEdited(col, row);
    }
    Repaint(changed);
    emit MarksChanged();
    // The set makes the rows unique and ascending: restoring (1, 5), (2, 4) and (2, 5) returns 4,
    // 5.
    return {days.begin(), days.end()};
}

void ScheduleGridModel::Repaint(const std::set<std::pair<int, int>>& cells) {
    for (const auto& [col, row] : cells) {
        if (row >= grid_.RowCount()) continue;
        const QModelIndex cell = index(row, col);
        // Only colour and tooltip are announced here; a change of text reaches the view through
        // CellChanged.
        emit dataChanged(cell, cell, {Qt::BackgroundRole, Qt::ToolTipRole});
    }
}

QVariant ScheduleGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return Shown(grid_.Cell(section, 0));
    return Shown(grid_.Cell(0, section));
}

Qt::ItemFlags ScheduleGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    if (IsFixed(index)) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void ScheduleGridModel::CellChanged(int col, int row) {
    // Rows past the visible grid are kept by the store but never shown.
    if (row >= grid_.RowCount()) return;
    const QModelIndex cell = index(row, col);
    emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::EditRole});
    // The header view takes its texts from headerData and does not follow dataChanged, so a write
    // to row 0 needs its own signal.
    if (row == 0) emit headerDataChanged(Qt::Horizontal, col, col);
}

void PaintFixedCell(QPainter& painter, const QRect& rect, const QString& text,
                    const QWidget& widget, bool horizontal_header) {
    QStyleOptionHeader option;
    option.initFrom(&widget);
    option.rect = rect;
    option.orientation = horizontal_header ? Qt::Horizontal : Qt::Vertical;
    option.position = QStyleOptionHeader::Middle;
    option.state |= QStyle::State_Raised;
    if (horizontal_header) option.state |= QStyle::State_Horizontal;
    // This element draws only the section's background and frame, without a label, which leaves
    // the text to the wrapped drawing below.
    widget.style()->drawControl(QStyle::CE_HeaderSection, &option, &painter, &widget);

    const QRect area = rect.adjusted(kTextInset, 0, -kTextInset, 0);
    // The painter is the caller's and goes on to other cells, so font and pen must be put back.
    painter.save();
    painter.setFont(FittingFont(widget.font(), text, area));
    painter.setPen(option.palette.color(QPalette::ButtonText));
    painter.drawText(area, kTextFlags, text);
    painter.restore();
}

FixedHeaderView::FixedHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setHighlightSections(false);
    setSectionsClickable(false);
    // The operator may drag the column borders; a drag stops at the minimum size set below.
    setSectionResizeMode(QHeaderView::Interactive);
    setMinimumSectionSize(4);
}

void FixedHeaderView::paintSection(QPainter* painter, const QRect& rect, int logical_index) const {
    if (!rect.isValid() || model() == nullptr) return;
    const QString text = model()->headerData(logical_index, orientation()).toString();
    PaintFixedCell(*painter, rect, text, *this, true);
}

void FixedColumnDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const QWidget* view = option.widget;
    // Without a widget there is no style or font to paint a section with, so the standard painting
    // takes over.
    if (view == nullptr || !ScheduleGridModel::IsFixed(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    PaintFixedCell(*painter, option.rect, index.data().toString(), *view, false);
}

ScheduleGridView::ScheduleGridView(QWidget* parent, schedule::GridStore& grid,
                                   const std::array<int, 7>& column_widths, int row_height)
    : QTableView(parent), model_(new ScheduleGridModel(grid, this)) {
    setObjectName("strngrd1");
    setHorizontalHeader(new FixedHeaderView(this));
    // The headers get their sections from the model, so hiding row 0 and setting the column widths
    // must come after this.
    setModel(model_);
    setItemDelegateForColumn(0, new FixedColumnDelegate(this));

    // Row 0 lives in the header; hiding it keeps model rows equal to grid rows.
    setRowHidden(0, true);
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(4);
    verticalHeader()->setDefaultSectionSize(row_height);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setFixedHeight(row_height);
    horizontalHeader()->setStretchLastSection(false);
    for (int col = 0; col < static_cast<int>(column_widths.size()); ++col)
        setColumnWidth(col, column_widths[static_cast<std::size_t>(col)]);

    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Tab goes on to the next control, as everywhere else in the window; the arrows move
    // between cells.
    setTabKeyNavigation(false);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Row 1, column 1 is the first cell that can be edited, as row 0 and column 0 are fixed.
    setCurrentIndex(model_->index(1, 1));
}

}  // namespace ovistat::ui
