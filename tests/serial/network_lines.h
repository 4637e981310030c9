// The far ends of network serial lines for the port tests: the simulator's TCP line with the
// test playing the controller on its client connection, and a real ser2net process (raw TCP or
// telnet with RFC 2217) in front of a pseudo-terminal the test plays the controller on. Test-only,
// on the test's thread; owned by the test, which they outlive nothing of.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/tcp_line.h"
#include "tests/serial/pty_line.h"

namespace ovistat::serial::testing {

// What the port on the other end of a TCP line sent, read until `expected` bytes came or a short
// quiet spell follows them.
inline std::string ReceiveFrom(int fd, std::size_t expected,
                               std::chrono::milliseconds quiet = std::chrono::milliseconds(100)) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + kEventWait;
    while (fd >= 0 && std::chrono::steady_clock::now() < deadline) {
        const bool complete = got.size() >= expected;
        pollfd readable{fd, POLLIN, 0};
        const int wait = complete ? static_cast<int>(quiet.count()) : 20;
        if (::poll(&readable, 1, wait) <= 0) {
            if (complete) break;
            continue;
        }
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

// The simulator's TCP line, the test playing the controller on the client's connection.
class TcpPeer {
public:
    std::string Name() const { return line_.Name(); }
    // Sends to the connected port; with no port connected the bytes go nowhere.
    void Send(std::string_view bytes) {
        Refresh();
        if (line_.connection() < 0) return;
        ASSERT_EQ(::send(line_.connection(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    std::string Receive(std::size_t expected) {
        Refresh();
        return ReceiveFrom(line_.connection(), expected);
    }
    // The server drops the connection, as one whose line went away; it listens on.
    void Drop() {
        Refresh();
        line_.Disconnect();
    }

private:
    // Takes a port that connected since, and lets go of one that has closed.
    void Refresh() {
        if (line_.connection() >= 0) {
            pollfd readable{line_.connection(), POLLIN, 0};
            char byte;
            if (::poll(&readable, 1, 0) > 0 &&
                ::recv(line_.connection(), &byte, 1, MSG_PEEK) == 0) {
                line_.Disconnect();
            }
        }
        if (line_.connection() < 0) line_.Accept();
    }

    sim::TcpLine line_{"127.0.0.1", 0};
};

// A free TCP port on 127.0.0.1 for a server to listen on next.
inline int FreeTcpPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(s);
        throw std::runtime_error("no free TCP port");
    }
    ::close(s);
    return ntohs(address.sin_port);
}

// ser2net serving `device` on a TCP port of 127.0.0.1, raw or as telnet with RFC 2217. The
// process is killed and reaped with the object (and dies with the test process on Linux).
class Ser2Net {
public:
    enum class Mode { kRawTcp, kRfc2217 };

    Ser2Net(const std::filesystem::path& folder, std::string device, Mode mode)
        : config_(folder / "ser2net.yaml"), mode_(mode), port_(FreeTcpPort()) {
        std::ofstream(config_) << "connection: &line\n"
                               << "  accepter: "
                               << (mode == Mode::kRfc2217 ? "telnet(rfc2217),tcp," : "tcp,")
                               << "127.0.0.1," << port_ << "\n"
                               << "  connector: serialdev," << device << ",9600n81,local\n"
                               << "  options:\n    kickolduser: true\n";
        Start();
    }
    ~Ser2Net() { Kill(); }
    Ser2Net(const Ser2Net&) = delete;
    Ser2Net& operator=(const Ser2Net&) = delete;

    std::string Name() const {
        return std::string(mode_ == Mode::kRfc2217 ? "rfc2217://" : "tcp://") +
               "127.0.0.1:" + std::to_string(port_);
    }

    // Like a device server switched off: its connections go at once.
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

    // Starts the server (again) and returns once it listens.
    void Start() {
        const std::string program = OVISTAT_SER2NET_PROGRAM;
        const std::string config = config_.string();
        std::vector<std::string> args = {program, "-n", "-u", "-c", config, "-P", config + ".pid"};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
#if defined(__linux__)
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
#endif
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (pid_ < 0) throw std::runtime_error("fork");
        const auto deadline = std::chrono::steady_clock::now() + kEventWait;
        while (!Listening()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                throw std::runtime_error("ser2net does not listen");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    // The port shows as listening in the kernel's table; no connection is made to find out, as
    // one would open the device.
    bool Listening() const {
        char hex[8];
        std::snprintf(hex, sizeof hex, ":%04X", port_);
        std::ifstream table("/proc/net/tcp");
        std::string line;
        while (std::getline(table, line)) {
            // local address, then remote, then the state: 0A is LISTEN
            if (line.find(std::string(hex) + " 00000000:0000 0A") != std::string::npos) return true;
        }
        return false;
    }

    std::filesystem::path config_;
    Mode mode_;
    int port_;
    pid_t pid_ = -1;
};

}  // namespace ovistat::serial::testing
