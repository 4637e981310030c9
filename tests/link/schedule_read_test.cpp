// Reading the schedule: for both programs the rows a reply fills, every split and the gauge; for
// the main program how reply bytes land in the schedule codes, when and how often the groups are
// decoded into the grid, and what a failing decode leaves.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/link/programs.h"
#include "tests/link/read_replies.h"
#include "tests/support/engine_rig.h"

namespace ovistat::link {
namespace {

using testing::EngineRig;
using testing::ReadReply;

// The reply goes on with "0" values until the engine decodes: the codes it holds by then show.
const schedule::ScheduleCodes& CodesOnceDecoded(EngineRig& rig) {
    for (int value = 0; value < 8 * 160 && !rig.events.decoded; ++value)
        rig.Arrive("0\r");
    if (!rig.events.decoded) throw std::runtime_error("the reply never decodes");
    return *rig.events.decoded;
}

// Row r as the decode of group r + 1 writes it, with a point as separator.
void ExpectRowFromGroup(const EngineRig& rig, int row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(rig.grid.Cell(1, row), std::to_string(11 + row) + ".5");
    EXPECT_EQ(rig.grid.Cell(2, row), "55");
    EXPECT_EQ(rig.grid.Cell(3, row), "90");
    EXPECT_EQ(rig.grid.Cell(4, row), "12");
    EXPECT_EQ(rig.grid.Cell(5, row), "30");
    EXPECT_EQ(rig.grid.Cell(6, row), "37.05");
}

// --- For both programs ----------------------------------------------------------------------

class ScheduleReadOfEach : public testing::EachProgram {
protected:
    // Row r as the decode of group r + 1 writes it, with a point as separator.
    void ExpectRowFromGroup(const EngineRig& rig, int row) const {
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_EQ(rig.grid.Cell(1, row), std::to_string(11 + row) + ".5");
        EXPECT_EQ(rig.grid.Cell(2, row), "55");
        EXPECT_EQ(rig.grid.Cell(3, row), program().turn_of_2);
        EXPECT_EQ(rig.grid.Cell(4, row), "12");
        EXPECT_EQ(rig.grid.Cell(5, row), "30");
        EXPECT_EQ(rig.grid.Cell(6, row), "37.05");
    }
};
INSTANTIATE_TEST_SUITE_P(Both, ScheduleReadOfEach, ::testing::ValuesIn(testing::kPrograms),
                         testing::ProgramName);

TEST_P(ScheduleReadOfEach, FullReplyFillsItsRowsWithCrOrLf) {
    const int last = program().last_read_row;
    for (const char* line_end : {"\r", "\n"}) {
        SCOPED_TRACE(line_end[0] == '\r' ? "CR" : "LF");
        EngineRig rig(program().profile);
        rig.grid.SetCell(1, last + 1, "36,6");
        rig.Arrive(ReadReply(32, line_end, std::string(2, line_end[0])));
        for (int row = 1; row <= last; ++row)
            ExpectRowFromGroup(rig, row);
        EXPECT_EQ(rig.grid.Cell(1, last + 1), "36,6") << "the next group is stored, not shown";
        ASSERT_TRUE(rig.events.decoded);
        EXPECT_EQ(rig.events.decoded->At(1, 32), "42");
        EXPECT_EQ(rig.events.log,
                  (std::vector<std::string>{"start:R", "decoded:2-" + std::to_string(last + 1)}));
        EXPECT_TRUE(rig.errors.messages.empty());
    }
}

TEST_P(ScheduleReadOfEach, EverySplitGivesTheSameRows) {
    const std::string reply = ReadReply(32);
    for (std::size_t cut = 1; cut < reply.size(); ++cut) {
        EngineRig rig(program().profile);
        rig.ArriveSplit(reply, {cut});
        ASSERT_EQ(rig.grid.Cell(1, program().last_read_row),
                  std::to_string(11 + program().last_read_row) + ".5")
            << "cut at " << cut;
        ASSERT_EQ(rig.grid.Cell(6, 1), "37.05") << "cut at " << cut;
        // Told once, when group 32 begins: every group the grid shows is whole by then.
        ASSERT_EQ(rig.events.Count("decoded:"), 1) << "cut at " << cut;
        ASSERT_EQ(rig.events.decoded->At(8, 31), "05") << "cut at " << cut;
    }
}

TEST_P(ScheduleReadOfEach, GaugeRisesTwoPerByteAndFallsToZeroAfterTheDecode) {
    const std::string reply = ReadReply(32);
    EngineRig rig(program().profile);
    rig.Arrive(reply.substr(0, 6));  // the letter and five bytes, line ends included
    EXPECT_EQ(rig.gauge.value, 10);
    rig.Arrive(reply.substr(6));
    EXPECT_EQ(rig.gauge.value, 0);
}

// A code that is no integer stops the decode at its group: the operator is told the read is
// incomplete, at which row and column, and which rows still show what they showed before, with
// the conversion's own text kept.
TEST_P(ScheduleReadOfEach, ACodeThatIsNoIntegerNamesItsRowAndColumn) {
    struct Case {
        int group, field;
        const char* code;
        const char* expected;  // the message before the conversion's text
    };
    const int last = program().last_read_row;
    const std::string rest = "–" + std::to_string(last) + " показують";
    const Case cases[] = {
        {2, 2, "p5", "у рядку 1, стовпець «Температура»"},
        {5, 3, "", "у рядку 4, стовпець «Вологість %»"},
        {10, 4, "x", "у рядку 9, стовпець «Поворот»"},  // the header's blank is not named
        {last + 1, 8, "-", "у рядку "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("group " + std::to_string(c.group) + " code " + std::to_string(c.field));
        std::string reply = "R\r\r";
        for (int group = 1; group <= 32; ++group) {
            std::array<std::string, 8> codes = testing::GroupCodes(group);
            if (group == c.group) codes[static_cast<std::size_t>(c.field - 1)] = c.code;
            for (const std::string& code : codes)
                reply += code + "\r";
        }
        EngineRig rig(program().profile);
        rig.Arrive(reply);
        ASSERT_EQ(rig.errors.messages.size(), 1u);
        const std::string& message = rig.errors.messages[0];
        EXPECT_EQ(message.rfind("Таблицю прочитано не повністю: ", 0), 0u) << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        const std::string original = "('" + std::string(c.code) + "' is not a valid integer value)";
        EXPECT_NE(message.find(original), std::string::npos) << message;
        if (c.group <= last) {
            EXPECT_NE(message.find(std::to_string(c.group - 1) + rest), std::string::npos)
                << message;
        } else {
            EXPECT_NE(message.find("у рядку " + std::to_string(last) +
                                   ", стовпець «Температура провітрювання»"),
                      std::string::npos)
                << message;
            EXPECT_NE(message.find("; рядок " + std::to_string(last) + " показує"),
                      std::string::npos)
                << message;
        }
        if (c.group > 2) ExpectRowFromGroup(rig, c.group - 2);
        EXPECT_EQ(rig.grid.Cell(1, c.group - 1), "") << "the failing row is not written";
        EXPECT_FALSE(rig.events.decoded) << "an incomplete read is no read";
    }
}

// --- The main program ------------------------------------------------------------------------

TEST(ScheduleRead, HeaderRowKeepsItsTexts) {
    EngineRig rig;
    const std::string header = rig.grid.Cell(1, 0);
    ASSERT_FALSE(header.empty());
    rig.Arrive(ReadReply(32));
    EXPECT_EQ(rig.grid.Cell(1, 0), header);
    EXPECT_EQ(rig.grid.Cell(0, 1), "1");
}

// CR LF behind every value counts two fields: a group takes four values, into its odd fields.
// The even fields keep what an earlier reply left there, as the rows then show.
TEST(ScheduleRead, CrLfBehindEveryValueFillsOnlyTheOddFields) {
    EngineRig rig;
    rig.Arrive(ReadReply(32));  // every field holds a code
    std::string reply = "R\r\n";
    for (int group = 1; group <= 32; ++group) {
        for (const std::string& value :
             {std::to_string(50 + group), std::string("12"), std::string("13"), std::string("14")})
            reply += value + "\r\n";
    }
    rig.engine.ReadSchedule();
    rig.Arrive(reply);
    EXPECT_TRUE(rig.errors.messages.empty());
    for (int row : {1, 30}) {
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_EQ(rig.grid.Cell(1, row), std::to_string(51 + row) + ".5");  // field 2 kept "50"
        EXPECT_EQ(rig.grid.Cell(2, row), "12");
        EXPECT_EQ(rig.grid.Cell(3, row), "90") << "field 4 kept";
        EXPECT_EQ(rig.grid.Cell(4, row), "13");
        EXPECT_EQ(rig.grid.Cell(5, row), "30") << "field 6 kept";
        EXPECT_EQ(rig.grid.Cell(6, row), "14.05") << "field 8 kept";
    }
}

TEST(ScheduleRead, AnEntryHoldsTheLastTwoBytesOfItsValue) {
    EngineRig rig;
    std::string reply = ReadReply(32);
    // Group 2: a three-byte temperature code 123 and a one-byte humidity 5.
    const std::string group2 = "12\r50\r55\r";
    const std::size_t at = reply.find(group2);
    ASSERT_NE(at, std::string::npos);
    reply.replace(at, group2.size(), "123\r50\r5\r");
    rig.Arrive(reply);
    ASSERT_TRUE(rig.events.decoded);
    EXPECT_EQ(rig.events.decoded->At(1, 2), "23");
    EXPECT_EQ(rig.events.decoded->At(3, 2), "5");
    EXPECT_EQ(rig.grid.Cell(1, 1), "23.5");
    EXPECT_EQ(rig.grid.Cell(2, 1), "5");
}

TEST(ScheduleRead, DecodesInTheEventOfGroup32sFirstByteAndAgainOnEveryLaterOne) {
    const std::string reply = ReadReply(32);
    const std::size_t first_of_32 = reply.size() - 8 * 3;  // eight "vv\r" values per group
    ASSERT_EQ(reply.substr(first_of_32, 2), "42");

    EngineRig rig;
    rig.Arrive(reply.substr(0, first_of_32));
    EXPECT_EQ(rig.grid.Cell(1, 1), "") << "31 groups change no row";
    EXPECT_FALSE(rig.events.decoded);

    rig.Arrive(reply.substr(first_of_32, 1));
    ExpectRowFromGroup(rig, 1);
    EXPECT_EQ(rig.events.decoded->At(1, 31), "41") << "the 31 groups were kept in the codes";
    EXPECT_EQ(rig.gauge.value, 0);

    rig.grid.SetCell(1, 5, "edited");
    rig.Arrive(reply.substr(first_of_32 + 1, 1));
    EXPECT_EQ(rig.grid.Cell(1, 5), "16.5") << "a later byte decodes again";

    EngineRig one_event;
    one_event.Arrive(reply.substr(0, first_of_32 + 1));
    ExpectRowFromGroup(one_event, 30);
}

TEST(ScheduleRead, BytesWithoutAnEntryAreDropped) {
    // One line end only before the first value: field 0 has no entry.
    EngineRig early;
    early.Arrive("R\r7\r8\r");
    EXPECT_EQ(CodesOnceDecoded(early).At(1, 1), "8");

    // An extra line end moves the field past 9: the group never steps on, nothing lands any
    // more, and the reply never decodes.
    EngineRig extra;
    extra.Arrive(ReadReply(1) + "\r" + "99\r99\r");
    extra.Arrive(ReadReply(40).substr(1));
    EXPECT_FALSE(extra.events.decoded);
    EXPECT_EQ(extra.grid.Cell(1, 1), "");
    EXPECT_EQ(extra.errors.messages, std::vector<std::string>{});

    // Groups past 155 have no column.
    EngineRig long_reply;
    long_reply.Arrive(ReadReply(160));
    EXPECT_EQ(long_reply.events.decoded->At(1, 155), std::to_string(10 + 155 % 90));
    EXPECT_EQ(long_reply.grid.Cell(1, 30), "41.5");
}

TEST(ScheduleRead, FailingDecodeKeepsTheRowsBeforeItAndIsReported) {
    std::string reply = ReadReply(32);
    // Group 5 brings no humidity: two line ends in a row leave its empty entry.
    const std::string group5 = "15\r50\r55\r";
    const std::size_t at = reply.find(group5);
    ASSERT_NE(at, std::string::npos);
    reply.replace(at, group5.size(), "15\r50\r\r");
    EngineRig rig;
    rig.Arrive(reply);
    ASSERT_EQ(rig.errors.messages.size(), 1u);
    EXPECT_FALSE(rig.errors.messages[0].empty());
    ExpectRowFromGroup(rig, 3);
    EXPECT_EQ(rig.grid.Cell(1, 4), "") << "the failing group writes nothing";
    EXPECT_EQ(rig.grid.Cell(1, 5), "");
    EXPECT_GT(rig.gauge.value, 0) << "the gauge is not set back";

    rig.Arrive("\r");  // reception goes on; the decode fails the same way again
    EXPECT_EQ(rig.errors.messages.size(), 2u);
}

}  // namespace
}  // namespace ovistat::link
