// Live readings: for both programs the status lines, where a message closes, every split and a bad
// field; for the main program the separator, line-end counting, chunks with more than a message,
// the chart points and their crossing into the series, clearing the chart and a runaway index.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/link/live_messages.h"
#include "tests/link/programs.h"
#include "tests/support/engine_rig.h"

namespace ovistat::link {
namespace {

using testing::EngineRig;
using testing::Line;
using testing::LiveMessage;
using testing::Point;
using testing::Shown;

// Twelve fields in arrival order: six temperatures in hundredths, so 2537 shows as 25.37; humidity
// as a whole number; four running-time parts, smallest last on the status line, so 7, 30, 12, 3
// show as 3:12:30:7; and a twelfth that no status line shows.
const std::vector<std::string> kFields = {"2537", "2541", "2500", "2490", "2495", "2539",
                                          "55",   "7",    "30",   "12",   "3",    "0"};

// Expects the lines kFields gives with the '.' separator. The averages are received, not computed:
// fields 6 and 5 give 25.39 and 24.95. The differences come from the readings, 25.41 - 25.37 =
// 0.04 and 25 - 24.9 = 0.10. Readings drop trailing zeros (2500 shows as 25), while differences
// keep two decimals.
void ExpectExampleLines(const EngineRig& rig) {
    EXPECT_EQ(Line(rig, 0), "Середнє (Т1 Т2)=25.39  T1=25.37  T2=25.41");
    EXPECT_EQ(Line(rig, 1), "Середнє (Т3 Т4)=24.95  T3=25  T4=24.9");
    EXPECT_EQ(Line(rig, 2), "Вологість %=55  d(T1 T2)=0.04  d(T3 T4)=0.10");
    EXPECT_EQ(Line(rig, 3), "Час роботи  3:12:30:7");
}

// --- For both programs ----------------------------------------------------------------------

class LiveReadingsOfEach : public testing::EachProgram {};
// Runs the TEST_P cases below once for each entry of kPrograms; program() then supplies that
// entry's profile, example fields and expected status lines.
INSTANTIATE_TEST_SUITE_P(Both, LiveReadingsOfEach, ::testing::ValuesIn(testing::kPrograms),
                         testing::ProgramName);

TEST_P(LiveReadingsOfEach, ExampleMessageGivesItsStatusLines) {
    EngineRig rig(program().profile);
    rig.Arrive(LiveMessage(program().fields));
    const std::size_t count = program().lines.size();
    for (std::size_t line = 0; line < count; ++line)
        EXPECT_EQ(Line(rig, line), program().lines[line]) << "line " << line;
    // The status box starts with nine empty lines, so the line behind the program's last one
    // exists and must still be empty.
    EXPECT_EQ(Line(rig, count), "") << "no further line is touched";
    std::vector<int> numbers(count);
    for (std::size_t line = 0; line < count; ++line)
        numbers[line] = static_cast<int>(line);
    // The recorder logs line numbers in call order, so this comparison catches a line written
    // twice or out of order as well as a missing one.
    EXPECT_EQ(rig.status.replaced, numbers) << "each line once, by number";
    EXPECT_EQ(rig.events.Count("live"), 1);
    EXPECT_TRUE(rig.StartsAMessage("G")) << "the message closed";
}

TEST_P(LiveReadingsOfEach, MessageClosesAtTheLineEndBehindTheLastField) {
    const std::string message = LiveMessage(program().fields);
    EngineRig rig(program().profile);
    rig.Arrive(message.substr(0, message.size() - 2));
    EXPECT_EQ(rig.events.Count("live"), 0);
    rig.Arrive(message.substr(message.size() - 2));  // CR LF: the CR closes, the LF is handled
    EXPECT_EQ(rig.events.Count("live"), 1);
    // Every byte behind the letter counted a point, the LF too.
    const std::size_t points = rig.series.Total();
    // The CR behind the letter already belongs to reading 1, so these two bytes add one point to
    // series 1. X starts at 0 and the first message used one value for each byte after its letter,
    // so the new point has X = size - 1. Had the message stayed open, G would have been taken as
    // more data.
    rig.Arrive("G\r");
    EXPECT_EQ(rig.series.points[1].back().x, static_cast<std::int64_t>(message.size() - 1));
    EXPECT_EQ(rig.series.Total(), points + 1) << "a new message, at its first reading";

    EngineRig short_message(program().profile);
    short_message.Arrive(message.substr(0, message.size() - 2));
    EXPECT_FALSE(short_message.StartsAMessage("G")) << "still open before the last line end";
}

// Cuts the message at each inner offset, including right behind the letter and between the closing
// CR and its LF. The number of line rewrites is not compared, because it depends on the number of
// chunks.
TEST_P(LiveReadingsOfEach, EverySplitGivesTheSameValuesLinesAndPoints) {
    const std::string message = LiveMessage(program().fields);
    EngineRig whole(program().profile);
    whole.Arrive(message);
    for (std::size_t cut = 1; cut < message.size(); ++cut) {
        EngineRig rig(program().profile);
        rig.ArriveSplit(message, {cut});
        ASSERT_EQ(rig.status.lines, whole.status.lines) << "cut at " << cut;
        ASSERT_EQ(rig.series.points, whole.series.points) << "cut at " << cut;
        ASSERT_EQ(rig.events.log, (std::vector<std::string>{"start:G", "live"}))
            << "cut at " << cut;
    }
}

TEST_P(LiveReadingsOfEach, BadFieldIsReportedKeepsItsValueAndTheMessageGoesOn) {
    // A letter inside the digits, a sign, a decimal point, a number too large for 32 bits and a
    // very long run of digits: each must be refused as a whole rather than read in part.
    const std::string bad_fields[] = {"25x0", "-25", "25.0", "99999999999", std::string(100, '9')};
    for (const std::string& bad : bad_fields) {
        SCOPED_TRACE(bad);
        EngineRig rig(program().profile);
        rig.Arrive(LiveMessage(program().fields));
        // A good message comes first so that reading 3 holds a value other than zero; otherwise a
        // kept value could not be told from one reset to 0.
        const std::string before = Shown(rig, 3);
        std::vector<std::string> fields = program().fields;
        fields[2] = bad;
        fields[3] = "2000";
        rig.Arrive(LiveMessage(fields));
        ASSERT_EQ(rig.errors.messages.size(), 1u);
        // Looks for the first ten characters of the bad text, so the check does not depend on the
        // report quoting a hundred digits in full.
        EXPECT_NE(rig.errors.messages[0].find(bad.substr(0, 10)), std::string::npos)
            << rig.errors.messages[0];
        EXPECT_EQ(Shown(rig, 3), before);
        EXPECT_EQ(Shown(rig, 4), "20");
        EXPECT_EQ(rig.events.Count("live"), 2);
        // The listeners hear which reading was not received, by the main program's number;
        // its raw value is the one the window goes on showing.
        const int bad_reading = rig.profile.compact_status_lines ? readings::FromCompact(3) : 3;
        // The compact program sends the second average as its third field, which is reading 5 in
        // the main numbering. Readings 8 to 11 are absent there, so Has is false and they must not
        // count as fresh either.
        const readings::Readings& told = rig.events.last_live;
        for (int r = 1; r <= readings::kCount; ++r)
            EXPECT_EQ(told.Fresh(r), told.Has(r) && r != bad_reading) << "reading " << r;

        fields[2] = "2600";  // the bad text is gone: the next message reads afresh
        rig.Arrive(LiveMessage(fields));
        EXPECT_EQ(Shown(rig, 3), "26");
        EXPECT_EQ(rig.errors.messages.size(), 1u);
        EXPECT_EQ(rig.events.last_live.stale, 0) << "a new message, fresh again";
    }
}

// --- The main program ------------------------------------------------------------------------

TEST(LiveReadings, CommaSeparatorFromTheWiring) {
    EngineRig rig(MainProtocol(), ',');
    rig.Arrive(LiveMessage(kFields));
    EXPECT_EQ(Line(rig, 0), "Середнє (Т1 Т2)=25,39  T1=25,37  T2=25,41");
    EXPECT_EQ(Line(rig, 2), "Вологість %=55  d(T1 T2)=0,04  d(T3 T4)=0,10");
}

// Line ends count in pairs, CR and LF alike, and the first of a pair already moves on to the next
// reading. With single LFs, the header's LF and the one behind 2537 form one pair, so 2537 and
// 2541 join into 25372541, shown as 253725.41.
TEST(LiveReadings, LineEndCountingOfFields) {
    struct Case {
        const char* name;
        std::string message;
        const char* reading1;
        const char* reading2;
    };
    const Case cases[] = {
        // A single LF between fields runs the digits of two fields into one reading.
        {"single LF", LiveMessage({"2537", "2541", "2500", "2490"}, "\n", "\n"), "253725.41",
         "250024.9"},
        {"empty field reads 0", LiveMessage({"", "2541"}), "0", "25.41"},
        {"CR CR and LF LF count alike", LiveMessage({"2537", "2541"}, "\n\n", "\r\r"), "25.37",
         "25.41"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig;
        rig.Arrive(LiveMessage(kFields));  // values from before, to see them replaced
        rig.Arrive(c.message);
        EXPECT_EQ(Shown(rig, 1), c.reading1);
        EXPECT_EQ(Shown(rig, 2), c.reading2);
        EXPECT_TRUE(rig.errors.messages.empty());
    }
}

TEST(LiveReadings, LastLineEndInALaterEventDoesNotBlockTheNextMessage) {
    const std::string message = LiveMessage(kFields);
    EngineRig rig;
    // The chunk ends with the CR that closes the message, so its LF arrives alone with no message
    // open. It must not start one, or the next G would be swallowed as data.
    rig.Arrive(message.substr(0, message.size() - 1));
    rig.Arrive("\n");
    std::vector<std::string> next = kFields;
    next[0] = "3000";
    EXPECT_TRUE(rig.StartsAMessage(LiveMessage(next)));
    EXPECT_EQ(Shown(rig, 1), "30");
}

TEST(LiveReadings, SecondMessageInTheSameChunkIsSwallowed) {
    std::vector<std::string> second = kFields;
    second[0] = "3000";
    EngineRig rig;
    // The whole chunk is taken from the port, yet the 3000 of the second message must not show as
    // 30, nor may a second live event be told.
    rig.Arrive(LiveMessage(kFields) + LiveMessage(second));
    EXPECT_TRUE(rig.port.incoming.empty());
    ExpectExampleLines(rig);
    EXPECT_EQ(rig.events.Count("live"), 1);
    EXPECT_TRUE(rig.StartsAMessage("G")) << "the message closed with the first";
}

TEST(LiveReadings, StatusLinesAreReplacedOncePerChunkByNumber) {
    EngineRig rig;
    rig.status.lines.resize(2);  // the operator deleted the others
    rig.Arrive(LiveMessage(kFields));
    // The recorder logs a request even for a line that no longer exists and ignores its text, so
    // four numbers are expected although the box keeps two lines.
    EXPECT_EQ(rig.status.replaced, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(rig.status.lines.size(), 2u);

    rig.Arrive("G");  // the letter alone: nothing handled, nothing rewritten
    EXPECT_EQ(rig.status.replaced.size(), 4u);
    rig.Arrive("\r");
    rig.Arrive("\n");
    // CR and LF come as separate chunks, and each rewrites the four lines: 4 + 2 * 4 = 12.
    EXPECT_EQ(rig.status.replaced.size(), 12u);
}

// Points of reading N go to the series of the crossing table, at consecutive X, with the value
// the reading had before this message.
TEST(LiveReadings, PointsFollowTheCrossingTableWithThePreviousValues) {
    EngineRig rig;
    const std::string message = LiveMessage(kFields);
    rig.Arrive(message);
    const auto first_length = static_cast<std::int64_t>(message.size() - 1);
    for (int series = 1; series <= 7; ++series) {
        // A reading's points come from the two line-end bytes before its field plus its digits: 2
        // + 4 = 6 for a temperature, 2 + 2 = 4 for the humidity.
        ASSERT_EQ(rig.series.points[series].size(), series == 7 ? 4u : 6u) << series;
        for (const Point& point : rig.series.points[series])
            EXPECT_EQ(point.y, 0) << series;
    }
    // Empties the recorder directly, not through ClearChart, which would also restart X and zero
    // the values that the second message must plot.
    for (auto& points : rig.series.points)
        points.clear();

    rig.Arrive(LiveMessage(kFields));
    // Indexed by reading, with entry 0 unused. The first average arrives sixth but is drawn as
    // series 3, which moves readings 3, 4 and 5 up to series 4, 5 and 6.
    const int series_of_reading[] = {0, 1, 2, 4, 5, 6, 3, 7};
    const double previous[] = {0, 25.37, 25.41, 25, 24.9, 24.95, 25.39, 55};
    std::int64_t x = first_length;
    for (int reading = 1; reading <= 7; ++reading) {
        SCOPED_TRACE(reading);
        const auto& points = rig.series.points[series_of_reading[reading]];
        ASSERT_FALSE(points.empty());
        for (const Point& point : points) {
            // One X counter serves all series, so it runs on from reading to reading. The bytes of
            // the running time draw nothing but still advance it, hence the start at first_length.
            EXPECT_EQ(point.x, x++);
            EXPECT_EQ(point.y, previous[reading]);
        }
    }
}

TEST(LiveReadings, SeriesFollowTheirCheckBoxesOncePerChunk) {
    EngineRig rig;
    rig.checks.checked[7] = true;
    rig.checks.checked[2] = true;
    // Z opens a message of another kind. StartLive follows so that the G is read as the start of a
    // live message and not as more of that one.
    rig.Arrive("Zq");  // not live: no series is touched
    EXPECT_EQ(rig.view.Count("points:"), 0);
    rig.engine.StartLive();
    rig.Arrive(LiveMessage(kFields));
    for (int series = 1; series <= 7; ++series) {
        // The recorded state is an optional, and an unset one does not equal false, so the five
        // unticked series must have been switched off explicitly.
        EXPECT_EQ(rig.series.active[series], series == 2 || series == 7) << series;
    }
    EXPECT_EQ(rig.view.Count("points:"), 1);
}

TEST(LiveReadings, ClearingTheChartZeroesValuesOneToEightAndRestartsX) {
    EngineRig rig;
    rig.Arrive(LiveMessage(kFields));
    rig.engine.ClearChart();
    EXPECT_EQ(rig.series.Total(), 0u);

    const std::string message = LiveMessage(kFields);
    // Clearing is checked through the next chunk, since the status lines are rewritten when live
    // bytes are handled. Reading 8, the last part of the running time, is zeroed too, while 9 to
    // 11 keep their values.
    rig.Arrive(message.substr(0, 3));  // "G", CR LF: the lines show what the clear left
    for (int reading = 1; reading <= 8; ++reading)
        EXPECT_EQ(Shown(rig, reading), "0") << reading;
    EXPECT_EQ(Shown(rig, 9), "30");
    EXPECT_EQ(Shown(rig, 11), "3");
    rig.Arrive(message.substr(3));
    EXPECT_EQ(rig.series.points[1].front(), (Point{0, 0}));
    // The humidity's last point still carries the value from before this message, which is the
    // cleared 0 and not 55.
    EXPECT_EQ(rig.series.points[7].back().y, 0);
}

TEST(LiveReadings, ClearingInsideAnOpenMessageKeepsItsReadingIndex) {
    const std::string message = LiveMessage(kFields);
    // The cut falls behind the line end of the third field, so readings 1 to 3 are already stored
    // when the chart is cleared, and the fourth is the next to arrive.
    const std::size_t after_third = message.find("2490");
    EngineRig rig;
    rig.Arrive(message.substr(0, after_third));
    rig.engine.ClearChart();
    rig.Arrive(message.substr(after_third));
    EXPECT_EQ(Shown(rig, 4), "24.9");
    EXPECT_EQ(Shown(rig, 9), "30") << "the later readings land where they belong";
    EXPECT_EQ(Shown(rig, 3), "0") << "cleared, and not received again";
    EXPECT_EQ(rig.events.Count("live"), 1) << "the message closed where it always does";
}

TEST(LiveReadings, EmptyRunningTimeFieldsReadZeroInTheFirstMessage) {
    EngineRig rig;
    rig.Arrive(
        LiveMessage({"2537", "2541", "2500", "2490", "2495", "2539", "55", "", "", "", "", ""}));
    EXPECT_TRUE(rig.errors.messages.empty());
    EXPECT_EQ(Line(rig, 3), "Час роботи  0:0:0:0");
}

TEST(LiveReadings, TwelfthFieldIsNeverConverted) {
    EngineRig rig;
    std::vector<std::string> fields = kFields;
    // In a converted field this text would be reported as an error. The empty error list shows
    // that this field matters just for its line end, which closes the message.
    fields[11] = "not a number";
    rig.Arrive(LiveMessage(fields));
    EXPECT_TRUE(rig.errors.messages.empty());
    ExpectExampleLines(rig);
}

TEST(LiveReadings, IndexPastTheLastReadingTextDropsItsBytes) {
    EngineRig rig;
    std::string stream = LiveMessage(kFields);
    // The 300 extra fields share a chunk with the message, so the walk goes on past the close and
    // the reading index runs far beyond the last reading. Those bytes must neither change a value
    // nor keep the next message from starting.
    for (int i = 0; i < 300; ++i)
        stream += "7\r\n";
    rig.Arrive(stream);
    ExpectExampleLines(rig);
    EXPECT_TRUE(rig.errors.messages.empty()) << "readings past the last text are no readings";
    std::vector<std::string> next = kFields;
    next[0] = "3000";
    EXPECT_TRUE(rig.StartsAMessage(LiveMessage(next)));
    EXPECT_EQ(Shown(rig, 1), "30");
}

}  // namespace
}  // namespace ovistat::link
