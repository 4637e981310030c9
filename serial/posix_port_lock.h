// The UUCP lock file that keeps other programs off a serial device: LCK..<name> in the lock
// folder, holding the owner's PID as ten ASCII digits and a newline. flock() on the device guards
// the same device inside one machine's programs; this file is what terminal programs, modem
// daemons and older tools look for, and it stops root, which TIOCEXCL does not. Used on the UI
// thread by PosixSerialPort, one lock per open port.
#pragma once

#include <filesystem>
#include <string>

namespace ovistat::serial {

// "LCK..ttyUSB0" for /dev/ttyUSB0; below /dev the folders become "_" (pts/3 -> "LCK..pts_3").
// Links are resolved first, so every name of one device leads to one lock file.
std::string LockFileNameOf(const std::string& device_path);

// /var/lock, or /run/lock where there is no /var/lock; empty when neither exists.
std::filesystem::path DefaultLockFolder();

class LockFile {
public:
    enum class Outcome {
        kHeld,         // the file is ours until Release
        kBusy,         // a live process holds it
        kUnavailable,  // the folder takes no lock file (missing, read-only): go on without one
    };

    LockFile() = default;
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    ~LockFile() { Release(); }

    // A lock left by a process that no longer runs is taken over.
    Outcome Acquire(const std::filesystem::path& folder, const std::string& device_path);
    // Removes the file if it is still ours; does nothing when none is held.
    void Release() noexcept;

private:
    std::filesystem::path path_;
};

}  // namespace ovistat::serial
