// The exported table: readings as the status lines show them, the caller's separator and
// decimal sign, quoting, the compact program's rows without a running time, the incubator of
// each row, the events section, and ISO 8601 times.
#include <gtest/gtest.h>

#include <sstream>

#include "history/csv_export.h"
#include "history/history_store.h"
#include "tests/history/history_test_support.h"
#include "tests/support/temp_folder.h"

namespace ovistat::history {
namespace {

TEST(HistoryCsv, ReadingsAsTheStatusLinesShowThem) {
    struct Case {
        int reading;
        std::int32_t raw;
        const char* text;
    };
    // Readings 1 to 6 are stored in hundredths and lose trailing zeros: 2540 gives 25,4 and 2500
    // gives 25. Readings 7 and 11 are whole numbers. -5 must keep its sign although its whole part
    // is 0, and INT32_MIN has no positive counterpart in 32 bits, so negating it as an int32 would
    // overflow.
    const Case cases[] = {
        {1, 2537, "25,37"}, {1, 2540, "25,4"},
        {1, 2500, "25"},    {6, 0, "0"},
        {2, 5, "0,05"},     {3, -5, "-0,05"},
        {4, -250, "-2,5"},  {5, INT32_MIN, "-21474836,48"},
        {7, 55, "55"},      {11, 123456, "123456"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadingText(c.reading, c.raw, ","), c.text) << c.raw;
    EXPECT_EQ(ReadingText(1, 3750, "."), "37.5");
}

// The separator decides: 25,5 stays bare between semicolons but needs quotes between commas.
// Quotes inside a field are doubled, and a line break is kept inside the quoted field.
TEST(HistoryCsv, FieldsAreQuotedOnlyWhenTheyMustBe) {
    EXPECT_EQ(CsvField("25,5", ";"), "25,5");
    EXPECT_EQ(CsvField("25,5", ","), "\"25,5\"");
    EXPECT_EQ(CsvField("say \"hi\"", ";"), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(CsvField("two\nlines", ";"), "\"two\nlines\"");
}

TEST(HistoryCsv, RangeBecomesOneLinePerRow) {
    test_support::TempFolder folder("history-csv");
    const std::string path = (folder.path() / "h.sqlite").string();
    {
        HistoryStore store(path);
        store.BeginSession({"ovistat", "p", 1000});
        LiveRow main_row;
        main_row.time_ms = 1000;
        // Indexed by reading number, so slot 0 reaches no column. Slots 11 down to 8 make up the
        // running time, 120:7:58:59.
        main_row.raw = {0, 3751, 3749, 3700, 3720, 3710, 3750, 55, 59, 58, 7, 120};
        store.Record(main_row);
        LiveRow compact = main_row;
        compact.time_ms = 2000;
        // The copy still holds values in slots 8 to 11; with seven readings its running time must
        // come out empty all the same.
        compact.readings = 7;
        store.Record(compact);
        LiveRow outside = main_row;
        // Exactly the end of the exported range, which is exclusive: 1000 to 3000 gives two rows.
        outside.time_ms = 3000;
        store.Record(outside);
        store.Record(Event{1500, EventKind::kScheduleRead, "Прочитано; дні 1-21", ""});
        store.Record(Event{1600, EventKind::kReceiveError, "=cmd|'/c calc'!A1", ""});
        store.Record(Event{3500, EventKind::kChartCleared, "outside the range", ""});
        ASSERT_TRUE(store.Flush(std::chrono::seconds(10)));
    }
    HistoryReader reader(path);
    CsvExport how;
    how.format = {",", ".", true};
    // The comma in this text and in the incubator's forces quotes around both in a comma-separated
    // table.
    how.time_text = [](std::int64_t t) { return "22.12.2026, " + std::to_string(t); };
    how.incubator = [](std::int64_t session) { return "p, " + std::to_string(session); };
    std::ostringstream out;
    EXPECT_EQ(WriteCsv(reader, 1000, 3000, how, out), 2);
    const std::string header =
        "\xEF\xBB\xBF"
        "Час,Інкубатор,T1,T2,T3,T4,Середнє (Т3 Т4),Середнє (Т1 Т2),Вологість %,Час роботи\r\n";
    const std::string rows =
        "\"22.12.2026, 1000\",\"p, 1\",37.51,37.49,37,37.2,37.1,37.5,55,120:7:58:59\r\n"
        "\"22.12.2026, 2000\",\"p, 1\",37.51,37.49,37,37.2,37.1,37.5,55,\r\n";
    // Stops the test on a mismatch, since the events are cut out from this length on.
    ASSERT_EQ(out.str().substr(0, header.size() + rows.size()), header + rows);
    // The events of the range, and only those; a text a spreadsheet would run as a formula
    // stays text.
    const std::string events = out.str().substr(header.size() + rows.size());
    EXPECT_EQ(events.substr(0, std::string("\r\nПодії\r\nЧас,Інкубатор,Подія\r\n").size()),
              "\r\nПодії\r\nЧас,Інкубатор,Подія\r\n");
    EXPECT_NE(events.find("\"22.12.2026, 1500\",\"p, 1\",Прочитано; дні 1-21\r\n"),
              std::string::npos);
    EXPECT_NE(events.find("\"22.12.2026, 1600\",\"p, 1\",'=cmd|'/c calc'!A1\r\n"),
              std::string::npos);
    EXPECT_EQ(events.find("outside the range"), std::string::npos);
}

TEST(HistoryCsv, IsoTimesWithTheirOffset) {
    struct Case {
        std::int64_t utc_ms;
        int offset_s;
        const char* text;
    };
    // The offset shifts the clock and is then written out: -9000 s is -02:30, so 12:03:05 UTC
    // becomes 09:33:05, while a zero offset is written as Z. One millisecond before 1970 must
    // round down to the second before, giving 23:59:59.999 rather than a negative fraction.
    const Case cases[] = {
        {0, 0, "1970-01-01T00:00:00.000Z"},
        {1'798'200'185'120, 7200, "2026-12-25T14:03:05.120+02:00"},  // 12:03:05 UTC
        {1'798'200'185'120, -9000, "2026-12-25T09:33:05.120-02:30"},
        {1'798'243'199'999, 3600, "2026-12-26T00:59:59.999+01:00"},  // past local midnight
        {-1, 0, "1969-12-31T23:59:59.999Z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsoTime(c.utc_ms, c.offset_s), c.text) << c.utc_ms;
}

}  // namespace
}  // namespace ovistat::history
