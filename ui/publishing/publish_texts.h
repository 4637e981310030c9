// The operator-visible texts of publishing in the windows (the broker page of the settings
// dialog, the hatchery view). UI thread.
#pragma once

#include <QString>
#include <cstddef>

namespace ovistat::ui::publish_texts {

inline const QString kPageTitle = QStringLiteral("Публікація");
inline const QString kEnabled = QStringLiteral("Публікувати на MQTT-брокер");
inline const QString kHost = QStringLiteral("Брокер (вузол):");
inline const QString kPort = QStringLiteral("Порт:");
inline const QString kTls = QStringLiteral("TLS");
inline const QString kCaFile = QStringLiteral("Файл центру сертифікації:");
inline const QString kChooseCaFile = QStringLiteral("Вибрати…");
inline const QString kUser = QStringLiteral("Ім'я користувача:");
inline const QString kPassword = QStringLiteral("Пароль:");
// Tells the operator that a password is stored without showing it, in keeping with the rule that
// an empty field leaves the stored one as it is.
inline const QString kPasswordKept = QStringLiteral("(збережено; введіть новий, щоб змінити)");
inline const QString kName = QStringLiteral("Назва інкубатора:");
inline const QString kHostMissing = QStringLiteral("Публікація: вкажіть вузол брокера.");
inline const QString kNameMissing = QStringLiteral("Публікація: вкажіть назву інкубатора.");
// What the command line gives for this run, above the saved settings.
inline const QString kRunGiven = QStringLiteral("Для цього запуску з командного рядка:");
// The caller fills %1, so a reworded text has to keep the marker.
inline const QString kRunBroker = QStringLiteral("брокер %1");
inline const QString kRunName = QStringLiteral("назва «%1»");
inline const QString kRunSaved = QStringLiteral(
    "Нижче збережені налаштування: вони діятимуть під час запуску без цих параметрів.");

inline const QString kHatcheryTitle = QStringLiteral("Інкубаторій");
inline const QString kColumnName = QStringLiteral("Інкубатор");
inline const QString kColumnState = QStringLiteral("Стан");
inline const QString kColumnAge = QStringLiteral("Оновлено");
inline const QString kColumnAlarms = QStringLiteral("Тривоги");
inline const QString kOnline = QStringLiteral("на зв'язку");
inline const QString kOffline = QStringLiteral("не на зв'язку");
inline const QString kNoController = QStringLiteral("на зв'язку, контролер не під'єднано");
inline const QString kStale = QStringLiteral("дані не надходять");
// Without the broker neither "online" nor "offline" can be claimed, hence a state of its own.
inline const QString kStateUnknown = QStringLiteral("невідомо (немає з'єднання з брокером)");
inline const QString kOutOfRange = QStringLiteral("поза межами");
// `age` is a finished phrase such as AgeText returns: for 200 seconds the text ends in "отримано 3
// хв тому".
inline QString StaleValue(const QString& age) {
    return QStringLiteral("Не поточне значення: отримано %1").arg(age);
}
// The hatchery's own alarms, by the state that raised them.
inline const QString kAlarmOffline = QStringLiteral("не на зв'язку");
inline const QString kAlarmStale = QStringLiteral("дані не надходять");
// Shorter than kNoController: the alarm names the trouble and leaves out that the incubator is
// online.
inline const QString kAlarmNoController = QStringLiteral("контролер не під'єднано");
// The limit comes first in the sentence but second in the parameters. Each arg() fills the lowest
// marker left, so the order of the two calls matters: count 3 and limit 200 give "200 інкубаторів"
// and "ще 3".
inline QString RefusedIncubators(std::size_t count, std::size_t limit) {
    return QStringLiteral("Досягнуто межі в %1 інкубаторів: не показано ще %2")
        .arg(limit)
        .arg(count);
}
// `why` goes in last, so a percent sign followed by a digit inside it is not taken for a marker.
inline QString RefusedNames(std::size_t count, const QString& why) {
    return QStringLiteral("Відкинуто повідомлень з недопустимою назвою інкубатора: %1 (%2)")
        .arg(count)
        .arg(why);
}
inline const QString kRemoveRow = QStringLiteral("Прибрати інкубатор зі списку");
inline const QString kOpenHour = QStringLiteral("Остання година");
inline const QString kOpenDay = QStringLiteral("Остання доба");
inline const QString kOpenWeek = QStringLiteral("Останній тиждень");
// Stands for a value that is not known, whereas kNoAlarms states that there are none.
inline const QString kUnknown = QStringLiteral("—");
inline const QString kNoAlarms = QStringLiteral("немає");
// "5 с тому", "3 хв тому", "2 год тому"
inline QString AgeText(qint64 seconds) {
    // Units change at exactly 60 and 3600 seconds: 59 gives "59 с тому", 60 gives "1 хв тому".
    if (seconds < 60) return QStringLiteral("%1 с тому").arg(seconds);
    // The division drops the remainder, so 3599 seconds read as 59 minutes, not as an hour.
    if (seconds < 3600) return QStringLiteral("%1 хв тому").arg(seconds / 60);
    // Hours are the largest unit; 90000 seconds, over a day, read "25 год тому".
    return QStringLiteral("%1 год тому").arg(seconds / 3600);
}
inline QString HourTitle(const QString& name) {
    return QStringLiteral("%1: остання година").arg(name);
}
inline const QString kHourEmpty = QStringLiteral("За останню годину даних немає");
// "incubator-7: остання година" (доба, тиждень) for a span of `seconds`.
inline QString HistoryTitle(const QString& name, qint64 seconds) {
    // Both bounds are inclusive: 3600 is still the hour and 86400 still the day.
    if (seconds <= 3600) return HourTitle(name);
    if (seconds <= 24 * 3600) return QStringLiteral("%1: остання доба").arg(name);
    // Any longer span is called a week, so 86401 seconds already get this title.
    return QStringLiteral("%1: останній тиждень").arg(name);
}
inline const QString kHistoryEmpty = QStringLiteral("За цей час даних немає");
inline QString HistoryUnreadable(const QString& why) {
    return QStringLiteral("Історію не прочитано: %1").arg(why);
}
inline const QString kNoIncubators =
    QStringLiteral("Жоден інкубатор ще не публікував на цьому брокері");
// The two-argument arg() fills both markers in one pass. With chained calls an incubator name
// containing "%2" would have the alarm's text put inside it.
inline QString AlarmOf(const QString& name, const QString& text) {
    return QStringLiteral("%1: %2").arg(name, text);
}

}  // namespace ovistat::ui::publish_texts
