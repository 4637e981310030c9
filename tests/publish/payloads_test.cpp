// Covers the payloads published under ovistat/<name>/ byte for byte, the time stamps, and the
// parser the hatchery runs on untrusted input: every payload reads back as written, and
// malformed, oversized or mistyped input is dropped or cut, never trusted.
#include "publish/payloads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ovistat::publish {
namespace {

using namespace std::chrono;

// The 120 ms put a trailing zero into the fraction, so the text below also checks that it is
// written with three digits.
const WallClock::time_point kTime = sys_days(2026y / 12 / 22) + 19h + 21min + 39s + 120ms;
constexpr std::string_view kIso = "2026-12-22T19:21:39.120Z";

// Slot 0 is a filler, as readings are numbered from 1. Slots 1 to 6 hold temperatures in
// hundredths, so 2537 is published as 25.37; slot 7 is the humidity in whole percent; slots 8 to
// 11 hold the running time, which is published in reverse as [3,12,30,7]. The 11 is the number of
// readings the message carries.
LiveReadings MainMessage() {
    return {{{0, 2537, 2541, 2500, 2490, 2495, 2539, 55, 7, 30, 12, 3}, 11}, kTime};
}

// The text has a decimal comma because people read it, while value and bound go out as JSON
// numbers with a point. The alarm starts 60 s before kTime, which gives the 19:20:39.120Z expected
// below.
AlarmNotice HighT1() {
    return {"above_high", "t1", "T1 вище межі 37,5 на 0,6", 38.1, 37.5, std::nullopt, 0,
            kTime - 60s,  false};
}

// The expected payloads are written out in full and compared as text, so the order of the keys,
// the form of the numbers and the absence of spaces are all part of the check. A change to any of
// them changes what subscribers receive.
TEST(Payloads, AreExactlyAsPublished) {
    LiveReadings compact = MainMessage();
    // Only the count changes; slots 8 to 11 still hold numbers. The payload must go by the count
    // and leave the running time out.
    compact.readings = 7;
    LiveReadings bad_fields = MainMessage();
    // Reading 3 is t3. Reading 9 is the second slot of the running time and so, in the reversed
    // list, the third entry: [3,12,null,7].
    bad_fields.MarkStale(3);
    bad_fields.MarkStale(9);
    // The average of t3 and t4 stays although t3 is null: averages are readings of their own in
    // slots 5 and 6, not worked out from the others here.
    std::string stale_values =
        R"({"t1":{"value":25.37,"unit":"°C"},"t2":{"value":25.41,"unit":"°C"},)"
        R"("t3":{"value":null,"unit":"°C"},"t4":{"value":24.9,"unit":"°C"},)"
        R"("avg_t3_t4":{"value":24.95,"unit":"°C"},"avg_t1_t2":{"value":25.39,)"
        R"("unit":"°C"},"humidity":{"value":55,"unit":"%"})";
    // Day 1 fills all six cells. Day 2 gives only two, the second of them empty, and the cells not
    // given are empty as well, so five nulls are expected.
    ScheduleSnapshot schedule{ScheduleSource::kVerified,
                              {{1, {37.8, 55, 1, 2, 5, 36.5}}, {2, {37.5, std::nullopt}}},
                              kTime};
    const std::string alarm =
        R"({"kind":"above_high","quantity":"t1","text":"T1 вище межі 37,5 на 0,6","value":38.1,)"
        R"("bound":37.5,"set_point":null,"day":0,"since":"2026-12-22T19:20:39.120Z",)"
        R"("acknowledged":false})";
    // Numbers carry no padding zeros: 2500 becomes 25 and 2490 becomes 24.9.
    const std::string values =
        R"({"t1":{"value":25.37,"unit":"°C"},"t2":{"value":25.41,"unit":"°C"},)"
        R"("t3":{"value":25,"unit":"°C"},"t4":{"value":24.9,"unit":"°C"},)"
        R"("avg_t3_t4":{"value":24.95,"unit":"°C"},"avg_t1_t2":{"value":25.39,)"
        R"("unit":"°C"},"humidity":{"value":55,"unit":"%"})";
    const struct {
        const char* what;
        std::string payload;
        std::string expected;
    } cases[] = {
        {"online with its port", StatusPayload(true, "/dev/ttyUSB0"),
         R"({"state":"online","port":"/dev/ttyUSB0","streaming":false})"},
        {"online and streaming", StatusPayload(true, "/dev/ttyUSB0", true),
         R"({"state":"online","port":"/dev/ttyUSB0","streaming":true})"},
        {"online, no port open: streams nothing", StatusPayload(true, std::nullopt, true),
         R"({"state":"online","port":null,"streaming":false})"},
        {"offline (the last will)", StatusPayload(false, "/dev/ttyUSB0"), R"({"state":"offline"})"},
        {"main program: running time in the status line's order", LivePayload(MainMessage()),
         R"({"time":"2026-12-22T19:21:39.120Z","readings":11,"values":)" + values +
             R"(,"running_time":{"value":[3,12,30,7]}}})"},
        {"compact program: no running time", LivePayload(compact),
         R"({"time":"2026-12-22T19:21:39.120Z","readings":7,"values":)" + values + "}}"},
        {"readings not received fresh are null", LivePayload(bad_fields),
         R"({"time":"2026-12-22T19:21:39.120Z","readings":11,"values":)" + stale_values +
             R"(,"running_time":{"value":[3,12,null,7]}}})"},
        {"alarm raised, listed as active",
         AlarmPayload({AlarmChange::kRaised, HighT1(), kTime}, {HighT1()}),
         R"({"time":"2026-12-22T19:21:39.120Z","change":"raised","alarm":)" + alarm +
             R"(,"active":[)" + alarm + "]}"},
        {"alarm cleared, none active", AlarmPayload({AlarmChange::kCleared, HighT1(), kTime}, {}),
         R"({"time":"2026-12-22T19:21:39.120Z","change":"cleared","alarm":)" + alarm +
             R"(,"active":[]})"},
        {"schedule: empty cells are null", SchedulePayload(schedule),
         R"({"time":"2026-12-22T19:21:39.120Z","source":"verified","days":[)"
         R"({"day":1,"temperature":37.8,"humidity":55,"turn":1,"turn_period_h":2,)"
         R"("ventilation_min":5,"ventilation_temperature":36.5},)"
         R"({"day":2,"temperature":37.5,"humidity":null,"turn":null,"turn_period_h":null,)"
         R"("ventilation_min":null,"ventilation_temperature":null}]})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.payload, c.expected) << c.what;
    // The name goes into the topic as it stands, with its space and Cyrillic letters unescaped.
    EXPECT_EQ(TopicFor("Інкубатор 3", Topic::kSchedule), "ovistat/Інкубатор 3/schedule");
}

TEST(Payloads, MalformedUtf8InATextIsReplacedNotThrown) {
    AlarmNotice alarm = HighT1();
    // Neither byte can occur in valid UTF-8, so each is replaced by a U+FFFD of its own.
    alarm.text = "\xC0\xFF";
    const std::string payload = AlarmPayload({AlarmChange::kRaised, alarm, kTime}, {});
    EXPECT_NE(payload.find("\"text\":\"\uFFFD\uFFFD\""), std::string::npos) << payload;
}

TEST(IsoTime, WritesAndReadsOneShapeOnly) {
    EXPECT_EQ(IsoTime(kTime), kIso);
    // A default time point is the clock's epoch; the zero fraction is still written out.
    EXPECT_EQ(IsoTime(WallClock::time_point{}), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(ParseIsoTime(kIso), kTime);
    // Some of these have the wrong shape: no fraction, a space for the T, a sign for the Z. Others
    // have the right shape but name no real moment: 30 February must not roll over into March, and
    // hour 24 is not taken as the next midnight.
    for (const std::string_view bad :
         {"2026-12-22T19:21:39Z", "2026-12-22 19:21:39.120Z", "2026-02-30T19:21:39.120Z",
          "2026-12-22T24:00:00.000Z", "2026-12-22T19:21:39.120+", "", "x026-12-22T19:21:39.120Z"})
        EXPECT_FALSE(ParseIsoTime(bad)) << bad;
}

TEST(IsoTime, RefusesTimesTheClockCannotHold) {
    // The clock's nanoseconds run from 1677-09-21 to 2262-04-11; past that the sum overflows.
    for (const std::string_view outside :
         {"0000-01-01T00:00:00.000Z", "1677-09-21T00:00:00.000Z", "1600-02-29T12:00:00.000Z",
          "2262-04-11T00:00:00.000Z", "2263-01-01T00:00:00.000Z", "9999-12-31T23:59:59.999Z"})
        EXPECT_FALSE(ParseIsoTime(outside)) << outside;
    // The limits are kept with a margin: the clock's range ends late on 2262-04-11, yet the first
    // moment of that day is refused above. Times well inside must survive the round trip to the
    // millisecond.
    for (const std::string_view inside : {"1678-01-01T00:00:00.000Z", "2262-04-09T23:59:59.999Z"}) {
        const auto at = ParseIsoTime(inside);
        ASSERT_TRUE(at) << inside;
        EXPECT_EQ(IsoTime(*at), inside);
    }
    // Where the parser meets it: the message stays, its time does not.
    const auto live = ParseIncubatorMessage(
        "ovistat/inc/live", R"({"time":"9999-12-31T23:59:59.999Z","values":{"t1":{"value":37}}})");
    ASSERT_TRUE(live);
    EXPECT_FALSE(live->live.time);
    EXPECT_EQ(live->live.values[1], 37);
}

TEST(ParseIncubatorMessage, MarksValuesOutsideTheirPlausibleRange) {
    // For temperatures -60 and 150 are the last values accepted, so -61 and 150.01 fall outside,
    // as does a humidity of 101.
    const auto live = ParseIncubatorMessage(
        "ovistat/inc/live",
        R"({"values":{"t1":{"value":1e308},"t2":{"value":-61},"t3":{"value":-60},)"
        R"("t4":{"value":150},"avg_t3_t4":{"value":150.01},"humidity":{"value":101},)"
        R"("running_time":{"value":[1,-2,3,1e9]}}})");
    ASSERT_TRUE(live);
    // The running time is a reversed list, so its entries 1, -2, 3 and 1e9 belong to readings 11,
    // 10, 9 and 8. The bad second and fourth entries cost only readings 10 and 8, not the whole
    // list.
    const struct {
        int reading;
        std::optional<double> value;
    } cases[] = {{1, {}}, {2, {}}, {3, -60}, {4, 150}, {5, {}},
                 {7, {}}, {11, 1}, {10, {}}, {9, 3},   {8, {}}};
    for (const auto& c : cases) {
        EXPECT_EQ(live->live.values[c.reading], c.value) << "reading " << c.reading;
        // An empty value alone does not tell a refused reading from one that was not sent; the
        // flag does. Reading 6, which is missing from the payload, checks the other side below.
        EXPECT_EQ(live->live.out_of_range[c.reading], !c.value) << "reading " << c.reading;
    }
    EXPECT_FALSE(live->live.out_of_range[6]) << "absent is not out of range";
}

TEST(ParseIncubatorMessage, ReadsBackWhatThePublisherWrites) {
    const auto live = ParseIncubatorMessage("ovistat/inc-1/live", LivePayload(MainMessage()));
    ASSERT_TRUE(live);
    EXPECT_EQ(live->name, "inc-1");
    EXPECT_EQ(live->topic, Topic::kLive);
    EXPECT_EQ(live->live.time, kTime);
    EXPECT_EQ(live->live.readings, 11);
    // In slot order again: the parser turns the published [3,12,30,7] back into 7, 30, 12, 3 for
    // slots 8 to 11. Exact comparison works because the decimal text reads back as the same double
    // as the literal here.
    const double expected[] = {0, 25.37, 25.41, 25, 24.9, 24.95, 25.39, 55, 7, 30, 12, 3};
    for (int k = 1; k <= 11; ++k)
        EXPECT_EQ(live->live.values[k], expected[k]) << "reading " << k;
    // A stale reading travels as null and comes back empty, and its neighbour t4 is untouched.
    LiveReadings bad_field = MainMessage();
    bad_field.MarkStale(3);
    const auto without = ParseIncubatorMessage("ovistat/inc-1/live", LivePayload(bad_field));
    ASSERT_TRUE(without);
    EXPECT_EQ(without->live.values[3], std::nullopt) << "no value, rather than the one before";
    EXPECT_EQ(without->live.values[4], 24.9);

    const auto status = ParseIncubatorMessage("ovistat/inc-1/status", StatusPayload(true, "/p"));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->online);
    EXPECT_EQ(status->port, "/p");
    EXPECT_FALSE(status->streaming);
    EXPECT_TRUE(
        ParseIncubatorMessage("ovistat/inc-1/status", StatusPayload(true, "/p", true))->streaming);

    // Set to true so that the flag is seen to travel; a parser that ignored it would otherwise
    // pass with false.
    AlarmNotice acknowledged = HighT1();
    acknowledged.acknowledged = true;
    const auto alarm = ParseIncubatorMessage(
        "ovistat/inc-1/alarm",
        AlarmPayload({AlarmChange::kAcknowledged, acknowledged, kTime}, {acknowledged}));
    ASSERT_TRUE(alarm);
    EXPECT_EQ(alarm->change, AlarmChange::kAcknowledged);
    ASSERT_EQ(alarm->active.size(), 1u);
    const AlarmNotice& back = alarm->active[0];
    EXPECT_EQ(back.kind, "above_high");
    EXPECT_EQ(back.quantity, "t1");
    EXPECT_EQ(back.text, acknowledged.text);
    EXPECT_EQ(back.value, 38.1);
    EXPECT_EQ(back.bound, 37.5);
    EXPECT_FALSE(back.set_point);
    EXPECT_EQ(back.since, acknowledged.since);
    EXPECT_TRUE(back.acknowledged);

    // The empty cell between two filled ones is sent as null and comes back empty in its own
    // place.
    const auto schedule = ParseIncubatorMessage(
        "ovistat/inc-1/schedule",
        SchedulePayload({ScheduleSource::kVerified, {{3, {37.8, std::nullopt, 1}}}, kTime}));
    ASSERT_TRUE(schedule);
    EXPECT_EQ(schedule->schedule.source, ScheduleSource::kVerified);
    ASSERT_EQ(schedule->schedule.days.size(), 1u);
    EXPECT_EQ(schedule->schedule.days[0].day, 3);
    EXPECT_EQ(schedule->schedule.days[0].fields[0], 37.8);
    EXPECT_FALSE(schedule->schedule.days[0].fields[1]);
}

TEST(ParseIncubatorMessage, DropsWhatIsNotOursOrNotReadable) {
    // The topic cases share this good payload, so only the topic can be the reason they are
    // dropped.
    const std::string valid = LivePayload(MainMessage());
    // Each entry must cost the whole message. The oversized one is otherwise readable, with its
    // values object in place, and goes past the limit through padding alone. 1e400 does not fit a
    // double, so the message is dropped, whereas 1e308 in the range test fits and costs only its
    // own reading.
    const struct {
        const char* what;
        std::string topic;
        std::string payload;
    } cases[] = {
        {"another root", "other/inc/live", valid},
        {"no name", "ovistat//live", valid},
        {"unknown kind", "ovistat/inc/weather", valid},
        {"a level too many", "ovistat/inc/x/live", valid},
        {"the bare name", "ovistat/inc", valid},
        {"name too long", "ovistat/" + std::string(kMaxNameBytes + 1, 'n') + "/live", valid},
        {"name not UTF-8", "ovistat/in\xFF/live", valid},
        {"control character in the name", "ovistat/in\x01/live", valid},
        {"right-to-left override in the name",
         "ovistat/\xe2\x80\xae"
         "1-rotabucni/live",
         valid},
        {"a space at the name's end", "ovistat/inc /live", valid},
        {"not JSON", "ovistat/inc/live", "{\"values\": {"},
        {"empty", "ovistat/inc/live", ""},
        {"not an object", "ovistat/inc/live", "[1,2,3]"},
        {"live without values", "ovistat/inc/live", R"({"time":"x"})"},
        {"status neither online nor offline", "ovistat/inc/status", R"({"state":"maybe"})"},
        {"alarm without its list", "ovistat/inc/alarm", R"({"change":"raised"})"},
        {"schedule days not a list", "ovistat/inc/schedule", R"({"days":{}})"},
        {"nested too deep", "ovistat/inc/live", std::string(10000, '[') + std::string(10000, ']')},
        {"too large", "ovistat/inc/live",
         R"({"values":{},"pad":")" + std::string(kMaxPayloadBytes, 'x') + "\"}"},
        {"a number past double", "ovistat/inc/live", R"({"values":{"t1":{"value":1e400}}})"},
        {"invalid UTF-8 in a string", "ovistat/inc/status", "{\"state\":\"online\xC0\"}"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(ParseIncubatorMessage(c.topic, c.payload)) << c.what;
}

TEST(ParseIncubatorMessage, KeepsWhatIsReadableOfAMistypedMessage) {
    const auto live = ParseIncubatorMessage(
        "ovistat/inc/live",
        R"({"time":17,"readings":"many","values":{"t1":"hot","t2":{"value":"x"},)"
        R"("t3":{"value":null},"humidity":{"value":54},"running_time":{"value":[1,2]}}})");
    ASSERT_TRUE(live);
    EXPECT_FALSE(live->live.time);
    // A count that is not a number falls back to 7, the count without a running time.
    EXPECT_EQ(live->live.readings, 7);
    // Only the humidity is usable. A running time with two entries instead of four fills none of
    // its slots, since there is no telling which entries are missing.
    for (int k = 1; k <= 11; ++k)
        EXPECT_EQ(live->live.values[k].has_value(), k == 7) << "reading " << k;
    EXPECT_EQ(live->live.values[7], 54);

    // Strings in brackets do not count as nesting; a long text is cut at a character boundary.
    std::string cyrillic = "a";
    // Each of these letters takes two bytes after the single byte of "a", so letters end at odd
    // offsets and a cut at an even limit would fall inside one.
    for (std::size_t k = 0; k < 300; ++k)
        cyrillic += "ж";
    std::string entries;
    // Ten entries more than the limit, to show that the list is cut rather than the message
    // refused. The brackets in each kind are never closed, so counting them as nesting would add
    // up across the entries and get the message dropped.
    for (std::size_t k = 0; k < kMaxAlarms + 10; ++k)
        entries += (k ? "," : "") + std::string(R"({"kind":"[[[[[[[[[[[[","day":-4,"text":")") +
                   cyrillic + "\"}";
    const auto alarm = ParseIncubatorMessage("ovistat/inc/alarm",
                                             R"({"change":"bogus","active":[)" + entries + "]}");
    ASSERT_TRUE(alarm);
    // An unknown change is left empty, and the list of active alarms is still read.
    EXPECT_FALSE(alarm->change);
    ASSERT_EQ(alarm->active.size(), kMaxAlarms);
    EXPECT_EQ(alarm->active[0].kind, "[[[[[[[[[[[[");
    // The negative day sent as -4 is read as 0, the same day that HighT1 carries.
    EXPECT_EQ(alarm->active[0].day, 0);
    // One byte short of the limit, because the byte at the limit is only the first half of a
    // letter and is left out with it.
    EXPECT_EQ(alarm->active[0].text, cyrillic.substr(0, kMaxTextBytes - 1));
    EXPECT_FALSE(alarm->active[0].value);
}

}  // namespace
}  // namespace ovistat::publish
