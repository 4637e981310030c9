// The visible range's points as CSV: exactly the text a spreadsheet in either kind of locale
// opens directly, the points in the series' order across a restart, titles quoted where needed.
#include "chart/points_csv.h"

#include <gtest/gtest.h>

#include <string>

namespace ovistat::chart {
namespace {

TEST(PointsCsvTest, KnownPointsGiveExactlyThisText) {
    SeriesStore t1, humidity;
    for (const auto& [x, y] : {std::pair{0, 37.5}, {1, 37.5}, {2, 37.25}, {3, -0.01}, {9, 40.0}})
        t1.Add(x, y);
    t1.Add(1, 36.0);  // after STOP and START: after the earlier point at X 1
    for (const auto& [x, y] : {std::pair{1, 55.0}, {2, 0.1 + 0.2}, {5, 56.0}})
        humidity.Add(x, y);
    const CsvSeries series[] = {{"T1", &t1}, {"Вологість; %", &humidity}};
    const CsvHeader header{"X", "Серія", "Значення"};

    struct Case {
        char decimal;
        std::string text;
    };
    const Case cases[] = {
        {',',
         "\xEF\xBB\xBFX;Серія;Значення\r\n"
         "1;T1;37,5\r\n1;T1;36\r\n2;T1;37,25\r\n3;T1;-0,01\r\n"
         "1;\"Вологість; %\";55\r\n2;\"Вологість; %\";0,30000000000000004\r\n"
         "5;\"Вологість; %\";56\r\n"},
        {'.',
         "\xEF\xBB\xBFX,Серія,Значення\r\n"
         "1,T1,37.5\r\n1,T1,36\r\n2,T1,37.25\r\n3,T1,-0.01\r\n"
         "1,Вологість; %,55\r\n2,Вологість; %,0.30000000000000004\r\n5,Вологість; %,56\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("decimal sign ") + c.decimal);
        std::string text;
        WritePointsCsv(series, 1, 5, c.decimal, header,
                       [&](std::string_view piece) { text += piece; });
        EXPECT_EQ(text, c.text);
    }
}

TEST(PointsCsvTest, QuotesInTitlesAreDoubledAndLongExportsComeInPieces) {
    SeriesStore s;
    for (int x = 0; x < 20000; ++x)
        s.Add(x, 1.5);
    const CsvSeries series[] = {{"a \"b\"", &s}};
    std::string text;
    int pieces = 0;
    WritePointsCsv(series, 0, 19999, '.', {"X", "S", "Y"}, [&](std::string_view piece) {
        text += piece;
        ++pieces;
    });
    EXPECT_GT(pieces, 1);
    EXPECT_NE(text.find("\r\n19999,\"a \"\"b\"\"\",1.5\r\n"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 20001);
}

}  // namespace
}  // namespace ovistat::chart
