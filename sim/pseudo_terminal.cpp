/*
 * Creates the terminal pair the simulator talks through and, if asked, a symbolic link with a
 * stable name for it. PseudoTerminal holds the master and also keeps the slave open itself, so the
 * master sees no hang-up when the program closes its side. TerminalLink points a chosen path at
 * the slave and takes it away again at the end.
 */
#include "sim/pseudo_terminal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace ovistat::sim {
namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) ThrowErrno("posix_openpt");
    try {
        if (grantpt(master_) != 0) ThrowErrno("grantpt");
        if (unlockpt(master_) != 0) ThrowErrno("unlockpt");
        const char* name = ptsname(master_);
        if (name == nullptr) ThrowErrno("ptsname");
        // Copied at once, since ptsname returns a buffer that a later call may overwrite.
        slave_path_ = name;
        keeper_ = open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (keeper_ < 0) ThrowErrno("open " + slave_path_);
        // Raw from the start: a fresh terminal echoes, and the echo of what the program sends
        // would come back to us as if the program had sent it twice.
        termios settings{};
        if (tcgetattr(keeper_, &settings) != 0) ThrowErrno("tcgetattr");
        cfmakeraw(&settings);
        cfsetispeed(&settings, B9600);
        cfsetospeed(&settings, B9600);
        if (tcsetattr(keeper_, TCSANOW, &settings) != 0) ThrowErrno("tcsetattr");
        const int flags = fcntl(master_, F_GETFL);
        if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) ThrowErrno("fcntl");
        if (fcntl(master_, F_SETFD, FD_CLOEXEC) != 0) ThrowErrno("fcntl");
    } catch (...) {
        // The destructor does not run when a constructor throws, so the descriptors opened so far
        // are closed here.
        HangUp();
        throw;
    }
}

PseudoTerminal::~PseudoTerminal() {
    HangUp();
}

// Can be called more than once: each descriptor is set to -1 after closing, so the destructor does
// not close a number that has been reused since.
void PseudoTerminal::HangUp() {
    CloseMaster();
    if (keeper_ >= 0) close(keeper_);
    keeper_ = -1;
}

void PseudoTerminal::CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
}

TerminalLink::TerminalLink(std::string path, std::string target)
    : path_(std::move(path)), target_(std::move(target)) {
    struct stat existing {};
    // lstat looks at the link itself, so a stale link whose terminal is gone is still found and
    // replaced.
    if (lstat(path_.c_str(), &existing) == 0) {
        if (!S_ISLNK(existing.st_mode)) {
            throw std::runtime_error(path_ +
                                     " exists and is not a symbolic link; not replacing it");
        }
        if (unlink(path_.c_str()) != 0 && errno != ENOENT) ThrowErrno("unlink " + path_);
    } else if (errno != ENOENT) {
        ThrowErrno("lstat " + path_);
    }
    if (symlink(target_.c_str(), path_.c_str()) != 0) ThrowErrno("symlink " + path_);
}

TerminalLink::~TerminalLink() {
    Remove();
}

void TerminalLink::Remove() {
    if (path_.empty()) return;
    // Someone may have put another link there meanwhile (a second simulator); that one stays.
    std::vector<char> buffer(target_.size() + 2);
    // readlink cuts a long target short without an error. The spare room keeps a longer one from
    // matching: with "/dev/pts/1" as our target, "/dev/pts/12" still reads as 11 characters.
    const ssize_t length = readlink(path_.c_str(), buffer.data(), buffer.size());
    if (length >= 0 && std::string(buffer.data(), static_cast<std::size_t>(length)) == target_) {
        unlink(path_.c_str());
    }
    // An empty path marks the link as dealt with, so the destructor does nothing after an explicit
    // Remove.
    path_.clear();
}

}  // namespace ovistat::sim
