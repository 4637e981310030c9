// The simulator's command line: every option lands where it should, and bad input is refused
// with a reason instead of being half-taken.

#include "sim/sim_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ovistat::sim {
namespace {

// Each test hands ParseOptions a plain argument list with no program name in front and looks at
// the two parts of the result, the error text and the options. The defaults are checked field by
// field; after that, one table pairs accepted arguments with a condition on the options, and
// another pairs refused arguments with the exact error text.
ParsedOptions Parse(std::vector<std::string_view> args) {
    return ParseOptions(args);
}

// A condition instead of an expected SimOptions lets a row check just the fields its option
// touches. The arguments must not be empty, as args[0] labels a failure.
struct GoodCase {
    std::vector<std::string_view> args;
    std::function<bool(const SimOptions&)> holds;
};

TEST(SimOptions, DefaultsAreTheQuietMainController) {
    const ParsedOptions parsed = Parse({});
    ASSERT_EQ(parsed.error, "");
    const SimOptions& o = parsed.options;
    EXPECT_EQ(o.model.dialogue, Dialogue::kMain);
    EXPECT_EQ(o.model.line_end, LineEnd::kCr);
    EXPECT_EQ(o.model.interval, Millis(1000));
    EXPECT_EQ(o.model.transfer_timeout, Millis(2000));
    EXPECT_FALSE(o.model.short_live_end);
    EXPECT_FALSE(o.line.baud_pace);
    // No seed and seed 0 are different states: this field is empty by default, while
    // "--chunk-random 0" must store a real 0.
    EXPECT_FALSE(o.line.chunk_seed.has_value());
    // Zero is the default here but cannot be asked for: the refusal table expects "--garbage-every
    // 0" to be out of range.
    EXPECT_EQ(o.line.garbage_every, 0u);
    EXPECT_FALSE(o.drop_after.has_value());
    EXPECT_TRUE(o.link_path.empty() && o.log_path.empty() && o.raw_log_path.empty());
}

TEST(SimOptions, EveryOptionTakesEffect) {
    const GoodCase cases[] = {
        {{"--compact"}, [](auto& o) { return o.model.dialogue == Dialogue::kCompact; }},
        {{"--line-end", "lf"}, [](auto& o) { return o.model.line_end == LineEnd::kLf; }},
        {{"--line-end=crlf"}, [](auto& o) { return o.model.line_end == LineEnd::kCrLf; }},
        {{"--interval-ms", "0"}, [](auto& o) { return o.model.interval == Millis(0); }},
        {{"--transfer-timeout-ms=300"},
         [](auto& o) { return o.model.transfer_timeout == Millis(300); }},
        {{"--seed", "42"}, [](auto& o) { return o.model.seed == 42 && o.line.garbage_seed == 42; }},
        {{"--baud-pace"}, [](auto& o) { return o.line.baud_pace; }},
        {{"--short-live-end"}, [](auto& o) { return o.model.short_live_end; }},
        {{"--chunk-random", "0"}, [](auto& o) { return o.line.chunk_seed == 0u; }},
        {{"--garbage-every", "50"}, [](auto& o) { return o.line.garbage_every == 50u; }},
        {{"--drop-after-ms", "1500"}, [](auto& o) { return o.drop_after == Millis(1500); }},
        {{"--link", "ttySIM"}, [](auto& o) { return o.link_path == "ttySIM"; }},
        {{"--tcp", "0"}, [](auto& o) { return o.tcp_port == 0 && o.tcp_host == "127.0.0.1"; }},
        {{"--tcp=0.0.0.0:4001"},
         [](auto& o) { return o.tcp_port == 4001 && o.tcp_host == "0.0.0.0"; }},
        {{"--tcp", "[::1]:7000"},
         [](auto& o) { return o.tcp_port == 7000 && o.tcp_host == "::1"; }},
        {{"--log=a b.txt"}, [](auto& o) { return o.log_path == "a b.txt"; }},
        {{"--raw-log", "raw"}, [](auto& o) { return o.raw_log_path == "raw"; }},
        {{"--verbose"}, [](auto& o) { return o.verbose; }},
        {{"--silent", "RE"}, [](auto& o) { return o.model.silent_commands == "RE"; }},
        {{"--echo-change=3,17"},
         [](auto& o) {
             return o.model.echo_changed_days == std::vector<int>{3, 17};
         }},
        {{"-h"}, [](auto& o) { return o.help; }},
        {{"--help"}, [](auto& o) { return o.help; }},
        {{"--compact", "--interval-ms", "5", "--baud-pace"},
         [](auto& o) {
             // Shows that a value takes exactly one argument: "5" belongs to the interval, and
             // "--baud-pace" after it is read as an option again.
             return o.model.dialogue == Dialogue::kCompact && o.model.interval == Millis(5) &&
                    o.line.baud_pace;
         }},
    };
    for (const GoodCase& c : cases) {
        const ParsedOptions parsed = Parse(c.args);
        EXPECT_EQ(parsed.error, "") << c.args[0];
        EXPECT_TRUE(c.holds(parsed.options)) << c.args[0];
    }
}

struct BadCase {
    std::vector<std::string_view> args;
    std::string_view error;
};

// Several rows sit just past a limit: port 65536 is one more than 16 bits hold, day 0 and day 32
// lie on either side of 1 to 31, and the long seed has more digits than a 64-bit number can.
// "10ms" and "3," begin well, so a parser that stops at the first odd character would wrongly
// accept them.
TEST(SimOptions, BadInputIsRefusedWithAReason) {
    const BadCase cases[] = {
        {{"--bogus"}, "unknown option: --bogus"},
        {{"port"}, "unknown option: port"},
        {{"--interval-ms"}, "--interval-ms needs a value"},
        {{"--interval-ms", "fast"}, "--interval-ms: not a number: fast"},
        {{"--interval-ms", "-5"}, "--interval-ms: not a number: -5"},
        {{"--interval-ms", "10ms"}, "--interval-ms: not a number: 10ms"},
        {{"--seed", "99999999999999999999999"}, "--seed: not a number: 99999999999999999999999"},
        {{"--line-end", "cr lf"}, "--line-end: expected cr, lf or crlf, not cr lf"},
        {{"--garbage-every", "0"}, "--garbage-every: out of range: 0"},
        {{"--link="}, "--link needs a value"},
        {{"--tcp", "65536"}, "--tcp: expected [HOST:]PORT, not 65536"},
        {{"--tcp", ":4001"}, "--tcp: expected [HOST:]PORT, not :4001"},
        {{"--tcp", "host:x"}, "--tcp: expected [HOST:]PORT, not host:x"},
        {{"--log", ""}, "--log needs a value"},
        {{"--compact=yes"}, "--compact takes no value"},
        {{"--silent", "Rx"}, "--silent: expected letters of KRSGE, not Rx"},
        {{"--echo-change", "0"}, "--echo-change: expected days 1 to 31, not 0"},
        {{"--echo-change", "3,"}, "--echo-change: expected days 1 to 31, not 3,"},
        {{"--echo-change", "32"}, "--echo-change: expected days 1 to 31, not 32"},
    };
    for (const BadCase& c : cases) {
        // The whole text is compared, so rewording a message in the parser means changing its row
        // here.
        EXPECT_EQ(Parse(c.args).error, c.error) << c.args[0];
    }
}

}  // namespace
}  // namespace ovistat::sim
