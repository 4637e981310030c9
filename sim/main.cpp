// ovistat-sim: the controller on a pseudo-terminal, or behind a TCP port as a device server offers
// a line. Wires the ControllerModel to the master side of the terminal (or the connected client),
// with the pacing and faults the command line asks for, on one thread.

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "sim/controller_model.h"
#include "sim/output_line.h"
#include "sim/pseudo_terminal.h"
#include "sim/sim_options.h"
#include "sim/tcp_line.h"
#include "sim/wire_log.h"

namespace ovistat::sim {
namespace {

int g_signal_pipe[2] = {-1, -1};

extern "C" void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(g_signal_pipe[1], &byte, 1);
    errno = saved;
}

void InstallSignals() {
    if (pipe(g_signal_pipe) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGINT, SIGTERM, SIGHUP})
        sigaction(number, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

// Milliseconds until `deadline`, rounded up so we never wake a moment too early and spin.
int PollTimeout(TimePoint now, std::optional<TimePoint> deadline) {
    if (!deadline) return -1;
    if (*deadline <= now) return 0;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
    return static_cast<int>(std::min<long long>(wait, 60'000));
}

std::optional<TimePoint> Earliest(std::optional<TimePoint> a, std::optional<TimePoint> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

int Run(const SimOptions& options) {
    InstallSignals();
    const TimePoint start = Clock::now();
    std::optional<PseudoTerminal> terminal;
    std::optional<TcpLine> tcp;
    std::optional<TerminalLink> link;
    if (options.tcp_port) {
        tcp.emplace(options.tcp_host, *options.tcp_port);
    } else {
        terminal.emplace();
        if (!options.link_path.empty()) link.emplace(options.link_path, terminal->slave_path());
    }
    WireLog log(options.log_path, options.raw_log_path, start, options.verbose);
    // The descriptor the line's bytes come and go on: the terminal's master, or the client.
    const auto line_fd = [&] { return tcp ? tcp->connection() : terminal->master(); };

    std::printf("port: %s\n", tcp ? tcp->Name().c_str() : terminal->slave_path().c_str());
    std::fflush(stdout);

    ControllerModel model(options.model, start,
                          [&log](std::string_view text) { log.Note(text, Clock::now()); });
    OutputLine line(options.line);
    const std::optional<TimePoint> drop_at =
        options.drop_after ? std::optional<TimePoint>(start + *options.drop_after) : std::nullopt;

    bool write_blocked = false;   // the terminal's buffer is full: wait for POLLOUT
    bool master_resting = false;  // the master reported a hang-up: back off before reading again
    std::array<char, 4096> buffer{};

    for (;;) {
        TimePoint now = Clock::now();
        if (drop_at && now >= *drop_at) {
            log.Note("dropping the line", now);
            if (tcp) {
                tcp->Disconnect();
            } else {
                terminal->HangUp();
            }
            break;
        }
        line.Push(model.Tick(now, !line.empty()));

        std::optional<TimePoint> wake = Earliest(model.NextDeadline(!line.empty()), drop_at);
        if (!write_blocked) wake = Earliest(wake, line.NextReady());
        if (master_resting) wake = Earliest(wake, now + Millis(50));

        std::array<pollfd, 3> fds{};
        fds[0] = {g_signal_pipe[0], POLLIN, 0};
        short events = 0;
        if (!master_resting) events |= POLLIN;
        if (write_blocked) events |= POLLOUT;
        fds[1] = {events != 0 ? line_fd() : -1, events, 0};
        fds[2] = {tcp ? tcp->listener() : -1, POLLIN, 0};
        if (poll(fds.data(), fds.size(), PollTimeout(now, wake)) < 0 && errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        if (fds[0].revents != 0) {
            log.Note("stopping on a signal", Clock::now());
            break;
        }
        master_resting = false;
        now = Clock::now();
        if (fds[2].revents != 0 && tcp->Accept()) {
            log.Note("client connected", now);
            write_blocked = false;
        }

        if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            for (;;) {
                const ssize_t got = read(line_fd(), buffer.data(), buffer.size());
                if (got > 0) {
                    const std::string_view bytes(buffer.data(), static_cast<std::size_t>(got));
                    log.Received(bytes, now);
                    std::string answer = model.Feed(bytes, now);
                    if (model.TakeStreamStop()) line.DropPending();
                    line.Push(answer);
                    continue;
                }
                if (got < 0 && errno == EINTR) continue;
                if (tcp && (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))) {
                    // The client went: what was on its way is lost with the connection.
                    log.Note("client disconnected", now);
                    tcp->Disconnect();
                    write_blocked = false;
                    break;
                }
                // EIO: no slave is open. Our keeper normally prevents that; should it happen,
                // wait for the program to come back instead of spinning on the hang-up.
                if (got == 0 || errno == EIO) master_resting = true;
                break;
            }
        }
        if ((fds[1].revents & POLLOUT) != 0) write_blocked = false;

        while (!write_blocked) {
            const std::string_view ready = line.Ready(now);
            if (ready.empty()) break;
            if (line_fd() < 0) {  // no client: the bytes go nowhere, as on an open line
                line.Consume(ready.size(), now);
                continue;
            }
            const ssize_t written = tcp ? send(line_fd(), ready.data(), ready.size(), MSG_NOSIGNAL)
                                        : write(line_fd(), ready.data(), ready.size());
            if (written < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    write_blocked = true;
                } else {
                    master_resting = true;
                }
                break;
            }
            line.Consume(static_cast<std::size_t>(written), now);
        }
    }
    if (link) link->Remove();
    return 0;
}

}  // namespace
}  // namespace ovistat::sim

int main(int argc, char** argv) {
    using namespace ovistat::sim;
    std::vector<std::string_view> args(argv + 1, argv + argc);
    const ParsedOptions parsed = ParseOptions(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "ovistat-sim: %s\nTry 'ovistat-sim --help'.\n", parsed.error.c_str());
        return 2;
    }
    if (parsed.options.help) {
        std::fwrite(HelpText().data(), 1, HelpText().size(), stdout);
        return 0;
    }
    try {
        return Run(parsed.options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ovistat-sim: %s\n", error.what());
        return 1;
    }
}
