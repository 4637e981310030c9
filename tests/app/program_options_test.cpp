// Covers the programs' own options, taken out of argv before the toolkit sees it: both
// spellings, what is left for the toolkit in order, the options each program takes, and a clear
// line for a missing or malformed value.
#include "app/program_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ovistat::app {
namespace {

// What one call gave back. The arguments are copied into strings because the argv they came from
// dies with Take().
struct Taken {
    ProgramOptions options;
    std::vector<std::string> left;  // argv after the call, the program's name included
};

// Builds an argc and argv as main() gets them, runs TakeProgramOptions on them and collects what
// it left. The pointers lead into the strings of `args`, so that vector must not change once the
// first pointer is taken.
Taken Take(Program program, std::vector<std::string> args) {
    args.insert(args.begin(), "ovistat");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    // main() is promised a null pointer after the last argument, so the call gets one as well.
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    // The call has to come before the loop, which counts up to the argc that the call has lowered.
    Taken taken{TakeProgramOptions(program, argc, argv.data()), {}};
    for (int k = 0; k < argc; ++k)
        taken.left.emplace_back(argv[static_cast<std::size_t>(k)]);
    // The null pointer has to move down with the arguments: when two of five are taken, it belongs
    // at index 3.
    EXPECT_EQ(argv[static_cast<std::size_t>(argc)], nullptr);
    return taken;
}

// Each row pairs the arguments with the values expected and with what must stay in argv, in its
// old order. The near misses matter most: "-name" with one dash and "--portx" aren't ours and have
// to stay, along with their values.
TEST(ProgramOptions, TakesBothSpellingsAndLeavesTheToolkitItsOwn) {
    // The name and the host are optional, so {} expects "not given", which differs from an empty
    // text. The port and the history have no such difference and are simply empty.
    const struct {
        std::vector<std::string> args;
        std::string port, history;
        std::optional<std::string> name, host;
        std::vector<std::string> left;
    } cases[] = {
        {{}, "", "", {}, {}, {"ovistat"}},
        {{"--name", "incubator-1", "--broker", "127.0.0.1:1883"},
         "",
         "",
         "incubator-1",
         "127.0.0.1",
         {"ovistat"}},
        {{"--name=incubator-2", "--broker=[::1]:1884", "--port=/dev/ttyUSB0", "--history=h.db"},
         "/dev/ttyUSB0",
         "h.db",
         "incubator-2",
         "::1",
         {"ovistat"}},
        {{"-platform", "xcb", "--port", "/tmp/ttyS", "-display", ":5", "--history", "x"},
         "/tmp/ttyS",
         "x",
         {},
         {},
         {"ovistat", "-platform", "xcb", "-display", ":5"}},
        {{"-name", "qt-s-own", "--name", "ours"},
         "",
         "",
         "ours",
         {},
         {"ovistat", "-name", "qt-s-own"}},
        {{"--portx", "a", "stray"}, "", "", {}, {}, {"ovistat", "--portx", "a", "stray"}},
        // Spaces a quoted value brought along are the shell's.
        {{"--broker", " 127.0.0.1:1883", "--port= /dev/ttyUSB1 ", "--history", "h.db\t"},
         "/dev/ttyUSB1",
         "h.db",
         {},
         "127.0.0.1",
         {"ovistat"}},
    };
    for (const auto& c : cases) {
        const Taken taken = Take(Program::kIncubator, c.args);
        EXPECT_EQ(taken.options.error, "") << c.args.size();
        EXPECT_EQ(taken.options.port, c.port);
        EXPECT_EQ(taken.options.history, c.history);
        EXPECT_EQ(taken.options.broker.name, c.name);
        EXPECT_EQ(taken.options.broker.host, c.host);
        EXPECT_EQ(taken.left, c.left);
    }
}

TEST(ProgramOptions, HelpVersionAndWhatEachProgramTakes) {
    EXPECT_TRUE(Take(Program::kIncubator, {"--help"}).options.help);
    EXPECT_TRUE(Take(Program::kHatchery, {"--version"}).options.version);
    // AnswerBeforeStart gives an exit status when the program should end at once, 0 after help,
    // and nullopt when it should go on and start.
    EXPECT_EQ(AnswerBeforeStart(Take(Program::kHatchery, {"--help"}).options, Program::kHatchery,
                                "/usr/bin/ovistat-hatchery"),
              0);
    EXPECT_EQ(AnswerBeforeStart({}, Program::kHatchery, "ovistat-hatchery"), std::nullopt);
    EXPECT_NE(VersionText("ovistat").find("ovistat "), std::string::npos);

    // The hatchery has no port and no name of its own: those are left, and refused later.
    const Taken hatchery =
        Take(Program::kHatchery, {"--port", "p", "--broker=h:1", "--history", "f"});
    EXPECT_EQ(hatchery.options.error, "");
    EXPECT_EQ(hatchery.options.broker.host, "h");
    EXPECT_EQ(hatchery.options.history, "f");
    EXPECT_EQ(hatchery.left, (std::vector<std::string>{"ovistat", "--port", "p"}));
}

// Every row has to give exactly its error text and then exit status 2. The expected texts are put
// together from the publish constants, so a new wording there doesn't break the test.
TEST(ProgramOptions, NamesWhatIsMissingOrMalformed) {
    // A value of nothing but spaces counts as missing, like no value at all. The last name is
    // written as two literals because a hex escape takes in every hex digit after it, and the 1
    // would become part of the escape.
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--port"}, "--port" + std::string(publish::kMissingArgumentValue)},
        {{"--history"}, "--history" + std::string(publish::kMissingArgumentValue)},
        {{"--port", "  "}, "--port" + std::string(publish::kMissingArgumentValue)},
        {{"--broker", "nohost"}, std::string(publish::kBadBrokerArgument)},
        {{"--name", "a/b"}, "--name: " + publish::NameFaultText(publish::NameFault::kTopicChar)},
        {{"--name=\xe2\x80\xae"
          "1"},
         "--name: " + publish::NameFaultText(publish::NameFault::kInvisible)},
    };
    for (const auto& c : cases) {
        const Taken taken = Take(Program::kIncubator, c.args);
        EXPECT_EQ(taken.options.error, c.error) << c.args[0];
        EXPECT_EQ(AnswerBeforeStart(taken.options, Program::kIncubator, "ovistat"), 2);
    }
}

}  // namespace
}  // namespace ovistat::app
