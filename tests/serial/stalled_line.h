// A controller that has stopped reading, played on a pseudo-terminal: the line towards it is
// filled through a second descriptor of the slave until the pty takes no more, or all but a few
// bytes. Test-only, on the test's thread; owned by the test, which keeps the pty open.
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

    // Leaves room for about `room` more bytes (never more). The pty frees its room in blocks once
    // the controller reads: one byte read opens a block, measured here, and all of it but `room`
    // is filled again, so the room left does not depend on how large the kernel's blocks are.
    void LeaveRoom(std::size_t room) {
        Fill(std::string::npos);
        ReadOne();
        const std::size_t block = Fill(std::string::npos);
        ReadOne();
        Fill(block > room ? block - room : 0);
    }

    // Bytes of filler queued towards the controller, ahead of anything the port writes.
    std::size_t Queued() const { return queued_; }

    // Everything the controller would read now, less the filler before it.
    std::string DrainAfterFiller() {
        std::string got;
        char buffer[4096];
        for (;;) {
            pollfd readable{master_, POLLIN, 0};
            if (::poll(&readable, 1, 200) <= 0) break;
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        const std::size_t skip = std::min(got.size(), queued_);
        queued_ -= skip;
        return got.substr(skip);
    }

private:
    // Writes filler until `limit` bytes went or the pty takes no more across a pause (the kernel
    // moves bytes on between its buffers in the background). Returns the bytes written.
    std::size_t Fill(std::size_t limit) {
        std::size_t written = 0;
        const std::string block(256, kFiller);
        bool bytewise = false;  // after the first refusal: the last bits of room are small
        bool refused_once = false;
        while (written < limit) {
            const std::size_t want = bytewise ? 1 : std::min(block.size(), limit - written);
            const ssize_t n = ::write(slave_, block.data(), want);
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
        queued_ += written;
        return written;
    }

    void ReadOne() {
        char byte;
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (::read(master_, &byte, 1) == 1) {
                --queued_;
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    int master_;
    int slave_;
    std::size_t queued_ = 0;
};

}  // namespace ovistat::serial::testing
