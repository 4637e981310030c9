// Covers the programs as started from a shell: the incubator's name reaches the broker in both
// option spellings on a real X server (Xvfb, with an X authority file, the X11 plugin taking
// options of its own) and offscreen, two named incubators publish as two; --help and --version
// answer and end without opening a window in all three programs; SIGTERM ends each of the three
// as closing its window does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "history/history_reader.h"
#include "tests/publish/mosquitto_broker.h"
#include "tests/support/temp_folder.h"

namespace ovistat {
namespace {

using namespace publish::testing;

// A private X server for the test, with its own authority file (what xvfb-run does).
class VirtualDisplay {
public:
    explicit VirtualDisplay(const fs::path& folder) : auth_(folder / "Xauthority") {
        fs::create_directories(folder);
        std::ofstream(auth_).close();
        for (int number = 90 + ::getpid() % 400; number < 1000; ++number) {
            if (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
                fs::exists("/tmp/.X" + std::to_string(number) + "-lock"))
                continue;
            name_ = ":" + std::to_string(number);
            Run(FindProgram("xauth") + " -f " + auth_.string() + " add " + name_ +
                " MIT-MAGIC-COOKIE-1 $(mcookie)");
            pid_ = Spawn({FindProgram("Xvfb"), name_, "-auth", auth_.string(), "-nolisten", "tcp",
                          "-screen", "0", "1280x1024x24"},
                         folder / "xvfb.log");
            const auto until = Clock::now() + kPatience;
            const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(number);
            while (!fs::exists(socket) && Clock::now() < until) {
                int status = 0;
                if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                    pid_ = -1;
                    break;  // that number was taken after all: the next one
                }
                std::this_thread::sleep_for(20ms);
            }
            if (pid_ > 0 && fs::exists(socket)) return;
            Reap(pid_, SIGKILL);
        }
        throw std::runtime_error("no X server started");
    }
    ~VirtualDisplay() { Reap(pid_, SIGTERM); }

    const std::string& name() const { return name_; }
    const fs::path& auth() const { return auth_; }

private:
    fs::path auth_;
    std::string name_;
    pid_t pid_ = -1;
};

struct Platform {
    const char* name;
    bool x11;
};

// Starts `program` with `args` on the platform, with a home of its own (settings, history).
pid_t StartProgram(const std::string& program, std::vector<std::string> args,
                   const Platform& platform, const VirtualDisplay& display, const fs::path& home,
                   const fs::path& log) {
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", platform.x11 ? "xcb" : "offscreen", 1);
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::setenv("XAUTHORITY", display.auth().c_str(), 1);
    args.insert(args.begin(), program);
    return Spawn(std::move(args), log);
}

std::string Read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The exit status of `pid`, or -1 when it is still running after the patience.
int WaitExit(pid_t pid) {
    const auto until = Clock::now() + kPatience;
    while (Clock::now() < until) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(20ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

class ProgramsTest : public ::testing::Test {
protected:
    test_support::TempFolder folder_{"ovistat-programs"};
};

TEST_F(ProgramsTest, NamedIncubatorsReachTheBrokerInBothSpellingsOnX11AndOffscreen) {
    MosquittoBroker broker(folder_.path() / "broker", {});
    VirtualDisplay display(folder_.path() / "x");
    Recorder view(broker.port(), "ovistat/+/status");
    const std::string address = "127.0.0.1:" + std::to_string(broker.port());
    const struct {
        const char* program;
        Platform platform;
        std::vector<std::string> name;  // the option as typed
        std::string expected;
    } cases[] = {
        {OVISTAT_PROGRAM, {"x11", true}, {"--name", "x11-split"}, "x11-split"},
        {OVISTAT_PROGRAM, {"x11", true}, {"--name=x11-joined"}, "x11-joined"},
        {OVISTAT_COMPACT_PROGRAM, {"x11", true}, {"--name", "x11-compact"}, "x11-compact"},
        {OVISTAT_PROGRAM, {"offscreen", false}, {"--name", "offscreen-split"}, "offscreen-split"},
        {OVISTAT_PROGRAM, {"offscreen", false}, {"--name=offscreen-joined"}, "offscreen-joined"},
    };
    std::vector<pid_t> running;
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--broker", address, "--history",
                                         (folder_.path() / (c.expected + ".sqlite")).string()};
        args.insert(args.end(), c.name.begin(), c.name.end());
        running.push_back(StartProgram(c.program, args, c.platform, display,
                                       folder_.path() / c.expected,
                                       folder_.path() / (c.expected + ".log")));
    }
    for (const auto& c : cases) {
        const std::string topic = "ovistat/" + c.expected + "/status";
        EXPECT_TRUE(view.WaitFor([&] {
            for (const auto& m : view.messages_locked())
                if (m.topic == topic && m.payload.find("\"online\"") != std::string::npos)
                    return true;
            return false;
        })) << c.expected
            << ": " << Read(folder_.path() / (c.expected + ".log"));
    }
    // Every program published under its own name, and under no other.
    for (const auto& m : view.Messages()) {
        bool known = false;
        for (const auto& c : cases)
            known = known || m.topic == "ovistat/" + c.expected + "/status";
        EXPECT_TRUE(known) << m.topic;
    }
    for (pid_t& pid : running)
        Reap(pid, SIGKILL);
}

TEST_F(ProgramsTest, HelpAndVersionAnswerWithoutAWindowInEveryProgram) {
    // No display at all on the X11 platform: a program that reached its window would abort.
    const char* programs[] = {OVISTAT_PROGRAM, OVISTAT_COMPACT_PROGRAM, OVISTAT_HATCHERY_PROGRAM};
    for (const char* program : programs) {
        for (const auto& [option, expected] :
             {std::pair{"--help", "Використання: "}, std::pair{"--version", " 0."}}) {
            const fs::path log = folder_.path() / (fs::path(program).filename().string() + option);
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            ::unsetenv("DISPLAY");
            const int status = WaitExit(Spawn({program, option}, log));
            EXPECT_EQ(status, 0) << program << " " << option << ": " << Read(log);
            EXPECT_NE(Read(log).find(expected), std::string::npos) << program << " " << option;
        }
        const fs::path log = folder_.path() / (fs::path(program).filename().string() + "-bad");
        EXPECT_EQ(WaitExit(Spawn({program, "--broker"}, log)), 2) << program;
        EXPECT_NE(Read(log).find("Використання: "), std::string::npos) << program;
    }
}

// SIGTERM (a logout, systemctl, kill) ends each program, started as a shell starts it, as
// closing its window does: exit status 0; the incubator programs write their closing event and
// the session's end into the history and tell the broker "offline" themselves; every program
// leaves the broker with a DISCONNECT, so no last will is sent for it.
TEST_F(ProgramsTest, SigtermEndsEveryProgramAsClosingItsWindowDoes) {
    VirtualDisplay display(folder_.path() / "x");
    const struct {
        const char* program;
        const char* name;  // the incubator's; none for the hatchery view
    } cases[] = {
        {OVISTAT_PROGRAM, "term-main"},
        {OVISTAT_COMPACT_PROGRAM, "term-compact"},
        {OVISTAT_HATCHERY_PROGRAM, nullptr},
    };
    for (const auto& c : cases) {
        const std::string label = c.name ? c.name : "term-hatchery";
        SCOPED_TRACE(label);
        MosquittoBroker broker(folder_.path() / (label + "-broker"), {});
        Recorder status(broker.port(), c.name ? "ovistat/" + label + "/status" : "",
                        "programs-test-watch");
        const fs::path history = folder_.path() / (label + ".sqlite");
        std::vector<std::string> args = {"--broker", "127.0.0.1:" + std::to_string(broker.port())};
        if (c.name) args.insert(args.end(), {"--name", c.name, "--history", history.string()});
        const fs::path log = folder_.path() / (label + ".log");
        const fs::path broker_log = folder_.path() / (label + "-broker") / "mosquitto.log";
        pid_t pid = StartProgram(c.program, args, {"offscreen", false}, display,
                                 folder_.path() / label, log);
        // Running: online at the broker, or the hatchery's subscription there.
        if (c.name) {
            ASSERT_TRUE(status.WaitFor([&] {
                const auto& got = status.messages_locked();
                return !got.empty() && got.back().payload.find("\"online\"") != std::string::npos;
            })) << Read(log);
        } else {
            const auto until = Clock::now() + kPatience;
            while (Read(broker_log).find("ovistat/+/#") == std::string::npos &&
                   Clock::now() < until)
                std::this_thread::sleep_for(20ms);
            ASSERT_NE(Read(broker_log).find("ovistat/+/#"), std::string::npos) << Read(log);
        }
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        EXPECT_EQ(WaitExit(pid), 0) << Read(log);
        pid = -1;

        if (c.name) {
            EXPECT_TRUE(status.WaitFor([&] {
                const auto& got = status.messages_locked();
                return !got.empty() && got.back().payload.find("\"offline\"") != std::string::npos;
            }));
            history::HistoryReader reader(history.string());
            const std::vector<history::StoredEvent> events = reader.Events(0, INT64_MAX);
            ASSERT_FALSE(events.empty());
            EXPECT_EQ(events.back().event.kind, history::EventKind::kProgramEnd);
            ASSERT_FALSE(reader.Sessions().empty());
            EXPECT_NE(reader.Sessions().back().end_ms, 0);
        }
        // The program's client is the broker's "auto-..." one: it said DISCONNECT, and its
        // connection never ended otherwise.
        std::istringstream said(Read(broker_log));
        bool disconnected = false;
        for (std::string line; std::getline(said, line);) {
            if (line.find("auto-") == std::string::npos) continue;
            disconnected =
                disconnected || line.find("Received DISCONNECT from") != std::string::npos;
            EXPECT_EQ(line.find("closed its connection"), std::string::npos) << line;
            EXPECT_EQ(line.find("Socket error"), std::string::npos) << line;
        }
        EXPECT_TRUE(disconnected) << Read(broker_log);
    }
}

}  // namespace
}  // namespace ovistat
