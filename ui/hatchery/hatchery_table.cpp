/*
 * Turns the rows of the hatchery model into cells for a Qt view and announces their changes. A
 * batch enters through Update, which adds rows for new names, applies the messages, lets the model
 * judge its states against the clock and sends one signal spanning the rows. Reading goes the
 * other way: data composes text, tooltip, colour or font from the row on each call, so nothing
 * shown is stored here. A change of the broker link sends no signal itself and shows with the next
 * Update.
 */
#include "ui/hatchery/hatchery_table.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QStringList>
#include <algorithm>
#include <array>

#include "ui/kit/plain_text.h"
#include "ui/publishing/publish_texts.h"

namespace ovistat::ui {

namespace {

using publish::IncubatorState;

// The reading shown in each value column.
constexpr std::array<int, HatcheryTable::kColumnCount> kReadingOfColumn = {0, 0, 1, 2, 6, 3,
                                                                           4, 5, 7, 0, 0};

// In the order of the Column enum. This array and kReadingOfColumn are both indexed by column
// number, so a column added or moved there needs the same change in both. The index is not checked
// here; headerData lets in only 0 to kColumnCount - 1.
QString Headers(int column) {
    static const std::array<QString, HatcheryTable::kColumnCount> headers = {
        publish_texts::kColumnName,
        publish_texts::kColumnState,
        QStringLiteral("T1"),
        QStringLiteral("T2"),
        QStringLiteral("середнє (T1 T2)"),
        QStringLiteral("T3"),
        QStringLiteral("T4"),
        QStringLiteral("середнє (T3 T4)"),
        QStringLiteral("Вологість %"),
        publish_texts::kColumnAge,
        publish_texts::kColumnAlarms};
    return headers[static_cast<std::size_t>(column)];
}

qint64 Ms(publish::WallClock::time_point at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

// Relies on the enum keeping T1 through humidity side by side: a column put between them would be
// treated as a reading too.
bool IsValueColumn(int column) {
    return column >= HatcheryTable::kT1 && column <= HatcheryTable::kHumidity;
}

}  // namespace

HatcheryTable::HatcheryTable(char separator, std::function<QDateTime()> now, QObject* parent,
                             publish::HatcheryLimits limits)
    : QAbstractTableModel(parent),
      model_(limits),
      separator_(separator),
      now_(now ? std::move(now) : [] { return QDateTime::currentDateTimeUtc(); }) {}

publish::WallClock::time_point HatcheryTable::Now() const {
    return publish::WallClock::time_point(std::chrono::milliseconds(now_().toMSecsSinceEpoch()));
}

void HatcheryTable::Announce(int first_row, int last_row, int first_column, int last_column) {
    ++changes_announced_;
    emit dataChanged(index(first_row, first_column), index(last_row, last_column));
}

// The time is read once, so inserting, applying and judging share one instant. An empty batch
// still has work to do, as ages and states move on without messages.
bool HatcheryTable::Update(const std::vector<publish::IncubatorMessage>& messages) {
    const auto now = Now();
    // New rows first, each where it belongs in name order; then every message.
    for (const publish::IncubatorMessage& message : messages) {
        // A second message of the same name in this batch finds the row the first one made and is
        // passed over.
        if (model_.IndexOf(message.name) >= 0 || !model_.Admits(message.name)) continue;
        // Qt has to be told the new row's place before the model changes, hence PlaceOf ahead of
        // Insert.
        const int row = model_.PlaceOf(message.name);
        beginInsertRows({}, row, row);
        model_.Insert(message.name, now);
        endInsertRows();
    }
    // Widens the signal below from state to age (columns 1 to 9) to all eleven columns. The narrow
    // span still takes in the values, whose colour depends on the state.
    bool touched = false;
    bool notable = false;
    for (const publish::IncubatorMessage& message : messages) {
        const int at = model_.IndexOf(message.name);
        // Taken by value before Apply may change it, to be compared afterwards; a name without a
        // row counts as unknown.
        const auto before =
            at >= 0 ? model_.Rows()[static_cast<std::size_t>(at)].state : IncubatorState::kUnknown;
        const auto change = model_.Apply(message, now);
        if (change.row < 0) continue;
        touched = true;
        notable = notable || message.topic == publish::Topic::kAlarm ||
                  model_.Rows()[static_cast<std::size_t>(change.row)].state != before;
    }
    const auto review = model_.Evaluate(now);
    if (!review.expired.empty()) {
        // Rare (a row silent for days): the simplest announcement is the whole table anew.
        beginResetModel();
        endResetModel();
        // After a reset views fetch everything again, so no dataChanged follows and its counter
        // stays as it was.
        return true;
    }
    // One signal for the span of it all: every row's state and age, and with messages every
    // column (with a hundred incubators at the line rate every row is touched anyway).
    if (rowCount() > 0)
        Announce(0, rowCount() - 1, touched ? 0 : int{kState}, touched ? kColumnCount - 1 : kAge);
    return notable || !review.changed.empty();
}

// Only the model learns of it: the caller has to see to an Update before views show the new
// states.
void HatcheryTable::SetBrokerConnected(bool connected) {
    model_.SetBrokerConnected(connected, Now());
}

void HatcheryTable::RemoveRow(int row) {
    if (row < 0 || row >= rowCount()) return;
    const std::string name = model_.Rows()[static_cast<std::size_t>(row)].name;
    beginRemoveRows({}, row, row);
    model_.Remove(name);
    endRemoveRows();
}

int HatcheryTable::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(model_.Rows().size());
}

int HatcheryTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QString HatcheryTable::StateText(IncubatorState state) {
    switch (state) {
        case IncubatorState::kOnline:
            return publish_texts::kOnline;
        case IncubatorState::kNoController:
            return publish_texts::kNoController;
        case IncubatorState::kOffline:
            return publish_texts::kOffline;
        case IncubatorState::kStale:
            return publish_texts::kStale;
        case IncubatorState::kUnknown:
            break;
    }
    return publish_texts::kStateUnknown;
}

// Uses `reading` as an index without checking it. Out of range is asked first, so an implausible
// reading does not show its number.
QString HatcheryTable::ValueText(const publish::IncubatorRow& row, int reading) const {
    const auto k = static_cast<std::size_t>(reading);
    if (row.last && row.last->out_of_range[k]) return publish_texts::kOutOfRange;
    if (!row.last || !row.last->values[k]) return publish_texts::kUnknown;
    const double value = *row.last->values[k];
    // Reading 7 gets no decimals: 55.4 becomes 55, while another reading of 37.518 becomes 37.52,
    // or 37,52 with a comma as separator. QString::number writes a dot in any locale and no
    // thousands marks, so the replacement touches just the decimal point.
    QString text = reading == 7 ? QString::number(value, 'f', 0) : QString::number(value, 'f', 2);
    return text.replace(QLatin1Char('.'), QLatin1Char(separator_));
}

QVariant HatcheryTable::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const publish::IncubatorRow& row = model_.Rows()[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    const bool live = row.state == IncubatorState::kOnline;
    const qint64 now_ms = now_().toMSecsSinceEpoch();
    const auto age = [&](publish::WallClock::time_point at) {
        // Whole seconds, rounded down: 59999 ms gives 59. A clock set back after the message would
        // make the age negative, so it is held at 0.
        return publish_texts::AgeText(std::max<qint64>(0, (now_ms - Ms(at)) / 1000));
    };
    if (role == Qt::DisplayRole) {
        switch (column) {
            case kName:
                return QString::fromStdString(row.name);
            case kState:
                return StateText(row.state);
            case kAge:
                return row.last ? age(row.last_at) : publish_texts::kUnknown;
            case kAlarms: {
                if (row.active.empty()) return publish_texts::kNoAlarms;
                QStringList texts;
                for (const publish::AlarmNotice& alarm : row.active)
                    texts << QString::fromStdString(alarm.text);
                return texts.join(QStringLiteral("; "));
            }
            default:
                // Reached by the value columns alone, the other four having cases above; T1,
                // column 2, becomes reading 1.
                return ValueText(row, kReadingOfColumn[static_cast<std::size_t>(column)]);
        }
    }
    if (role == Qt::ToolTipRole) {
        // Tooltips take markup; what came from the network is escaped into plain text.
        if (column == kName) return PlainToolTip(QString::fromStdString(row.name));
        if (column == kState)
            return PlainToolTip(StateText(row.state) + QStringLiteral(", ") + age(row.state_since));
        if (column == kAlarms && !row.active.empty()) {
            QStringList texts;
            for (const publish::AlarmNotice& alarm : row.active)
                texts << QString::fromStdString(alarm.text);
            return PlainToolTip(texts.join(QLatin1Char('\n')));
        }
        if (IsValueColumn(column) && row.last && !live)
            return PlainToolTip(publish_texts::StaleValue(age(row.last_at)));
        return {};
    }
    if (role == Qt::ForegroundRole) {
        if (column == kState && !live) return QBrush(QColor(0xb0, 0x00, 0x20));
        if ((IsValueColumn(column) || column == kAge) && !live)
            return QBrush(QColor(0x80, 0x80, 0x80));
        if (column == kAlarms && !row.active.empty()) return QBrush(QColor(0xb0, 0x00, 0x20));
    }
    // Italic marks an old value; a row without any gets just the grey.
    if (role == Qt::FontRole && IsValueColumn(column) && !live && row.last) {
        QFont font;
        font.setItalic(true);
        return font;
    }
    if (role == Qt::TextAlignmentRole && IsValueColumn(column))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant HatcheryTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < kColumnCount)
        return Headers(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace ovistat::ui
