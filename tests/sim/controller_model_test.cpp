// The simulated controller's dialogue, byte in and byte out: commands, the schedule reply, the
// schedule transmission and its time-out, and the live-readings stream of both dialogues.

#include "sim/controller_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/sim/wire_reading.h"

namespace ovistat::sim {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::ReadLiveMessages;
using testing::ReadScheduleReply;

// Every Feed and Tick is handed its time, so the tests move the clock by adding to this point and
// never sleep.
const TimePoint kStart{};

struct Controller {
    // The callback keeps a pointer to this object and writes to notes, so a Controller must stay
    // where it was built; a copy's model would go on writing to the first one's notes.
    explicit Controller(ModelOptions options = {})
        : model(options, kStart, [this](std::string_view note) { notes.emplace_back(note); }) {}

    // Asks for the schedule with "R" and returns its values, preamble first. The "R" is a real
    // command with its effects: it ends a live stream, uses up a pending changed echo, and during
    // a transmission would be taken as a code. It reads CR line ends, so it suits only controllers
    // with the default line end.
    std::vector<std::string> ReplyValues(TimePoint now = kStart) {
        const std::string bytes = model.Feed("R", now);
        const auto reply = ReadScheduleReply(bytes, "\r");
        EXPECT_EQ(reply.error, "");
        // The parsed length must cover all the bytes, so nothing may trail the last value.
        EXPECT_EQ(reply.length, bytes.size());
        return reply.values;
    }

    // Declared before the model so that it is built first and destroyed last; the model's callback
    // writes here.
    std::vector<std::string> notes;
    ControllerModel model;
};

ModelOptions Compact() {
    ModelOptions options;
    options.dialogue = Dialogue::kCompact;
    return options;
}

// --- Commands ---------------------------------------------------------------------------------

struct CommandCase {
    // The name becomes part of the test's name, so it must be unique in its table and hold only
    // letters, digits and underscores.
    const char* name;
    Dialogue dialogue;
    std::string_view input;
    std::string_view answer;
};
// GoogleTest finds this by the argument's type and prints the case's name in a failure in place of
// the struct's raw bytes. The other case types have the same helper.
void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

// The answer is what Feed itself returns. "G" therefore expects nothing here, because live
// messages come out of Tick, and "E" has a meaning only while a transmission is under way.
const CommandCase kCommands[] = {
    {"KGetsO", Dialogue::kMain, "K", "O"},
    {"EveryKIsAnswered", Dialogue::kMain, "KK", "OO"},
    {"CompactIgnoresK", Dialogue::kCompact, "K", ""},
    {"StrayEndIsIgnored", Dialogue::kMain, "E", ""},
    {"LowerCaseIsNoCommand", Dialogue::kMain, "k", ""},
    {"LineEndsAreIgnored", Dialogue::kMain, "\r\n", ""},
    {"StopWithoutStreamIsQuiet", Dialogue::kMain, "D", ""},
    {"StartAnswersOnlyByTheStream", Dialogue::kMain, "G", ""},
    {"SAnnouncesTheTransmission", Dialogue::kMain, "S", "S"},
    {"CompactSGetsS", Dialogue::kCompact, "S", "S"},
};

class CommandTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandTest, Answers) {
    ModelOptions options;
    options.dialogue = GetParam().dialogue;
    Controller controller(options);
    EXPECT_EQ(controller.model.Feed(GetParam().input, kStart), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Controller, CommandTest, ::testing::ValuesIn(kCommands),
                         [](const auto& info) { return std::string(info.param.name); });

// Each ignored byte gets its own note with its hex code, and the character follows only if it can
// be printed, so 0x01 stands alone. The compact dialogue is used because there "K" is an ignored
// byte too.
TEST(ControllerNotes, IgnoredBytesAreNamedInTheLog) {
    Controller compact(Compact());
    compact.model.Feed("Kx\x01", kStart);
    EXPECT_THAT(compact.notes,
                ::testing::ElementsAre("ignored 0x4B 'K'", "ignored 0x78 'x'", "ignored 0x01"));
}

// After "S" the compact controller expects nothing: what follows is read as commands again. The
// main one takes the same bytes as schedule codes.
TEST(ControllerCommands, OnlyTheMainControllerTakesCodesAfterS) {
    Controller main;
    main.model.Feed("S", kStart);
    // Both bytes are swallowed as one two-character code; as commands they would have brought a
    // schedule reply and an "O".
    EXPECT_EQ(main.model.Feed("RK", kStart), "");
    EXPECT_TRUE(main.model.receiving());

    Controller compact(Compact());
    compact.model.Feed("S", kStart);
    EXPECT_FALSE(compact.model.receiving());
    EXPECT_TRUE(compact.model.Feed("R", kStart).starts_with("R\r\n"));
}

// --- The schedule reply -----------------------------------------------------------------------

struct LineEndCase {
    // The option and the bytes it must produce are given side by side, so the test does not derive
    // its expectation from the model.
    const char* name;
    LineEnd line_end;
    std::string_view bytes;
};
void PrintTo(const LineEndCase& c, std::ostream* os) {
    *os << c.name;
}

class ScheduleReplyTest : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(ScheduleReplyTest, IsTheLetterThen256ValuesWithOneLineEndEach) {
    ModelOptions options;
    options.line_end = GetParam().line_end;
    Controller controller(options);
    const std::string bytes = controller.model.Feed("R", kStart);

    const auto reply = ReadScheduleReply(bytes, GetParam().bytes);
    ASSERT_EQ(reply.error, "");
    EXPECT_EQ(reply.length, bytes.size());
    for (const std::string& value : reply.values) {
        // Values are plain decimals: "0" alone may start with a zero, while a stored "05" has to
        // come back as "5".
        EXPECT_TRUE(value == "0" || value[0] != '0') << "leading zero in " << value;
    }
}

INSTANTIATE_TEST_SUITE_P(Controller, ScheduleReplyTest,
                         ::testing::Values(LineEndCase{"Cr", LineEnd::kCr, "\r"},
                                           LineEndCase{"Lf", LineEnd::kLf, "\n"},
                                           LineEndCase{"CrLf", LineEnd::kCrLf, "\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

using Day = std::vector<std::string>;

// The 256 values are 32 groups of eight. Group 0 is the preamble and group n is day n, so group
// must lie in 0 to 31; day 31 takes values 248 to 255.
Day DayOf(const std::vector<std::string>& values, int group) {
    return Day(values.begin() + group * 8, values.begin() + group * 8 + 8);
}

TEST(DefaultSchedule, IsATwentyOneDayChickenIncubation) {
    Controller controller;
    const auto values = controller.ReplyValues();
    ASSERT_EQ(values.size(), 256u);

    EXPECT_EQ(DayOf(values, 0), Day(8, "1"));
    // The first two fields are one temperature, whole degrees and then hundredths: "37", "70" is
    // 37.70. The third is the humidity, the fourth the turn and the sixth the air.
    EXPECT_EQ(DayOf(values, 1), (Day{"37", "70", "55", "2", "1", "0", "38", "0"}));
    EXPECT_EQ(DayOf(values, 17), (Day{"37", "30", "53", "2", "2", "15", "37", "70"}));
    EXPECT_EQ(DayOf(values, 18), (Day{"37", "30", "60", "0", "0", "15", "37", "70"}));
    EXPECT_EQ(DayOf(values, 21), (Day{"37", "20", "70", "0", "0", "20", "37", "60"}));
    for (int day = 22; day <= 31; ++day)
        EXPECT_EQ(DayOf(values, day), Day(8, "0")) << day;

    // Over the incubation: never warmer and never less air from one day to the next, and the
    // hatch days are more humid than any day before them.
    const auto number = [&values](int day, int field) {
        // Requires every field asked for to be a number; stoi throws on anything else and the test
        // fails.
        return std::stoi(DayOf(values, day)[field]);
    };
    for (int day = 2; day <= 21; ++day) {
        // Both parts are joined into hundredths before comparing, since either alone could
        // mislead. Day 1 gives 3770, day 17 gives 3730 and day 21 gives 3720.
        EXPECT_LE(number(day, 0) * 100 + number(day, 1),
                  number(day - 1, 0) * 100 + number(day - 1, 1))
            << day;
        EXPECT_GE(number(day, 5), number(day - 1, 5)) << day;
        if (day <= 18) {
            // Day 19 stands for the hatch days. Day 18 is already at 60, so day 19 must be above
            // that. The loop starts at 2 because it looks one day back; day 1's humidity of 55 is
            // fixed by the row check above.
            EXPECT_LT(number(day, 2), number(19, 2)) << day;
        }
    }
}

TEST(DefaultSchedule, CompactControllerCountsTheTurnInNinetyDegreeSteps) {
    Controller controller(Compact());
    const auto values = controller.ReplyValues();
    ASSERT_EQ(values.size(), 256u);
    // The main controller's default has "2" in this field for day 1. The scale differs between the
    // dialogues, so a turn value cannot be carried from one to the other unchanged.
    EXPECT_EQ(DayOf(values, 1)[3], "1");
    EXPECT_EQ(DayOf(values, 18)[3], "0");
}

// --- The schedule transmission ----------------------------------------------------------------

// Codes as the program may send them, and what the controller gives back for each after storing.
struct CodeCase {
    // A code is two bytes on the wire, whatever they hold. The pair of NULs needs its explicit
    // length, because a view made from the bare literal would stop at the first NUL and be empty.
    std::string_view code;
    std::string_view stored;
};

const CodeCase kCodes[] = {
    {"37", "37"}, {"05", "5"},  {"00", "0"},
    {"oo", "0"},  // "oo": the program's empty cell
    {"02", "2"},  {"99", "99"}, {"E5", "0"},
    {"-2", "0"},  // an "E" inside the codes ends nothing
    {"1,", "0"},  {"70", "70"}, {std::string_view("\0\0", 2), "0"},
};
// Eleven kinds against eight fields a day share no factor, so the start shifts from day to day:
// day 1 begins at kind 0, day 2 at 8, day 3 at 5. Over 31 days each kind reaches each field. A
// change to the table's length also changes the count of unreadable codes expected below.
constexpr std::size_t kCodeKinds = std::size(kCodes);

// The preamble and 31 days, every day a different rotation of the code kinds.
std::string Codes() {
    // The length is fixed: 8 preamble codes and 31 * 8 day codes of two bytes each make 16 + 496 =
    // 512 bytes. Day n begins at byte n * 16.
    std::string codes;
    for (int i = 0; i < 8; ++i)
        codes += "01";
    for (int i = 0; i < 31 * 8; ++i)
        codes += kCodes[static_cast<std::size_t>(i) % kCodeKinds].code;
    return codes;
}

std::vector<std::string> StoredValues() {
    // Walks the kinds in the same order as Codes(), so both must change together. The preamble's
    // "01" comes back as "1", like any code with a leading zero.
    std::vector<std::string> values(8, "1");
    for (int i = 0; i < 31 * 8; ++i) {
        values.emplace_back(kCodes[static_cast<std::size_t>(i) % kCodeKinds].stored);
    }
    return values;
}

struct TransmissionCase {
    const char* name;
    // Once the 512 code bytes are in, whatever comes before "E" is skipped, so a filler, none or
    // several all have to end the same way.
    std::string_view before_end;  // between the last code and the program's "E"
    bool byte_by_byte;
};
void PrintTo(const TransmissionCase& c, std::ostream* os) {
    *os << c.name;
}

const TransmissionCase kTransmissions[] = {
    {"FillerByte", std::string_view("\0", 1), false},
    {"FillerByteInSingleBytes", std::string_view("\0", 1), true},
    {"NoFiller", "", false},
    {"NoFillerInSingleBytes", "", true},
    {"SeveralStrayBytes", "x\r", false},
};

class TransmissionTest : public ::testing::TestWithParam<TransmissionCase> {};

TEST_P(TransmissionTest, IsAnsweredByEAndReadBackByR) {
    Controller controller;
    ASSERT_EQ(controller.model.Feed("S", kStart), "S");
    const std::string codes = Codes();
    // Guards the helper: with fewer bytes the closing "E" would be counted as a code, and the
    // failures below would point at the model.
    ASSERT_EQ(codes.size(), 512u);
    const std::string bytes = codes + std::string(GetParam().before_end) + "E";

    std::string answer;
    if (GetParam().byte_by_byte) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // Overwritten on each byte, so after the loop it holds the answer to the last one, the
            // closing "E". The "E5" codes make this telling: an "E" fed alone among the first 512
            // bytes must stay unanswered.
            answer = controller.model.Feed(bytes.substr(i, 1), kStart);
            if (i + 1 < bytes.size()) {
                ASSERT_EQ(answer, "") << "answered early at byte " << i;
            }
        }
    } else {
        answer = controller.model.Feed(bytes, kStart);
    }
    EXPECT_EQ(answer, "E");
    // The controller is back at commands, which the read on the next line needs in order to be
    // answered.
    EXPECT_FALSE(controller.model.receiving());
    EXPECT_EQ(controller.ReplyValues(), StoredValues());
}

INSTANTIATE_TEST_SUITE_P(Controller, TransmissionTest, ::testing::ValuesIn(kTransmissions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Transmission, UnreadableCodesAreNotedAndStoredAsZero) {
    Controller controller;
    controller.model.Feed("S", kStart);
    // The "oo" codes are stored as 0 too but do not count as unreadable, which is why four kinds
    // and not five make up the 22 * 4 = 88.
    controller.model.Feed(Codes() + "E", kStart);
    // 248 day codes: 22 full rounds of the 11 kinds, four of them unreadable (E5, -2, "1," and
    // two NULs), and six more that are all readable.
    EXPECT_THAT(controller.notes,
                ::testing::Contains("schedule stored, 88 unreadable codes kept as 0"));
}

// A transmission that goes quiet is given up without storing anything, whether the controller
// notices on its clock (Tick) or on the next byte; short gaps are fine.
struct StallCase {
    const char* name;
    std::size_t bytes_sent;
    milliseconds silence;
    // With tick_first the clock reports the silence before any byte comes. Without it the next
    // byte has to notice the stall itself and then still be handled as a command.
    bool tick_first;
    bool gives_up;
};
void PrintTo(const StallCase& c, std::ostream* os) {
    *os << c.name;
}

// The limit of 2000 ms is inclusive: exactly 2000 gives up and 1900 does not. It also covers the
// wait for "E" after all 512 bytes, and the time right after "S", when no code has come yet.
const StallCase kStalls[] = {
    {"MidCodesNoticedByTheClock", 100, milliseconds(2000), true, true},
    {"MidCodesNoticedByTheNextByte", 100, milliseconds(2500), false, true},
    {"AwaitingTheEnd", 512, milliseconds(2000), true, true},
    {"ShortGapIsNoStall", 100, milliseconds(1900), true, false},
    {"RightAfterS", 0, milliseconds(2000), true, true},
};

class StallTest : public ::testing::TestWithParam<StallCase> {};

TEST_P(StallTest, FallsBackToCommands) {
    const StallCase& stall = GetParam();
    Controller controller;
    // Taken before "S", since an "R" sent during the transmission would be swallowed as a code.
    const std::vector<std::string> before = controller.ReplyValues();
    controller.model.Feed("S", kStart);
    // Zeros everywhere, so a stored transmission would be plain to see.
    controller.model.Feed(std::string(stall.bytes_sent, '0'), kStart);

    const TimePoint later = kStart + stall.silence;
    if (stall.tick_first) {
        EXPECT_EQ(controller.model.Tick(later, false), "");
        EXPECT_EQ(controller.model.receiving(), !stall.gives_up);
    }
    // After a short gap the controller is still receiving, so the "K" and "R" below would be taken
    // as codes and could not be answered.
    if (!stall.gives_up) return;
    // The "O" shows that this very byte was read as a command; still receiving, the controller
    // would have returned nothing.
    EXPECT_EQ(controller.model.Feed("K", later), "O");
    EXPECT_EQ(controller.ReplyValues(later), before);
}

INSTANTIATE_TEST_SUITE_P(Controller, StallTest, ::testing::ValuesIn(kStalls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Transmission, TimesOutBetweenBytesNotFromTheStart) {
    Controller controller;
    controller.model.Feed("S", kStart);
    // 512 bytes over five seconds, one second apart at most: slow, never silent for two.
    for (int i = 0; i < 512; ++i) {
        // Each byte restarts the wait. The last one arrives at 5110 ms, long after a limit counted
        // from "S" would have run out.
        controller.model.Feed("0", kStart + milliseconds(i * 10));
    }
    // 1900 ms after the last byte is 7010 ms after "S" and still in time.
    EXPECT_EQ(controller.model.Feed("E", kStart + milliseconds(511 * 10 + 1900)), "E");
}

TEST(Transmission, DeadlineIsTheStallLimitAfterTheLastByte) {
    Controller controller;
    // An idle controller has nothing to wake up for; a deadline exists only once a transmission or
    // a stream has begun.
    EXPECT_EQ(controller.model.NextDeadline(false), std::nullopt);
    controller.model.Feed("S", kStart);
    controller.model.Feed("0", kStart + seconds(1));
    // The last byte came at 1 s and the limit is 2 s, hence 3 s. Counted from "S" it would have
    // been 2 s.
    EXPECT_EQ(controller.model.NextDeadline(false), kStart + seconds(3));
}

// --- Faults for the program's trust checks --------------------------------------------------

// Each chosen command goes unanswered, and only that one; a silent "E" still stores the
// transmission, so a later read shows what was written.
struct SilentCase {
    const char* name;
    Dialogue dialogue;
    std::string_view silent;
    std::string_view input;
    std::string_view answer;
};
void PrintTo(const SilentCase& c, std::ostream* os) {
    *os << c.name;
}

// Most inputs put a second command behind the silenced one to show that the controller still
// listens. In "SK" the "O" proves more: a silenced "S" opens no transmission, or the "K" would
// have been taken as a code.
const SilentCase kSilent[] = {
    {"NoOForK", Dialogue::kMain, "K", "KS", "S"},
    {"NoReplyToR", Dialogue::kMain, "R", "RK", "O"},
    {"NoSForS", Dialogue::kMain, "S", "SK", "O"},
    {"CompactNoSForS", Dialogue::kCompact, "S", "S", ""},
    {"OtherCommandsStillAnswered", Dialogue::kMain, "E", "KS", "OS"},
};

class SilentTest : public ::testing::TestWithParam<SilentCase> {};

TEST_P(SilentTest, LeavesOnlyTheChosenCommandUnanswered) {
    ModelOptions options;
    options.dialogue = GetParam().dialogue;
    options.silent_commands = GetParam().silent;
    Controller controller(options);
    EXPECT_EQ(controller.model.Feed(GetParam().input, kStart), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Controller, SilentTest, ::testing::ValuesIn(kSilent),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Faults, SilentStartSendsNoStream) {
    ModelOptions options;
    options.silent_commands = "G";
    Controller controller(options);
    controller.model.Feed("G", kStart);
    EXPECT_FALSE(controller.model.streaming());
    // Five seconds is well past the default interval of one second, so a stream that had started
    // would show here.
    EXPECT_EQ(controller.model.Tick(kStart + seconds(5), false), "");
}

TEST(Faults, SilentEndStoresTheTransmissionUnconfirmed) {
    ModelOptions options;
    options.silent_commands = "E";
    Controller controller(options);
    controller.model.Feed("S", kStart);
    // The empty answer is all the program gets to see. That the codes were stored shows only in
    // the read below, which is what sets this apart from a transmission given up.
    EXPECT_EQ(controller.model.Feed(Codes() + "E", kStart), "");
    EXPECT_FALSE(controller.model.receiving());
    EXPECT_EQ(controller.ReplyValues(), StoredValues());
}

// The echo after a write shows the chosen days' humidity one higher (99 wraps to 0); the store
// keeps what was written, so the next read is true again.
TEST(Faults, EchoAfterAWriteChangesOnlyTheChosenDaysOnce) {
    ModelOptions options;
    options.echo_changed_days = {2, 31};
    Controller controller(options);
    std::string codes = Codes();
    // Day 31 starts at byte 31 * 16 = 496, and its third code, the humidity, lies four bytes
    // further on, at 500. In the value list the same field is 31 * 8 + 2 = 250.
    codes.replace(31 * 16 + 4, 2, "99");  // day 31's humidity
    controller.model.Feed("S", kStart);
    controller.model.Feed(codes + "E", kStart);
    std::vector<std::string> stored = StoredValues();
    stored[31 * 8 + 2] = "99";

    std::vector<std::string> echo = stored;
    // Day 2's humidity is code 10 of the rotation, the two NULs stored as "0", so the echo shows
    // "1".
    echo[2 * 8 + 2] = std::to_string(std::stoi(stored[2 * 8 + 2]) + 1);
    echo[31 * 8 + 2] = "0";
    // The order of these two reads matters: the first uses up the changed echo and the second sees
    // the store.
    EXPECT_EQ(controller.ReplyValues(), echo);
    EXPECT_EQ(controller.ReplyValues(), stored);
}

TEST(Faults, CompactEchoIsTheFirstReadAfterS) {
    ModelOptions options = Compact();
    options.echo_changed_days = {5};
    Controller controller(options);
    // Read before "S", while no echo is pending, so these are the stored values. The compact
    // controller takes no codes after "S", and the store therefore stays as it was.
    const std::vector<std::string> stored = controller.ReplyValues();
    std::vector<std::string> echo = stored;
    echo[5 * 8 + 2] = std::to_string(std::stoi(stored[5 * 8 + 2]) + 1);
    EXPECT_EQ(controller.model.Feed("S", kStart), "S");
    EXPECT_EQ(controller.ReplyValues(), echo);
    EXPECT_EQ(controller.ReplyValues(), stored);
}

// --- Live readings ----------------------------------------------------------------------------

bool AverageOf(long long average, long long a, long long b) {
    // Works on whole numbers and accepts a half rounded either way. For 3751 and 3752 the sum is
    // 7503: an average of 3751 gives -1 and 3752 gives +1, both accepted, while 3750 gives -3 and
    // fails.
    return 2 * average - (a + b) >= -1 && 2 * average - (a + b) <= 1;
}

TEST(LiveReadings, MainMessagesCarryTwelveConsistentFieldsAtTheInterval) {
    Controller controller;
    controller.model.Feed("G", kStart);

    std::string stream;
    int messages = 0;
    // The model is polled four times per interval, so three ticks in four must return nothing. The
    // first message is due at once, and the hour's end is left out, which makes exactly 3600.
    for (TimePoint now = kStart; now < kStart + hours(1); now += milliseconds(250)) {
        const std::string bytes = controller.model.Tick(now, false);
        if (!bytes.empty()) ++messages;
        stream += bytes;
    }
    EXPECT_EQ(messages, 3600);

    const auto read = ReadLiveMessages(stream, 12);
    ASSERT_EQ(read.error, "");
    std::set<long long> distinct_t1;
    for (std::size_t i = 0; i < read.messages.size(); ++i) {
        const auto& m = read.messages[i];
        for (int t = 0; t < 4; ++t) {
            // Temperatures are in hundredths of a degree, so the allowed band is 36.50 to 38.50.
            EXPECT_GE(m[t], 3650) << "message " << i;
            EXPECT_LE(m[t], 3850) << "message " << i;
        }
        // In the main order the four sensors come first, then the average of the second pair, then
        // that of the first pair.
        EXPECT_TRUE(AverageOf(m[4], m[2], m[3])) << "average of T3 and T4, message " << i;
        EXPECT_TRUE(AverageOf(m[5], m[0], m[1])) << "average of T1 and T2, message " << i;
        EXPECT_GE(m[6], 50);
        EXPECT_LE(m[6], 60);
        // Running time: seconds, minutes, hours, days; one message a second from zero.
        const long long elapsed = m[7] + 60 * m[8] + 3600 * m[9] + 86400 * m[10];
        EXPECT_EQ(elapsed, static_cast<long long>(i)) << "message " << i;
        distinct_t1.insert(m[0]);
    }
    // A constant temperature would pass every check above, so the spread is asked for separately.
    EXPECT_GT(distinct_t1.size(), 5u) << "the temperature should wander";
}

TEST(LiveReadings, RunningTimeSplitsIntoSecondsMinutesHoursDays) {
    Controller controller;
    controller.model.Feed("G", kStart);
    // Sends and drops the message due at the start, so that the next Tick returns only the later
    // one.
    controller.model.Tick(kStart, false);
    const TimePoint later = kStart + hours(24 + 2) + std::chrono::minutes(3) + seconds(4);
    const auto read = ReadLiveMessages(controller.model.Tick(later, false), 12);
    ASSERT_EQ(read.error, "");
    // A gap of 26 hours yields a single message; missed intervals are not made up for.
    ASSERT_EQ(read.messages.size(), 1u);
    EXPECT_THAT(std::vector<long long>(read.messages[0].begin() + 7, read.messages[0].begin() + 11),
                ::testing::ElementsAre(4, 3, 2, 1));
}

TEST(LiveReadings, CompactMessagesCarrySevenFieldsInTheirOrder) {
    Controller controller(Compact());
    controller.model.Feed("G", kStart);
    std::string stream;
    for (int i = 0; i < 200; ++i)
        stream += controller.model.Tick(kStart + seconds(i), false);

    const auto read = ReadLiveMessages(stream, 7);
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.messages.size(), 200u);
    for (const auto& m : read.messages) {
        // T1, T2, average of T3/T4, T3, T4, average of T1/T2, humidity.
        EXPECT_TRUE(AverageOf(m[2], m[3], m[4]));
        EXPECT_TRUE(AverageOf(m[5], m[0], m[1]));
        EXPECT_GE(m[6], 50);
        EXPECT_LE(m[6], 60);
    }
}

TEST(LiveReadings, ShortEndDropsOnlyTheLastLineFeed) {
    for (const auto& [dialogue, fields] :
         {std::pair{Dialogue::kMain, 12}, std::pair{Dialogue::kCompact, 7}}) {
        ModelOptions options;
        options.dialogue = dialogue;
        options.short_live_end = true;
        Controller controller(options);
        controller.model.Feed("G", kStart);
        std::string stream;
        for (int i = 0; i < 3; ++i)
            stream += controller.model.Tick(kStart + seconds(i), false);
        // The last argument tells the reader that a message closes with CR alone. Finding all
        // three messages shows that each next one still begins at the right byte.
        const auto read = ReadLiveMessages(stream, fields, "\r");
        EXPECT_EQ(read.error, "") << fields;
        EXPECT_EQ(read.messages.size(), 3u) << fields;
    }
}

TEST(LiveReadings, StopAndScheduleCommandsEndTheStream) {
    for (std::string_view stop : {"D", "R", "S"}) {
        Controller controller;
        controller.model.Feed("G", kStart);
        // A stream must really be running first, or the checks below would hold without the
        // command having stopped anything.
        ASSERT_NE(controller.model.Tick(kStart, false), "");
        controller.model.Feed(stop, kStart + milliseconds(10));
        EXPECT_FALSE(controller.model.streaming()) << stop;
        // Taking the stop also clears it, so a caller learns of each stop once; the second call
        // has to say no.
        EXPECT_TRUE(controller.model.TakeStreamStop()) << stop;
        EXPECT_FALSE(controller.model.TakeStreamStop()) << stop;
        EXPECT_EQ(controller.model.Tick(kStart + seconds(5), false), "") << stop;
    }
}

// "R" and "K" are answered as usual here, but without a running stream none of the three may
// report a stop.
TEST(LiveReadings, CommandsWithoutAStreamStopNothing) {
    Controller controller;
    for (std::string_view command : {"D", "R", "K"})
        controller.model.Feed(command, kStart);
    EXPECT_FALSE(controller.model.TakeStreamStop());
}

TEST(LiveReadings, WaitForABusyLineInsteadOfPilingUp) {
    Controller controller;
    controller.model.Feed("G", kStart);
    // The second argument says that the line is still busy. The message is due but held back, and
    // with nothing to wait for on the clock there is no deadline either.
    EXPECT_EQ(controller.model.Tick(kStart, true), "");
    EXPECT_EQ(controller.model.NextDeadline(true), std::nullopt);
    // The line frees late: one message, and the next a whole interval after it, not a burst.
    const TimePoint late = kStart + milliseconds(3500);
    EXPECT_NE(controller.model.Tick(late, false), "");
    EXPECT_EQ(controller.model.Tick(late, false), "");
    // The beat restarts from the late message: 3500 + 1000 = 4500 ms, not the 4000 ms of the first
    // rhythm.
    EXPECT_EQ(controller.model.NextDeadline(false), late + seconds(1));
}

TEST(LiveReadings, ZeroIntervalSendsWheneverTheLineIsFree) {
    ModelOptions options;
    options.interval = milliseconds(0);
    Controller controller(options);
    controller.model.Feed("G", kStart);
    for (int i = 0; i < 3; ++i) {
        // Time stands still through the whole loop, so only the busy line holds a message back. A
        // busy tick uses nothing up, and the next free one sends again.
        EXPECT_NE(controller.model.Tick(kStart, false), "") << i;
        EXPECT_EQ(controller.model.Tick(kStart, true), "") << i;
    }
}

TEST(LiveReadings, SecondStartKeepsTheBeat) {
    Controller controller;
    controller.model.Feed("G", kStart);
    controller.model.Tick(kStart, false);
    controller.model.Feed("G", kStart + milliseconds(400));
    // A restarted stream would send at once, as it does after a first "G". The next message stays
    // due at 1000 ms, one interval after the one at the start, and not at 1400.
    EXPECT_EQ(controller.model.Tick(kStart + milliseconds(400), false), "");
    EXPECT_NE(controller.model.Tick(kStart + milliseconds(1000), false), "");
}

}  // namespace
}  // namespace ovistat::sim
