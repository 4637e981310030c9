// A controller that has stopped reading, played on a pseudo-terminal: the line towards it is
// filled through a second descriptor of the slave until the pty takes no more, as a controller
// leaves it whose input buffer is full. Test-only, on the test's thread; owned by the test, which
// keeps the pty open.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

namespace ovistat::serial::testing {

class StalledLine {
public:
    // The filler byte; no byte of the program's commands or codes.
    static constexpr char kFiller = 'x';

    // `master` is the controller's end, `slave` a descriptor of the slave besides the port's.
    StalledLine(int master, int slave) : master_(master), slave_(slave) {
        ::fcntl(slave_, F_SETFL, ::fcntl(slave_, F_GETFL) | O_NONBLOCK);
    }

    // Writes filler until the pty takes no more across a pause (the kernel moves bytes on
    // between its buffers in the background). Returns the bytes written.
    std::size_t Fill() {
        std::size_t written = 0;
        const std::string block(256, kFiller);
        bool bytewise = false;  // after the first refusal: the last bits of room are small
        bool refused_once = false;
        for (;;) {
            const ssize_t n = ::write(slave_, block.data(), bytewise ? 1 : block.size());
            if (n > 0) {
                written += static_cast<std::size_t>(n);
                refused_once = false;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (refused_once) break;
            bytewise = true;
            refused_once = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return written;
    }

    // Everything the controller reads once it reads again.
    std::string Drain() {
        std::string got;
        char buffer[4096];
        for (;;) {
            pollfd readable{master_, POLLIN, 0};
            if (::poll(&readable, 1, 200) <= 0) break;
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

private:
    int master_;
    int slave_;
};

}  // namespace ovistat::serial::testing
