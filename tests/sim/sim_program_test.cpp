// The ovistat-sim program itself on its pseudo-terminal: the "port:" line, the dialogue over a
// real terminal, reconnecting, the symlink, the logs, the pulled cable and its start-up refusals.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/sim/wire_reading.h"

// Starts the simulator as a child process for each test, takes the terminal's path from the first
// line it prints, then opens that path and talks to it as a controlling program would. SimProcess
// owns the child and the pipe from its output, Terminal owns the other end of the line, and
// ScratchDir holds links and logs. Waits for a first line, a reply, a hang-up or an exit give up
// after kPatience, so a silent simulator fails a check. POSIX leaves the declaration of environ to
// the program; it gives the child this process's environment.
extern char** environ;

namespace ovistat::sim {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ReadScheduleReply;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = 10s;  // generous: a loaded CI machine runs many of these at once

// Binary mode keeps CR and zero bytes as they are. A file that cannot be opened reads as empty, so
// a missing log shows up as a failed comparison.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// A directory of our own under the system's temporary one, removed with everything in it.
struct ScratchDir {
    ScratchDir() {
        // mkdtemp writes the final name over the six X characters, so it needs a writable buffer,
        // and path can be set only afterwards.
        std::string pattern = (fs::temp_directory_path() / "ovistat-sim-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        path = pattern;
    }
    ~ScratchDir() {
        // With an error code, a failed removal is not thrown out of the destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

// One simulator process with its standard output on a pipe.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args) {
        int out[2];
        // Close-on-exec keeps both pipe ends out of the started program. The copy that adddup2
        // makes on standard output does not carry the flag, so that one stays open.
        if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // Must come before argv is filled: argv points into these strings, and inserting later
        // could move them.
        args.insert(args.begin(), OVISTAT_SIM_PROGRAM);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The child now holds the writing end. If this copy stayed open, reading to the end in
        // RestOfOutput would never finish.
        close(out[1]);
        stdout_ = out[0];
        if (failed != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " + std::string(OVISTAT_SIM_PROGRAM));
        }
    }

    ~SimProcess() {
        // Wait sets pid_ to -1 once the child is collected. Without this test, kill(-1) would
        // signal every process the user may signal.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(stdout_);
    }

    // The first line on standard output, or "" if none came in time.
    std::string FirstLine() {
        std::string line;
        const auto until = Clock::now() + kPatience;
        while (Clock::now() < until) {
            // Short polls let the deadline be checked again. Reading one byte at a time leaves
            // everything after the newline in the pipe for RestOfOutput.
            pollfd fd{stdout_, POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0) continue;
            char c;
            if (read(stdout_, &c, 1) != 1) break;
            if (c == '\n') return line;
            line += c;
        }
        return "";
    }

    std::string Port() {
        const std::string line = FirstLine();
        return line.starts_with("port: ") ? line.substr(6) : "";
    }

    // Waits for the process to end; its exit status, or nullopt if it did not end in time.
    std::optional<int> Wait() {
        const auto until = Clock::now() + kPatience;
        while (Clock::now() < until) {
            int status = 0;
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                // A death by signal is reported as a shell does, so an unhandled SIGTERM (15)
                // gives 143. Tests that expect 0 from Terminate therefore require the simulator to
                // catch the signal and exit by itself.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    std::optional<int> Terminate() {
        kill(pid_, SIGTERM);
        return Wait();
    }

    // Blocks until the writing end is closed, with no time limit, so call it after Wait has seen
    // the process end.
    std::string RestOfOutput() {
        std::string rest;
        char buffer[512];
        ssize_t got;
        while ((got = read(stdout_, buffer, sizeof buffer)) > 0)
            rest.append(buffer, got);
        return rest;
    }

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
};

// The program's side of the line, kept minimal: raw, non-blocking.
class Terminal {
public:
    explicit Terminal(const std::string& path) {
        // O_NOCTTY keeps the simulator's terminal from becoming the test's controlling terminal.
        fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) throw std::runtime_error("cannot open " + path);
        termios settings{};
        tcgetattr(fd_, &settings);
        // Without raw mode the terminal would echo replies back to the simulator, turn CR into LF
        // and hold input until a line is complete.
        cfmakeraw(&settings);
        tcsetattr(fd_, TCSANOW, &settings);
    }
    ~Terminal() { close(fd_); }

    void Send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t written = write(fd_, bytes.data(), bytes.size());
            if (written > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(written));
            } else {
                // The descriptor does not block, so a full buffer makes write fail at once; the
                // pause gives the simulator time to read.
                std::this_thread::sleep_for(1ms);
            }
        }
    }

    // Reads until `done` holds for everything received, or the patience runs out.
    std::string ReadUntil(const std::function<bool(const std::string&)>& done) {
        std::string got;
        const auto until = Clock::now() + kPatience;
        while (!done(got) && Clock::now() < until) {
            pollfd fd{fd_, POLLIN, 0};
            if (poll(&fd, 1, 50) <= 0) continue;
            // Poll reported something other than data, such as a hang-up, so no more will come.
            // What arrived so far is still returned.
            if ((fd.revents & POLLIN) == 0) break;
            char buffer[1024];
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

    // Waits for at least this many bytes; one read may bring more, and they are returned too.
    std::string ReadBytes(std::size_t count) {
        return ReadUntil([count](const std::string& got) { return got.size() >= count; });
    }

    // True once the simulator's end has hung up.
    bool WaitForHangUp() {
        const auto until = Clock::now() + kPatience;
        while (Clock::now() < until) {
            pollfd fd{fd_, POLLIN, 0};
            if (poll(&fd, 1, 50) > 0) {
                if ((fd.revents & POLLHUP) != 0) return true;
                // Reads and discards, because unread bytes would make the next poll return at once
                // and the loop spin.
                char buffer[256];
                const ssize_t n = read(fd_, buffer, sizeof buffer);
                if (n < 0 && errno == EIO) return true;
            }
        }
        return false;
    }

private:
    int fd_ = -1;
};

// The strict reader doubles as the test for "all here": "R", CR, LF, "37" still lacks its line
// end, so reading goes on. A malformed reply never passes either; it runs out the patience, and
// the caller's own parse then names the fault.
bool ScheduleComplete(const std::string& got, std::string_view line_end) {
    return ReadScheduleReply(got, line_end).error.empty();
}

TEST(SimProgram, AnswersOverTheTerminalAndKeepsItsLinkAndLogs) {
    ScratchDir dir;
    const fs::path link = dir.path / "ttySIM";
    const fs::path raw = dir.path / "raw.bin";
    const fs::path log = dir.path / "wire.log";
    SimProcess sim({"--link", link.string(), "--raw-log", raw.string(), "--log", log.string()});
    const std::string port = sim.Port();
    ASSERT_TRUE(port.starts_with("/dev/")) << port;
    EXPECT_EQ(fs::read_symlink(link), port);

    {
        Terminal terminal(link.string());  // through the link, as an operator would
        terminal.Send("K");
        EXPECT_EQ(terminal.ReadBytes(1), "O");
        terminal.Send("R");
        const std::string reply =
            terminal.ReadUntil([](const std::string& got) { return ScheduleComplete(got, "\r"); });
        const auto parsed = ReadScheduleReply(reply, "\r");
        ASSERT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.length, reply.size());
        // Each group has 8 values and the first is the preamble, so day n starts at index 8n; 8
        // and 9 are the first two values of day 1.
        EXPECT_EQ(parsed.values[8], "37");
        EXPECT_EQ(parsed.values[9], "70");
    }

    EXPECT_EQ(sim.Terminate(), 0);
    // symlink_status looks at the link itself. Following it would report a leftover link as absent
    // once the terminal behind it is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the link outlived the simulator";
    // The raw log holds only what the simulator received, so its "O" and the schedule do not
    // appear.
    EXPECT_EQ(ReadFile(raw), "KR");
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find(" rx 0x4B 'K'\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" rx 0x52 'R'\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" note schedule sent\n"), std::string::npos) << text;
}

// The program closes and reopens its port at will, also in the middle of a stream; the
// simulator must keep serving every time.
TEST(SimProgram, KeepsServingAcrossReconnects) {
    SimProcess sim({"--interval-ms", "20"});
    const std::string port = sim.Port();
    ASSERT_FALSE(port.empty());
    for (int round = 0; round < 3; ++round) {
        Terminal terminal(port);
        terminal.Send("K");
        EXPECT_EQ(terminal.ReadBytes(1), "O") << "round " << round;
    }
    {
        Terminal terminal(port);
        terminal.Send("G");
        EXPECT_TRUE(terminal.ReadBytes(10).starts_with("G\r\n"));
    }  // closed with the stream running
    Terminal terminal(port);
    terminal.Send("D");
    terminal.Send("K");
    // Whatever the stream left queued comes first; "O" ends it, as no reading holds a letter.
    const std::string got =
        terminal.ReadUntil([](const std::string& bytes) { return bytes.ends_with("O"); });
    EXPECT_TRUE(got.ends_with("O")) << got.size() << " bytes without the O";
    EXPECT_EQ(sim.Terminate(), 0);
}

// A whole transmission through the terminal, with the simulator's own output cut into random
// pieces at line speed, read back in the compact form a controller keeps.
TEST(SimProgram, StoresATransmissionAndReadsItBack) {
    SimProcess sim({"--chunk-random", "5", "--baud-pace"});
    const std::string port = sim.Port();
    ASSERT_FALSE(port.empty());
    Terminal terminal(port);
    terminal.Send("S");
    ASSERT_EQ(terminal.ReadBytes(1), "S");

    // The transmission is 256 codes of two characters: 8 for the preamble and 8 for each of 31
    // days. They are read back as numbers, so "oo" returns as "0" and "02" as "2".
    std::string codes;
    for (int i = 0; i < 8; ++i)
        codes += "01";
    for (int day = 1; day <= 31; ++day)
        codes += "3850oo0203151205";
    terminal.Send(codes);
    // The explicit length is needed because the first byte is zero, which would end an ordinary C
    // string before the "E".
    terminal.Send(std::string_view("\0E", 2));
    ASSERT_EQ(terminal.ReadBytes(1), "E");

    terminal.Send("R");
    const std::string reply =
        terminal.ReadUntil([](const std::string& got) { return ScheduleComplete(got, "\r"); });
    const auto parsed = ReadScheduleReply(reply, "\r");
    ASSERT_EQ(parsed.error, "");
    const std::vector<std::string> day(parsed.values.begin() + 8, parsed.values.begin() + 16);
    EXPECT_EQ(day, (std::vector<std::string>{"38", "50", "0", "2", "3", "15", "12", "5"}));
    EXPECT_EQ(sim.Terminate(), 0);
}

TEST(SimProgram, DropsTheLineLikeAPulledCable) {
    ScratchDir dir;
    const fs::path link = dir.path / "ttySIM";
    SimProcess sim({"--drop-after-ms", "300", "--link", link.string()});
    const std::string port = sim.Port();
    ASSERT_FALSE(port.empty());
    Terminal terminal(port);
    EXPECT_TRUE(terminal.WaitForHangUp());
    // No signal is sent here: the simulator must end by itself after the drop, with status 0.
    EXPECT_EQ(sim.Wait(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

struct StartUpCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string_view output;  // what standard output begins with
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StartUpCase.
void PrintTo(const StartUpCase& c, std::ostream* os) {
    *os << c.name;
}

class StartUpTest : public ::testing::TestWithParam<StartUpCase> {};

TEST_P(StartUpTest, EndsWithoutServing) {
    SimProcess sim(GetParam().args);
    EXPECT_EQ(sim.Wait(), GetParam().status);
    EXPECT_TRUE(sim.RestOfOutput().starts_with(GetParam().output));
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(SimProgram, StartUpTest,
                         ::testing::Values(StartUpCase{"Help", {"--help"}, 0, "Usage: ovistat-sim"},
                                           StartUpCase{"UnknownOption", {"--bogus"}, 2, ""},
                                           StartUpCase{"BadValue", {"--line-end", "x"}, 2, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimProgram, NeverReplacesAFileThatIsNotALink) {
    ScratchDir dir;
    const fs::path victim = dir.path / "notes.txt";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the simulator starts.
    std::ofstream(victim) << "keep me";
    SimProcess sim({"--link", victim.string()});
    // Status 1 sets this refusal apart from the 2 that a bad command line gives.
    EXPECT_EQ(sim.Wait(), 1);
    EXPECT_EQ(sim.RestOfOutput(), "") << "it must refuse before naming a port";
    EXPECT_EQ(ReadFile(victim), "keep me");
}

TEST(SimProgram, ReplacesAStaleLinkFromAnEarlierRun) {
    ScratchDir dir;
    const fs::path link = dir.path / "ttySIM";
    // The target does not exist, so a check that follows links would find nothing here, yet
    // creating a new link over it would fail.
    fs::create_symlink(dir.path / "gone", link);
    SimProcess sim({"--link", link.string()});
    const std::string port = sim.Port();
    ASSERT_FALSE(port.empty());
    EXPECT_EQ(fs::read_symlink(link), port);
    EXPECT_EQ(sim.Terminate(), 0);
}

}  // namespace
}  // namespace ovistat::sim
