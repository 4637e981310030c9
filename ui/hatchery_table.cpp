/*
 * Turns parsed broker messages into table rows and answers the view's questions about them. Apply
 * stamps each batch with one clock reading, hands the messages to the hatchery model and tells Qt
 * which rows appeared or changed. The view then calls data and headerData, which compute text,
 * colour and alignment on demand from the model's rows, so nothing formatted is stored here. Ages
 * depend on the clock as well as on messages, so RefreshAges has to be called regularly to keep
 * them moving.
 */
#include "ui/hatchery_table.h"

#include <QBrush>
#include <QColor>
#include <QStringList>
#include <array>

#include "ui/publish_texts.h"

namespace ovistat::ui {

namespace {

// The reading shown in each value column.
constexpr std::array<int, HatcheryTable::kColumnCount> kReadingOfColumn = {0, 0, 1, 2, 6, 3,
                                                                           4, 5, 7, 0, 0};

QString Headers(int column) {
    // Built on the first call and kept. The titles must stand in the order of the Column enum, and
    // the caller must pass 0 to kColumnCount - 1, which headerData checks first.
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

// A reported status decides when there is one. Without it, an incubator counts as online once it
// has delivered any readings, however old they are.
bool Online(const publish::IncubatorRow& row) {
    return row.status_known ? row.online : row.last.has_value();
}

}  // namespace

HatcheryTable::HatcheryTable(char separator, std::function<QDateTime()> now, QObject* parent)
    : QAbstractTableModel(parent),
      separator_(separator),
      now_(now ? std::move(now) : [] { return QDateTime::currentDateTimeUtc(); }) {}

void HatcheryTable::Apply(const std::vector<publish::IncubatorMessage>& messages) {
    const auto now =
        publish::WallClock::time_point(std::chrono::milliseconds(now_().toMSecsSinceEpoch()));
    for (const publish::IncubatorMessage& message : messages) {
        const int at = model_.IndexOf(message.name);
        if (at < 0) {
            // At the row limit only unknown names are skipped; incubators already in the table
            // keep updating.
            if (model_.Rows().size() >= publish::HatcheryModel::kMaxRows) continue;
            const int row = model_.PlaceOf(message.name);
            // Qt requires this announcement before the rows change, so the position is asked of
            // the model in advance. The view's row bookkeeping breaks if the model puts the name
            // anywhere else.
            beginInsertRows({}, row, row);
            model_.Apply(message, now);
            endInsertRows();
        } else {
            model_.Apply(message, now);
            emit dataChanged(index(at, 0), index(at, kColumnCount - 1));
        }
    }
}

void HatcheryTable::RefreshAges() {
    // With no rows the last index would be row -1, hence the guard.
    if (rowCount() > 0) emit dataChanged(index(0, kAge), index(rowCount() - 1, kAge));
}

int HatcheryTable::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(model_.Rows().size());
}

int HatcheryTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QString HatcheryTable::ValueText(const publish::IncubatorRow& row, int reading) const {
    // A dash stands both for an incubator with no readings yet and for one reading missing from
    // the last set.
    if (!row.last || !row.last->values[static_cast<std::size_t>(reading)])
        return publish_texts::kUnknown;
    const double value = *row.last->values[static_cast<std::size_t>(reading)];
    // Humidity, reading 7, is written without decimals and the temperatures with two.
    // QString::number writes a point whatever the locale, so 37.52 becomes "37,52" when the
    // separator is a comma.
    QString text = reading == 7 ? QString::number(value, 'f', 0) : QString::number(value, 'f', 2);
    return text.replace(QLatin1Char('.'), QLatin1Char(separator_));
}

QVariant HatcheryTable::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const publish::IncubatorRow& row = model_.Rows()[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    if (role == Qt::DisplayRole) {
        switch (column) {
            case kName:
                return QString::fromStdString(row.name);
            case kState:
                return Online(row) ? publish_texts::kOnline : publish_texts::kOffline;
            case kAge: {
                if (!row.last) return publish_texts::kUnknown;
                const qint64 last = std::chrono::duration_cast<std::chrono::milliseconds>(
                                        row.last_at.time_since_epoch())
                                        .count();
                // Whole seconds, rounded down: 1999 ms gives 1. The floor at zero keeps a clock
                // that was set back from showing a negative age.
                return publish_texts::AgeText(
                    std::max<qint64>(0, (now_().toMSecsSinceEpoch() - last) / 1000));
            }
            case kAlarms: {
                if (row.active.empty()) return publish_texts::kNoAlarms;
                QStringList texts;
                for (const publish::AlarmNotice& alarm : row.active)
                    texts << QString::fromStdString(alarm.text);
                return texts.join(QStringLiteral("; "));
            }
            default:
                // The reading number differs from the column's position: the T1 T2 average is the
                // fifth column but reading 6, while T3 follows it as reading 3.
                return ValueText(row, kReadingOfColumn[static_cast<std::size_t>(column)]);
        }
    }
    if (role == Qt::ForegroundRole) {
        if (column == kState && !Online(row)) return QBrush(QColor(0x80, 0x80, 0x80));
        if (column == kAlarms && !row.active.empty()) return QBrush(QColor(0xb0, 0x00, 0x20));
    }
    // The range test relies on the value columns standing together in the enum, from kT1 to
    // kHumidity.
    if (role == Qt::TextAlignmentRole && column >= kT1 && column <= kHumidity)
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
