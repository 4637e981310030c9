// The controller's end of the COM port the Windows port's tests open under wine: the relay
// (tests/serial/pty_relay.cpp, run by scripts/wine_tests.sh on the Linux side) maps a
// pseudo-terminal as the COM port named by OVISTAT_WINE_COM and passes its master's bytes over a
// TCP connection to 127.0.0.1:OVISTAT_WINE_RELAY. Closing that connection pulls the line; the
// relay links a fresh one under the same name before it greets the next. Test-only, on the
// test's thread; owned by the test.
#pragma once

#include <winsock2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

namespace ovistat::serial::testing {

inline constexpr std::chrono::seconds kEventWait{5};

class WineComLine {
public:
    WineComLine() {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
        Connect();
    }
    ~WineComLine() {
        if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
        ::WSACleanup();
    }
    WineComLine(const WineComLine&) = delete;
    WineComLine& operator=(const WineComLine&) = delete;

    // False outside scripts/wine_tests.sh: no COM port of ours to open.
    static bool Available() {
        return std::getenv("OVISTAT_WINE_COM") && std::getenv("OVISTAT_WINE_RELAY");
    }
    static std::string Name() {
        const char* name = std::getenv("OVISTAT_WINE_COM");
        return name ? name : "";
    }

    void Send(std::string_view bytes) {
        ASSERT_EQ(::send(socket_, bytes.data(), static_cast<int>(bytes.size()), 0),
                  static_cast<int>(bytes.size()));
    }

    // What reaches the controller: until `expected` bytes came or a short quiet spell follows.
    std::string Receive(std::size_t expected) {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + kEventWait;
        while (std::chrono::steady_clock::now() < deadline) {
            const bool complete = got.size() >= expected;
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(socket_, &readable);
            timeval wait{0, complete ? 100'000 : 20'000};
            if (::select(0, &readable, nullptr, nullptr, &wait) <= 0) {
                if (complete) break;
                continue;
            }
            char buffer[256];
            const int n = ::recv(socket_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

    // Like a pulled adapter; a fresh line stands ready under Name() afterwards.
    void Vanish() {
        ::closesocket(socket_);
        socket_ = INVALID_SOCKET;
        Connect();
    }

private:
    void Connect() {
        if (!Available()) return;
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port =
            ::htons(static_cast<u_short>(std::atoi(std::getenv("OVISTAT_WINE_RELAY"))));
        address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // The relay greets once the line is linked and its terminal ready.
        std::string greeting;
        char c;
        while (greeting.size() < 6 && ::recv(socket_, &c, 1, 0) == 1)
            greeting += c;
        ASSERT_EQ(greeting, "ready\n");
    }

    SOCKET socket_ = INVALID_SOCKET;
};

}  // namespace ovistat::serial::testing
