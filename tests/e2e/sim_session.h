// What the end-to-end tests run on: an ovistat-sim child process on its pseudo-terminal (or its
// TCP port), and a session of the real receive engine over the port the programs hold (the router
// of the POSIX serial port and the network port) with recording window parts, its UI thread being
// the test's thread pumping a task queue. Test-only; each test owns its simulators and its session,
// and tears both down (child killed and reaped) when it ends.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "link/protocol_profile.h"
#include "link/receive_engine.h"
#include "schedule/grid_store.h"
#include "serial/network_serial_port.h"
#include "serial/port_router.h"
#include "serial/posix_serial_port.h"
#include "tests/support/engine_stand_ins.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_task_queue.h"

namespace ovistat::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous, because ctest runs many of these side by side; only a failing wait lasts this long.
constexpr auto kPatience = 10s;

using test_support::TempFolder;
using test_support::UiTaskQueue;

inline std::string ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// One ovistat-sim process, its logs in `folder` under `name`. Killed and reaped when the object
// goes, whatever state the test left it in; on Linux it also dies with the test process, so a
// crashed or timed-out test leaves no simulator behind.
class SimProcess {
public:
    SimProcess(const fs::path& folder, const std::string& name, std::vector<std::string> options)
        : raw_log_(folder / (name + ".raw")), log_(folder / (name + ".log")) {
        std::vector<std::string> args = {OVISTAT_SIM_PROGRAM, "--raw-log", raw_log_.string(),
                                         "--log", log_.string()};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);

        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls between fork and exec: the test may have threads.
#if defined(__linux__)
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
#endif
            ::dup2(out[1], STDOUT_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        stdout_ = out[0];
        if (pid_ < 0) {
            ::close(stdout_);
            throw std::runtime_error("fork");
        }
        port_ = ReadPortLine();
        if (port_.empty()) {
            Kill();
            ::close(stdout_);
            throw std::runtime_error("ovistat-sim named no port");
        }
    }
    ~SimProcess() {
        Kill();
        ::close(stdout_);
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The slave's path (or the tcp:// name) from the "port:" line.
    const std::string& port() const {
        return port_;
    }
    // The bytes the simulator has received so far, exactly as they came.
    std::string RawLog() const {
        return ReadWholeFile(raw_log_);
    }
    // Its readable log: a line per byte received and notes on what it did.
    std::string Log() const {
        return ReadWholeFile(log_);
    }

    // Like a pulled plug: the process ends at once, without tidying up its terminal.
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

private:
    std::string ReadPortLine() {
        std::string line;
        const auto until = Clock::now() + kPatience;
        while (Clock::now() < until) {
            pollfd readable{stdout_, POLLIN, 0};
            if (::poll(&readable, 1, 100) <= 0) continue;
            char c;
            if (::read(stdout_, &c, 1) != 1) break;
            if (c == '\n') break;
            line += c;
        }
        constexpr std::string_view kPrefix = "port: ";
        return line.starts_with(kPrefix) ? line.substr(kPrefix.size()) : std::string();
    }

    fs::path raw_log_;
    fs::path log_;
    pid_t pid_ = -1;
    int stdout_ = -1;
    std::string port_;
};

// The engine of one program over the real port, wired to recording window parts as the window
// wires its widgets: decimal comma, humidity ticked, the grid's fixed texts written.
struct Session {
    Session(const link::ProtocolProfile& profile, const fs::path& lock_folder)
        : port(std::make_unique<serial::PosixSerialPort>(ui.Poster(), lock_folder),
               std::make_unique<serial::NetworkSerialPort>(ui.Poster())),
          grid(profile.compact_status_lines ? 25 : 32),
          engine(profile, link::EngineWiring{port, grid, controls, errors, ',',
                                             // The controller keeps up without the gap.
                                             nullptr, &events}) {
        events.view = &view;
        engine.ClearMessageOpen();
        schedule::InitScheduleGrid(grid, grid.RowCount() - 1);
        checks.checked[7] = true;
        port.on_rx_char = [this](int count) { engine.BCom1RxChar(count); };
        port.on_lost = [this](const std::string& message) {
            ++lost;
            engine.DeviceLost(message);
        };
    }

    bool PumpUntil(const std::function<bool()>& done, Clock::duration limit = kPatience) {
        return ui.PumpUntil(done, limit);
    }

    // Until the controller's whole schedule reply has been sorted in: decoded (from group 32's
    // first byte on, every chunk decodes again), and then no chunk for a while.
    bool PumpUntilReplyRead() {
        if (!PumpUntil([&] { return events.decoded.has_value(); })) return false;
        for (;;) {
            const int decodes = events.Count("decoded:");
            ui.PumpFor(150ms);
            if (events.Count("decoded:") == decodes) return true;
        }
    }

    // A live message has closed and no other has begun: every value shown is from that one.
    bool LiveMessageClosed() const { return !events.log.empty() && events.log.back() == "live"; }

    // Reading `reading` of the last closed message, numbered as the main program receives them,
    // as the engine's value: the six temperatures in degrees.
    double Value(int reading) const {
        const double raw = events.last_live.raw[static_cast<std::size_t>(reading)];
        return reading <= 6 ? raw / 100.0 : raw;
    }

    int Count(std::string_view control_event) const {
        return static_cast<int>(
            std::count(controls.log.begin(), controls.log.end(), control_event));
    }

    UiTaskQueue ui{kPatience};
    serial::PortRouter port;
    schedule::GridStore grid;
    link::testing::RecordingGauge gauge;
    link::testing::RecordingSeries series;
    link::testing::FakeCheckBoxes checks;
    link::testing::RecordingStatusBox status;
    link::testing::RecordingView view{gauge, series, checks, status};
    link::testing::RecordingControls controls;
    link::testing::RecordingErrors errors;
    link::testing::RecordingEvents events;
    link::ReceiveEngine engine;
    int lost = 0;
};

}  // namespace ovistat::e2e
