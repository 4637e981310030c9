// The schedule upload of the main program: how reply bytes land in the schedule codes, when and
// how often groups 2 to 31 are decoded into the grid, the gauge, and what a failing decode leaves.
#include <gtest/gtest.h>

#include <string>

#include "tests/link/upload_replies.h"
#include "tests/support/engine_rig.h"

namespace ovistat::link {
namespace {

using testing::EngineRig;
using testing::UploadReply;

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

TEST(Upload, FullReplyFillsRowsOneToThirtyWithCrOrLf) {
    for (const char* line_end : {"\r", "\n"}) {
        SCOPED_TRACE(line_end[0] == '\r' ? "CR" : "LF");
        EngineRig rig;
        rig.grid.SetCell(1, 31, "36,6");
        rig.Arrive(UploadReply(32, line_end, std::string(2, line_end[0])));
        for (int row = 1; row <= 30; ++row)
            ExpectRowFromGroup(rig, row);
        EXPECT_EQ(rig.grid.Cell(1, 31), "36,6") << "group 32 is stored but not shown";
        EXPECT_EQ(rig.engine.Codes().At(1, 32), "42");
        EXPECT_TRUE(rig.errors.messages.empty());
    }
}

TEST(Upload, HeaderRowKeepsItsTexts) {
    EngineRig rig;
    const std::string header = rig.grid.Cell(1, 0);
    ASSERT_FALSE(header.empty());
    rig.Arrive(UploadReply(32));
    EXPECT_EQ(rig.grid.Cell(1, 0), header);
    EXPECT_EQ(rig.grid.Cell(0, 1), "1");
}

TEST(Upload, CrLfBehindEveryValueFillsOnlyTheOddFields) {
    EngineRig rig;
    rig.Arrive("R\r\n11\r\n12\r\n13\r\n14\r\n21\r\n22\r\n");
    const auto& codes = rig.engine.Codes();
    EXPECT_EQ(codes.At(1, 1), "11");
    EXPECT_EQ(codes.At(3, 1), "12");
    EXPECT_EQ(codes.At(5, 1), "13");
    EXPECT_EQ(codes.At(7, 1), "14");
    EXPECT_EQ(codes.At(2, 1), "");
    EXPECT_EQ(codes.At(1, 2), "21") << "each group takes four values";
    EXPECT_EQ(codes.At(3, 2), "22");
}

TEST(Upload, AnEntryHoldsTheLastTwoBytesOfItsValue) {
    EngineRig rig;
    std::string reply = UploadReply(32);
    // Group 2: a three-byte temperature code 123 and a one-byte humidity 5.
    const std::string group2 = "12\r50\r55\r";
    const std::size_t at = reply.find(group2);
    ASSERT_NE(at, std::string::npos);
    reply.replace(at, group2.size(), "123\r50\r5\r");
    rig.Arrive(reply);
    EXPECT_EQ(rig.engine.Codes().At(1, 2), "23");
    EXPECT_EQ(rig.engine.Codes().At(3, 2), "5");
    EXPECT_EQ(rig.grid.Cell(1, 1), "23.5");
    EXPECT_EQ(rig.grid.Cell(2, 1), "5");
}

TEST(Upload, DecodesInTheEventOfGroup32sFirstByteAndAgainOnEveryLaterOne) {
    const std::string reply = UploadReply(32);
    const std::size_t first_of_32 = reply.size() - 8 * 3;  // eight "vv\r" values per group
    ASSERT_EQ(reply.substr(first_of_32, 2), "42");

    EngineRig rig;
    rig.Arrive(reply.substr(0, first_of_32));
    EXPECT_EQ(rig.grid.Cell(1, 1), "") << "31 groups change no row";
    EXPECT_EQ(rig.engine.Codes().At(1, 31), "41") << "but are kept in the codes";

    rig.Arrive(reply.substr(first_of_32, 1));
    ExpectRowFromGroup(rig, 1);
    EXPECT_EQ(rig.gauge.value, 0);

    rig.grid.SetCell(1, 5, "edited");
    rig.Arrive(reply.substr(first_of_32 + 1, 1));
    EXPECT_EQ(rig.grid.Cell(1, 5), "16.5") << "a later byte decodes again";

    EngineRig one_event;
    one_event.Arrive(reply.substr(0, first_of_32 + 1));
    ExpectRowFromGroup(one_event, 30);
}

TEST(Upload, GaugeRisesTwoPerByteAndFallsToZeroAfterTheDecode) {
    const std::string reply = UploadReply(32);
    EngineRig rig;
    rig.Arrive(reply.substr(0, 6));  // the letter and five bytes, line ends included
    EXPECT_EQ(rig.gauge.value, 10);
    rig.Arrive(reply.substr(6));
    EXPECT_EQ(rig.gauge.value, 0);
}

TEST(Upload, EverySplitGivesTheSameRows) {
    const std::string reply = UploadReply(32);
    for (std::size_t cut = 1; cut < reply.size(); ++cut) {
        EngineRig rig;
        rig.ArriveSplit(reply, {cut});
        ASSERT_EQ(rig.grid.Cell(1, 30), "41.5") << "cut at " << cut;
        ASSERT_EQ(rig.grid.Cell(6, 1), "37.05") << "cut at " << cut;
        ASSERT_EQ(rig.engine.Codes().At(8, 32), "05") << "cut at " << cut;
    }
}

TEST(Upload, BytesWithoutAnEntryAreDropped) {
    // One line end only before the first value: field 0 has no entry.
    EngineRig early;
    early.Arrive("R\r7\r8\r");
    EXPECT_EQ(early.engine.Codes().At(1, 1), "8");

    // An extra line end moves the group past field 9: nothing lands any more.
    EngineRig extra;
    extra.Arrive(UploadReply(1) + "\r" + "99\r99\r");
    EXPECT_EQ(extra.engine.FieldCounter(), 12);
    EXPECT_EQ(extra.engine.DayCounter(), 1);
    EXPECT_EQ(extra.engine.Codes().At(1, 2), "");

    // Groups past 155 have no column.
    EngineRig long_reply;
    long_reply.Arrive(UploadReply(160));
    EXPECT_EQ(long_reply.engine.DayCounter(), 160);
    EXPECT_EQ(long_reply.engine.Codes().At(1, 155), std::to_string(10 + 155 % 90));
    EXPECT_EQ(long_reply.grid.Cell(1, 30), "41.5");
}

TEST(Upload, FailingDecodeKeepsTheRowsBeforeItAndIsReported) {
    std::string reply = UploadReply(32);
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
    EXPECT_GT(rig.engine.DayCounter(), 31);
    EXPECT_TRUE(rig.engine.MessageOpen());

    rig.Arrive("\r");  // reception goes on; the decode fails the same way again
    EXPECT_EQ(rig.errors.messages.size(), 2u);
}

}  // namespace
}  // namespace ovistat::link
