// What only the compact program does (the tables both programs share run for it in the other
// files): a stray byte before START, the letters it does not know, the code listing on "S", and
// the crossing of its seven readings into the series.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/link/live_messages.h"
#include "tests/link/programs.h"
#include "tests/link/read_replies.h"
#include "tests/support/engine_rig.h"

namespace ovistat::link {
namespace {

using testing::EngineRig;
using testing::Line;
using testing::LiveMessage;
using testing::ReadReply;
using testing::Shown;
using Texts = std::vector<std::string>;

struct CompactRig : EngineRig {
    CompactRig() : EngineRig(CompactProtocol()) {}
};

// The memo's entries, cut at their carriage returns.
Texts Entries(const std::string& memo) {
    Texts entries;
    std::string entry;
    for (char c : memo) {
        if (c == '\r') {
            entries.push_back(entry);
            entry.clear();
        } else {
            entry += c;
        }
    }
    EXPECT_TRUE(entry.empty()) << "every entry ends with a carriage return";
    return entries;
}

Texts RowEntries(const Texts& entries, int row) {
    return Texts(entries.begin() + row * 8, entries.begin() + row * 8 + 8);
}

TEST(CompactCommands, AByteWaitingBeforeStartIsTheNextLetter) {
    CompactRig rig;
    rig.port.incoming = "7";
    rig.engine.StartLive();
    const std::string message = LiveMessage({"1234", "1250"});
    rig.Arrive(message);
    // The stray byte is the letter, and the readings the operator asked for will not come.
    EXPECT_EQ(rig.events.log, (Texts{"command:G", "start:7", "inert:7"}));
    EXPECT_EQ(rig.port.incoming, message) << "the reply waits behind the stray byte";
}

TEST(CompactDispatcher, EndAndAcknowledgeLettersAreUnknown) {
    for (const char* letter : {"E", "O"}) {
        SCOPED_TRACE(letter);
        CompactRig rig;
        EXPECT_TRUE(rig.StartsAMessage(std::string(letter) + "G\r\n"));
        EXPECT_FALSE(rig.StartsAMessage("1"));
        EXPECT_EQ(rig.port.incoming, "G\r\n1") << "no mode reads";
        EXPECT_TRUE(rig.port.log.empty());
        EXPECT_TRUE(rig.controls.log.empty());

        rig.engine.ReadSchedule();  // the waiting bytes come first after a command
        rig.Notify();
        EXPECT_EQ(rig.events.log.back(), "start:G");
        EXPECT_EQ(rig.series.Total(), 3u) << "the live mode took G's line ends and the 1";
    }
}

struct ListingCase {
    const char* name;
    Texts cells;  // columns 1 to 6
    Texts entries;
};

TEST(CodeListing, RowsAreListedWithTheCompactRules) {
    const ListingCase cases[] = {
        {"empty row", {"", "", "", "", "", ""}, {"0", "0", "", "", "", "", "0", "0"}},
        {"comma",
         {"37,5", "55", "90", "3", "5", "37,5"},
         {"37", "50", "55", "90", "3", "5", "37", "50"}},
        {"point", {"37.5", "", "", "", "", ""}, {"37", "50", "", "", "", "", "0", "0"}},
        {"two decimals",
         {"37,25", "", "", "", "", "12.25"},
         {"37", "250", "", "", "", "", "12", "250"}},
        {"whole", {"37", "55,5", "100", "", "", ""}, {"37", "0", "55,5", "100", "", "", "0", "0"}},
    };
    for (const ListingCase& c : cases) {
        SCOPED_TRACE(c.name);
        CompactRig rig;
        for (int col = 1; col <= 6; ++col)
            rig.grid.SetCell(col, 5, c.cells[col - 1]);
        rig.Arrive("S");
        const Texts entries = Entries(rig.status.appended);
        ASSERT_EQ(entries.size(), 256u);
        EXPECT_EQ(RowEntries(entries, 0), Texts(8, "1"));
        EXPECT_EQ(RowEntries(entries, 5), c.entries);
        EXPECT_EQ(RowEntries(entries, 31), (Texts{"0", "0", "", "", "", "", "0", "0"}));
    }
}

TEST(CodeListing, SendsNothingAndLeavesTheGaugeAtZeroAfter992) {
    CompactRig rig;
    rig.Arrive("S");
    EXPECT_TRUE(rig.port.log.empty());
    EXPECT_EQ(rig.gauge.highest, 992);
    EXPECT_EQ(rig.gauge.value, 0);
    // The message stays open with no mode: the next byte is no letter, and nothing reads it.
    EXPECT_FALSE(rig.StartsAMessage("x"));
    EXPECT_EQ(rig.port.incoming, "x");
}

TEST(CodeListing, EveryLaterEventListsAgainAndReadsNothing) {
    CompactRig rig;
    rig.Arrive("S");
    rig.Arrive("R\r\n");
    EXPECT_EQ(Entries(rig.status.appended).size(), 512u);
    EXPECT_EQ(rig.port.incoming, "R\r\n");
}

TEST(CodeListing, NegativeTemperatureEndsTheListingInItsRow) {
    CompactRig rig;
    rig.grid.SetCell(1, 3, "-3,5");
    rig.Arrive("S");
    EXPECT_EQ(Entries(rig.status.appended).size(), 3u * 8u) << "rows 0 to 2";
    ASSERT_EQ(rig.errors.messages.size(), 1u);
    EXPECT_NE(rig.errors.messages[0].find("0-3"), std::string::npos) << rig.errors.messages[0];
    EXPECT_EQ(rig.gauge.value, 2 * 8 * 4);

    EXPECT_FALSE(rig.StartsAMessage("x")) << "the message stays open";
    EXPECT_EQ(Entries(rig.status.appended).size(), 2u * 3u * 8u) << "again from row 0";
}

TEST(CompactLive, ReadingsGoToTheCompactSeriesAndNothingPastSevenIsConverted) {
    CompactRig rig;
    Texts fields = testing::kCompactProgram.fields;
    fields.push_back("not a number");
    rig.Arrive(LiveMessage(fields));
    rig.Arrive("G\r\n" + std::string("1234\r\n1250\r\n2450\r\n"));
    EXPECT_TRUE(rig.errors.messages.empty());
    // Reading 3 (the T3 T4 average) plots into series 6, reading 4 (T3) into series 4.
    EXPECT_EQ(rig.series.points[6].back().y, 24.5);
    EXPECT_EQ(rig.series.points[4].back().y, 24);
    EXPECT_EQ(rig.series.points[3].size(), 6u) << "reading 6 in the first message only";
}

}  // namespace
}  // namespace ovistat::link
