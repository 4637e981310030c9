// The exported table: readings as the status lines show them, the caller's separator and
// decimal sign, quoting, and the compact program's rows without a running time.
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
        main_row.raw = {0, 3751, 3749, 3700, 3720, 3710, 3750, 55, 59, 58, 7, 120};
        store.Record(main_row);
        LiveRow compact = main_row;
        compact.time_ms = 2000;
        compact.readings = 7;
        store.Record(compact);
        LiveRow outside = main_row;
        outside.time_ms = 3000;
        store.Record(outside);
        ASSERT_TRUE(store.Flush(std::chrono::seconds(10)));
    }
    HistoryReader reader(path);
    CsvExport how;
    how.format = {",", ".", true};
    how.time_text = [](std::int64_t t) { return "22.12.2026, " + std::to_string(t); };
    std::ostringstream out;
    EXPECT_EQ(WriteCsv(reader, 1000, 3000, how, out), 2);
    EXPECT_EQ(out.str(),
              "\xEF\xBB\xBF"
              "Час,T1,T2,T3,T4,Середнє (Т3 Т4),Середнє (Т1 Т2),Вологість %,Час роботи\r\n"
              "\"22.12.2026, 1000\",37.51,37.49,37,37.2,37.1,37.5,55,120:7:58:59\r\n"
              "\"22.12.2026, 2000\",37.51,37.49,37,37.2,37.1,37.5,55,\r\n");
}

}  // namespace
}  // namespace ovistat::history
