// Replacing a file's whole content in one step, for the schedule file's save. Only this header and
// its source know the operating system, and the system calls a replacement makes go through one
// seam, FileCalls, so a test can make any step fail. Any thread, though the program calls it from
// the UI thread only; the system's calls object lives for the whole run.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace ovistat::schedule {

// The steps of a replacement, each as the POSIX call it stands for: -1 with errno set on failure.
// The defaults are the system's own calls; a test overrides the step it wants to fail.
class FileCalls {
public:
    virtual ~FileCalls() = default;
    // A new file, write-only, that must not exist yet (O_CREAT | O_EXCL); returns its descriptor.
    virtual int CreateNew(const std::string& name, unsigned mode);
    // An existing file, write-only, its content left as it is; returns its descriptor.
    virtual int OpenExisting(const std::string& name);
    // Disk room for the file's first `size` bytes (posix_fallocate).
    virtual int Reserve(int fd, std::size_t size);
    virtual long Write(int fd, const char* data, std::size_t size);
    virtual int SetMode(int fd, unsigned mode);
    // Cuts or extends the file to `size` bytes (ftruncate).
    virtual int Truncate(int fd, std::size_t size);
    // The file's bytes on the disk.
    virtual int Flush(int fd);
    virtual int Close(int fd);
    virtual int Rename(const std::string& from, const std::string& to);
    virtual int Remove(const std::string& name);
};

// The operating system's calls.
FileCalls& SystemFileCalls();

// The bytes go to a new file beside `path`, reach the disk, and only then take its name, so a
// failure at any step leaves an old file of that name whole and no temporary file behind. A new
// file gets the usual permissions, a replaced one keeps its own. A symbolic link is followed: the
// file it names is replaced, not the link. A regular file the operator may write, in a folder
// that takes no new file or no rename, is written in place instead: the room for the new bytes
// is reserved first, so a full disk still leaves it whole, but a failure after that may leave it
// part written. Throws std::system_error with the failing step's error number.
void ReplaceFileContent(const std::string& path, std::string_view content,
                        FileCalls& calls = SystemFileCalls());

// The program's paths are UTF-8; these take them so on every system (Windows wants its wide
// names, or a folder in Cyrillic is not found).
std::filesystem::path FileSystemPath(const std::string& utf8_path);
// fopen(path, "rb"): null with errno set when it fails.
std::FILE* OpenForReading(const std::string& utf8_path);

}  // namespace ovistat::schedule
