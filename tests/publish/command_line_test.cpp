// Covers the command-line options that turn publishing on for one run: both spellings, IPv6 in
// brackets, the other arguments left alone, and a clear line for each malformed value.
#include "publish/command_line.h"

#include <gtest/gtest.h>

#include "publish/publish_texts.h"

namespace ovistat::publish {
namespace {

TEST(ParseBrokerArguments, TakesItsOptionsAndLeavesTheRest) {
    const struct {
        std::vector<std::string> args;
        std::optional<std::string> host;
        std::optional<int> port;
        std::optional<std::string> name;
        std::vector<std::string> rest;
    } cases[] = {
        {{}, {}, {}, {}, {}},
        {{"--broker", "10.0.0.5:1883", "--name", "inc-3"}, "10.0.0.5", 1883, "inc-3", {}},
        {{"-style", "fusion", "--broker=broker.local:8883"},
         "broker.local",
         8883,
         {},
         {"-style", "fusion"}},
        {{"--name=Інкубатор 2"}, {}, {}, "Інкубатор 2", {}},
        {{"--broker", "[::1]:1884"}, "::1", 1884, {}, {}},
        {{"--brokers", "x"}, {}, {}, {}, {"--brokers", "x"}},
        // Spaces a quoted value brought along are the shell's.
        {{"--broker", " 127.0.0.1:1883", "--name", "inc-4 "}, "127.0.0.1", 1883, "inc-4", {}},
        {{"--broker=\t[::1]:1884 "}, "::1", 1884, {}, {}},
    };
    for (const auto& c : cases) {
        const BrokerArguments parsed = ParseBrokerArguments(c.args);
        EXPECT_EQ(parsed.error, "") << c.args.size();
        EXPECT_EQ(parsed.host, c.host);
        EXPECT_EQ(parsed.port, c.port);
        EXPECT_EQ(parsed.name, c.name);
        EXPECT_EQ(parsed.rest, c.rest);
    }
    BrokerSettings saved;
    saved.host = "saved";
    saved.user = "operator";
    const BrokerSettings run = ParseBrokerArguments({"--broker", "h:2"}).Over(saved);
    EXPECT_EQ(run.host, "h");
    EXPECT_EQ(run.port, 2);
    EXPECT_EQ(run.user, "operator");
    // A saved port that was refused is replaced by the one given for this run, never guessed.
    saved.port_fault = "port=abc";
    EXPECT_EQ(ParseBrokerArguments({"--broker", "h:2"}).Over(saved).port_fault, "");
    EXPECT_EQ(ParseBrokerArguments({"--name", "inc-5"}).Over(saved).port_fault, "port=abc");
}

TEST(ParseBrokerArguments, NamesWhatIsMalformed) {
    const struct {
        std::vector<std::string> args;
        std::string_view error;
    } cases[] = {
        {{"--broker", "host"}, kBadBrokerArgument},
        {{"--broker", "host:0"}, kBadBrokerArgument},
        {{"--broker", "host:65536"}, kBadBrokerArgument},
        {{"--broker", "host:18x"}, kBadBrokerArgument},
        {{"--broker", ":1883"}, kBadBrokerArgument},
        {{"--broker", "::1:1883"}, kBadBrokerArgument},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseBrokerArguments(c.args).error, c.error) << c.args.back();
    // A refused name says which rule it broke (the rule itself has its own table).
    const struct {
        std::vector<std::string> args;
        NameFault fault;
    } names[] = {
        {{"--name", "a/b"}, NameFault::kTopicChar},
        {{"--name="}, NameFault::kEmpty},
        {{"--name", "inc\x01"}, NameFault::kControl},
        {{"--name=\u202Einc"}, NameFault::kInvisible},
    };
    for (const auto& c : names) {
        const BrokerArguments parsed = ParseBrokerArguments(c.args);
        EXPECT_EQ(parsed.error, "--name: " + NameFaultText(c.fault)) << c.args.back();
        EXPECT_FALSE(parsed.name);
    }
    EXPECT_EQ(ParseBrokerArguments({"--broker"}).error,
              "--broker" + std::string(kMissingArgumentValue));
}

}  // namespace
}  // namespace ovistat::publish
