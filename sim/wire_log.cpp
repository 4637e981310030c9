/*
 * Appends the received bytes to a raw file and, with time stamps, to a readable log, which also
 * takes the notes. Each file is optional: a missing one is descriptor -1, which WriteAll passes
 * over. Opening errors throw, while later write errors are dropped.
 */
#include "sim/wire_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <system_error>

namespace ovistat::sim {
namespace {

int OpenForAppend(const std::string& path) {
    if (path.empty()) return -1;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + path);
    return fd;
}

// A log that cannot be written any more is not worth stopping the controller for.
void WriteAll(int fd, std::string_view bytes) {
    // Goes on after a partial write and retries one that a signal interrupted.
    while (fd >= 0 && !bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

WireLog::WireLog(const std::string& log_path, const std::string& raw_path, TimePoint start,
                 bool verbose)
    : start_(start), verbose_(verbose) {
    log_ = OpenForAppend(log_path);
    try {
        raw_ = OpenForAppend(raw_path);
    } catch (...) {
        // The destructor won't run after a throw here, so the log opened first has to be closed by
        // hand.
        if (log_ >= 0) close(log_);
        throw;
    }
}

WireLog::~WireLog() {
    if (log_ >= 0) close(log_);
    if (raw_ >= 0) close(raw_);
}

std::string WireLog::Stamp(TimePoint now) const {
    // Seconds since start with microseconds, written by hand: a locale must not turn the point
    // into a comma.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now - start_).count();
    std::array<char, 32> buffer{};
    char* end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), micros / 1'000'000).ptr;
    std::string stamp(buffer.data(), end);
    // Adding a million keeps the leading zeros: 2000345 microseconds leave 345, which becomes
    // "1000345" and, without its first digit, "000345", so the stamp reads "2.000345".
    std::string fraction = std::to_string(1'000'000 + micros % 1'000'000).substr(1);
    return stamp + "." + fraction;
}

void WireLog::Received(std::string_view bytes, TimePoint now) {
    // Comes before the check of log_, because the raw file may be wanted without the log.
    WriteAll(raw_, bytes);
    if (log_ < 0) return;
    const std::string stamp = Stamp(now);
    std::string lines;
    for (char byte : bytes) {
        lines += stamp + " rx " + DescribeByte(static_cast<unsigned char>(byte)) + "\n";
    }
    WriteAll(log_, lines);
}

void WireLog::Note(std::string_view text, TimePoint now) {
    const std::string line = Stamp(now) + " note " + std::string(text) + "\n";
    WriteAll(log_, line);
    // Doesn't depend on log_, so notes reach standard error even when no log file was named.
    if (verbose_) WriteAll(STDERR_FILENO, line);
}

}  // namespace ovistat::sim
