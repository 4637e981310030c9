// The controller's end of a line for the serial port tests: the simulator's pseudo-terminal, the
// test reading and writing its master. Test-only, on the test's thread; owned by the test.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "sim/pseudo_terminal.h"

namespace ovistat::serial::testing {

// Generous: the suites run in parallel and under sanitizers. Only failures wait this long.
inline constexpr std::chrono::seconds kEventWait{5};

// The simulator's pseudo-terminal, the test playing the controller on its master. Its own slave
// descriptor stays open, so the pty lives on across the port's closes.
class Pty {
public:
    const std::string& path() const { return terminal_.slave_path(); }
    int slave() const { return terminal_.slave(); }
    int master() const { return terminal_.master(); }
    // The name of its lock file: /dev/pts/N is "LCK..pts_N".
    std::string LockName() const { return "LCK..pts_" + path().substr(path().rfind('/') + 1); }

    void Send(std::string_view bytes) {
        ASSERT_EQ(::write(terminal_.master(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }

    // What reaches the controller: reads until `expected` bytes came or a short quiet spell
    // follows them, so a stray extra byte is seen too.
    std::string Receive(std::size_t expected, std::chrono::steady_clock::duration quiet =
                                                  std::chrono::milliseconds(100)) {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + kEventWait;
        while (std::chrono::steady_clock::now() < deadline) {
            const bool complete = got.size() >= expected;
            pollfd readable{terminal_.master(), POLLIN, 0};
            const auto wait = complete ? quiet : std::chrono::milliseconds(20);
            if (::poll(&readable, 1, static_cast<int>(wait / std::chrono::milliseconds(1))) <= 0) {
                if (complete) break;
                continue;
            }
            char buffer[256];
            const ssize_t n = ::read(terminal_.master(), buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

    void CloseMaster() { terminal_.CloseMaster(); }

private:
    sim::PseudoTerminal terminal_;
};

}  // namespace ovistat::serial::testing
