#include "serial/posix_port_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace ovistat::serial {
namespace {

namespace fs = std::filesystem;

// A lock that says nothing may be one another program has created and not yet written.
constexpr std::time_t kUnwrittenLockGraceSeconds = 2;

std::string PidText(pid_t pid) {
    char digits[16];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, pid);
    std::string text(digits, end);
    if (text.size() < 10) text.insert(0, 10 - text.size(), ' ');
    return text + '\n';
}

// The PID in a lock file: 0 when it holds none, -1 when the file has gone meanwhile.
pid_t OwnerOf(const fs::path& path, bool& recent) {
    recent = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT ? -1 : 0;
    char buffer[64];
    ssize_t size = ::read(fd, buffer, sizeof buffer);
    struct stat info {};
    if (::fstat(fd, &info) == 0)
        recent = std::time(nullptr) - info.st_mtime < kUnwrittenLockGraceSeconds;
    ::close(fd);
    if (size <= 0) return 0;
    std::string_view text(buffer, static_cast<std::size_t>(size));
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return 0;
    text.remove_prefix(first);
    long pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc() || pid <= 0 || pid > INT_MAX) return 0;
    return static_cast<pid_t>(pid);
}

bool IsAlive(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

std::string LockFileNameOf(const std::string& device_path) {
    std::string path = device_path;
    if (char* resolved = ::realpath(device_path.c_str(), nullptr)) {
        path = resolved;
        std::free(resolved);
    }
    constexpr std::string_view kDev = "/dev/";
    std::string name;
    if (path.compare(0, kDev.size(), kDev) == 0) {
        name = path.substr(kDev.size());
        for (char& c : name) {
            if (c == '/') c = '_';
        }
    } else {
        name = fs::path(path).filename().string();
    }
    return "LCK.." + name;
}

fs::path DefaultLockFolder() {
    for (const char* folder : {"/var/lock", "/run/lock"}) {
        std::error_code error;
        if (fs::is_directory(folder, error)) return folder;
    }
    return {};
}

LockFile::Outcome LockFile::Acquire(const fs::path& folder, const std::string& device_path) {
    Release();
    if (folder.empty()) return Outcome::kUnavailable;
    const fs::path path = folder / LockFileNameOf(device_path);

    // Written in full under a name of our own first, then linked into place: a reader never
    // meets a half-written lock of ours, and link() fails when the lock exists, atomically.
    static std::atomic<unsigned> serial{0};
    const pid_t self = ::getpid();
    const fs::path draft =
        folder / ("LTMP." + std::to_string(self) + "." + std::to_string(serial.fetch_add(1)));
    const int fd = ::open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return Outcome::kUnavailable;
    const std::string text = PidText(self);
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written) {
        ::unlink(draft.c_str());
        return Outcome::kUnavailable;
    }

    Outcome outcome = Outcome::kBusy;  // when another keeps re-creating it as fast as we clear it
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (::link(draft.c_str(), path.c_str()) == 0) {
            path_ = path;
            outcome = Outcome::kHeld;
            break;
        }
        if (errno != EEXIST) {
            outcome = Outcome::kUnavailable;
            break;
        }
        bool recent = false;
        const pid_t owner = OwnerOf(path, recent);
        if (owner < 0) continue;
        if (owner > 0 ? IsAlive(owner) : recent) {
            outcome = Outcome::kBusy;
            break;
        }
        // Stale: its owner is gone. One we may not remove is left to the flock alone.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            outcome = Outcome::kUnavailable;
            break;
        }
    }
    ::unlink(draft.c_str());
    return outcome;
}

void LockFile::Release() noexcept {
    if (path_.empty()) return;
    bool recent = false;
    if (OwnerOf(path_, recent) == ::getpid()) ::unlink(path_.c_str());
    path_.clear();
}

}  // namespace ovistat::serial
