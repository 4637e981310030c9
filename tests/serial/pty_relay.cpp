// ovistat_pty_relay LINK: the controller's end of a COM port that wine maps to a pseudo-terminal,
// for the Windows port's tests under wine. Makes a pseudo-terminal, points the symbolic link LINK
// (the wine prefix's dosdevices/comN) at its slave, prints "relay: PORT" and passes the master's
// bytes to and from the one client of that TCP port on 127.0.0.1. A client that disconnects
// takes the line with it, as a pulled adapter: the master is closed, and a fresh terminal is
// linked before the next client is greeted with "ready\n". Test-only; runs until killed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "sim/pseudo_terminal.h"
#include "sim/tcp_line.h"

int main(int argc, char** argv) {
    using namespace ovistat::sim;
    if (argc != 2) {
        std::fprintf(stderr, "usage: ovistat_pty_relay LINK\n");
        return 2;
    }
    try {
        TcpLine server("127.0.0.1", 0);
        auto terminal = std::make_unique<PseudoTerminal>();
        auto link = std::make_unique<TerminalLink>(argv[1], terminal->slave_path());
        std::printf("relay: %d\n", server.port());
        std::fflush(stdout);
        char buffer[4096];
        for (;;) {
            pollfd waiting{server.listener(), POLLIN, 0};
            if (::poll(&waiting, 1, -1) <= 0 || !server.Accept()) continue;
            const int client = server.connection();
            ::send(client, "ready\n", 6, MSG_NOSIGNAL);
            for (bool open = true; open;) {
                pollfd fds[2] = {{client, POLLIN, 0}, {terminal->master(), POLLIN, 0}};
                if (::poll(fds, 2, -1) < 0) continue;
                if (fds[0].revents != 0) {
                    const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                    if (got <= 0) {
                        open = false;
                    } else {
                        [[maybe_unused]] auto ignored = ::write(terminal->master(), buffer, got);
                    }
                }
                if (open && (fds[1].revents & POLLIN) != 0) {
                    const ssize_t got = ::read(terminal->master(), buffer, sizeof buffer);
                    if (got > 0) ::send(client, buffer, static_cast<size_t>(got), MSG_NOSIGNAL);
                }
            }
            server.Disconnect();
            link.reset();
            terminal->HangUp();
            terminal = std::make_unique<PseudoTerminal>();
            link = std::make_unique<TerminalLink>(argv[1], terminal->slave_path());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ovistat_pty_relay: %s\n", error.what());
        return 1;
    }
}
