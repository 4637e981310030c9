// The operator's alarm texts: what is out of range, the value, the bound or set point and by how
// much, in the locale's decimal separator; and the line of each change.
#include "watch/watch_texts.h"

#include <gtest/gtest.h>

namespace ovistat::watch {
namespace {

// Fills only the key, the value and the bound and leaves the rest of the alarm at its defaults,
// which is enough for the kinds without a set point. The numbers are raw units: 3845 stands for
// 38,45 on a temperature, while 48 on humidity is whole per cent.
Alarm Limit(AlarmKind kind, Quantity quantity, std::int32_t value, std::int32_t bound) {
    Alarm alarm;
    alarm.key = {kind, quantity};
    alarm.value = value;
    alarm.bound = bound;
    return alarm;
}

// Goes through Limit with the set point as the bound as well, then adds the two fields the set
// point texts need; the day appears in the text as "(день 5)".
Alarm SetPoint(AlarmKind kind, Quantity quantity, std::int32_t value, std::int32_t set_point,
               int day) {
    Alarm alarm = Limit(kind, quantity, value, set_point);
    alarm.set_point = set_point;
    alarm.day = day;
    return alarm;
}

struct DescriptionCase {
    Alarm alarm;
    char separator;
    const char* text;
};

// The difference is given without a sign, since "вище" or "нижче" already tells the direction:
// -150 against a bound of 100 is 250 hundredths, shown as 2,5. Trailing zeros are dropped, so 3690
// reads 36,9 and 3800 reads 38.
TEST(WatchTextsTest, Descriptions) {
    const DescriptionCase cases[] = {
        {Limit(AlarmKind::kAboveHigh, Quantity::kT1, 3845, 3800), ',',
         "T1 38,45: вище межі 38 на 0,45"},
        {Limit(AlarmKind::kAboveHigh, Quantity::kT1, 3845, 3800), '.',
         "T1 38.45: вище межі 38 на 0.45"},
        {Limit(AlarmKind::kBelowLow, Quantity::kHumidity, 48, 50), ',',
         "вологість 48 %: нижче межі 50 % на 2 %"},
        {Limit(AlarmKind::kBelowLow, Quantity::kT3, -150, 100), ',',
         "T3 -1,5: нижче межі 1 на 2,5"},
        // From the set point, not from the band's edge.
        {SetPoint(AlarmKind::kBelowSetPoint, Quantity::kAverageT1T2, 3690, 3750, 5), ',',
         "середнє (T1 T2) 36,9: нижче уставки 37,5 (день 5) на 0,6"},
        {SetPoint(AlarmKind::kAboveSetPoint, Quantity::kHumidity, 63, 55, 18), ',',
         "вологість 63 %: вище уставки 55 % (день 18) на 8 %"},
        {Limit(AlarmKind::kNoData, Quantity::kT1, 0, 0), ',', "немає даних від пристрою"},
        {Limit(AlarmKind::kDeviceLost, Quantity::kT1, 0, 0), ',', "пристрій втрачено"},
    };
    for (const DescriptionCase& c : cases) {
        EXPECT_EQ(AlarmDescription(c.alarm, c.separator), c.text);
    }
}

// The cause matters in the cleared rows: the same T4 alarm reads "знову в межах" when resolved and
// "правило вимкнено" when its rule was removed.
struct TransitionCase {
    AlarmChange change;
    Alarm alarm;
    ClearCause cause;
    const char* text;
};

TEST(WatchTextsTest, TransitionLines) {
    const Alarm high = Limit(AlarmKind::kAboveHigh, Quantity::kT4, 3900, 3800);
    const Alarm no_data = Limit(AlarmKind::kNoData, Quantity::kT1, 0, 0);
    const TransitionCase cases[] = {
        {AlarmChange::kRaised, high, ClearCause::kResolved, "Тривога: T4 39: вище межі 38 на 1"},
        {AlarmChange::kAcknowledged, high, ClearCause::kResolved,
         "Тривогу підтверджено: T4 39: вище межі 38 на 1"},
        {AlarmChange::kCleared, high, ClearCause::kResolved, "Тривога минула: T4 знову в межах"},
        {AlarmChange::kCleared, high, ClearCause::kRuleRemoved,
         "Тривога минула: T4 правило вимкнено"},
        {AlarmChange::kCleared, no_data, ClearCause::kResolved,
         "Тривога минула: дані знову надходять"},
        {AlarmChange::kCleared, no_data, ClearCause::kStopped, "Тривога минула: потік зупинено"},
        {AlarmChange::kCleared, Limit(AlarmKind::kDeviceLost, Quantity::kT1, 0, 0),
         ClearCause::kResolved, "Тривога минула: пристрій знову підключено"},
    };
    for (const TransitionCase& c : cases) {
        EXPECT_EQ(TransitionText({c.change, c.alarm, 0, c.cause}, ','), c.text);
    }
}

// An empty optional means that the text must be refused, which is different from a typed zero.
struct EntryCase {
    const char* text;
    std::optional<std::int32_t> hundredths;
};

// Comma and point both work whatever the locale, and spaces around the number are ignored. A third
// decimal is refused and not rounded, and 99999,99 passes while 100000 doesn't.
TEST(WatchTextsTest, TypedNumbers) {
    const EntryCase cases[] = {
        {"37,5", 3750}, {"37.5", 3750}, {"37,25", 3725}, {" 38 ", 3800},
        {"-0,5", -50},  {",5", 50},     {"0", 0},        {"99999,99", 9999999},
        {"", {}},       {"  ", {}},     {"-", {}},       {",", {}},
        {"37,255", {}}, {"37,5,1", {}}, {"3 7", {}},     {"37a", {}},
        {"100000", {}}, {"--1", {}},    {"1e3", {}},     {"00000000000037", {}},
    };
    for (const EntryCase& c : cases) {
        // The typed text is added to the failure message, as the numbers alone wouldn't tell which
        // row failed.
        EXPECT_EQ(ParseHundredths(c.text), c.hundredths) << c.text;
    }
}

}  // namespace
}  // namespace ovistat::watch
