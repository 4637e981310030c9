#include "schedule/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>

namespace ovistat::schedule {
namespace {

[[noreturn]] void ThrowErrno(int error) {
    throw std::system_error(error != 0 ? error : EIO, std::generic_category());
}

std::string Folder(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Temporary names start with a dot so a file manager does not show a half-written file; the
// process id and a counter keep two saves from meeting, and O_EXCL settles the rest.
int CreateTemporary(FileCalls& calls, const std::string& target, mode_t mode, std::string& name) {
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + "." + base + "." + std::to_string(getpid()) + "-" +
               std::to_string(counter++) + ".tmp";
        const int fd = calls.CreateNew(name, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

bool WriteAll(FileCalls& calls, int fd, std::string_view content) {
    while (!content.empty()) {
        const long written = calls.Write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The folder, not the file, is what refused: the file may still be written.
bool FolderRefused(int error) {
    return error == EACCES || error == EPERM;
}

// Without a temporary file the old content cannot outlive every failure, so the steps keep it as
// long as they can: the room for what is longer than the old file is reserved before a byte
// changes (a full disk fails there, with the file whole), then the bytes go over the old ones
// from the start and the file is cut to their length.
void WriteInPlace(FileCalls& calls, const std::string& target, std::uintmax_t old_size,
                  std::string_view content) {
    const int fd = calls.OpenExisting(target);
    if (fd < 0) ThrowErrno(errno);
    int error = 0;
    if (content.size() > old_size && calls.Reserve(fd, content.size()) != 0) {
        // A file system that cannot reserve room ahead is written all the same.
        if (errno != EOPNOTSUPP && errno != EINVAL) error = errno;
    }
    if (error == 0 && !WriteAll(calls, fd, content)) error = errno;
    if (error == 0 && calls.Truncate(fd, content.size()) != 0) error = errno;
    if (error == 0 && calls.Flush(fd) != 0) error = errno;
    if (calls.Close(fd) != 0 && error == 0) error = errno;
    if (error != 0) ThrowErrno(error);
}

}  // namespace

int FileCalls::CreateNew(const std::string& name, unsigned mode) {
    return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
}
int FileCalls::OpenExisting(const std::string& name) {
    return open(name.c_str(), O_WRONLY | O_CLOEXEC);
}
int FileCalls::Reserve(int fd, std::size_t size) {
    const int error = posix_fallocate(fd, 0, static_cast<off_t>(size));
    if (error == 0) return 0;
    errno = error;
    return -1;
}
int FileCalls::Truncate(int fd, std::size_t size) {
    return ftruncate(fd, static_cast<off_t>(size));
}
long FileCalls::Write(int fd, const char* data, std::size_t size) {
    return write(fd, data, size);
}
int FileCalls::SetMode(int fd, unsigned mode) {
    return fchmod(fd, static_cast<mode_t>(mode));
}
int FileCalls::Flush(int fd) {
    return fsync(fd);
}
int FileCalls::Close(int fd) {
    return close(fd);
}
int FileCalls::Rename(const std::string& from, const std::string& to) {
    return rename(from.c_str(), to.c_str());
}
int FileCalls::Remove(const std::string& name) {
    return unlink(name.c_str());
}

FileCalls& SystemFileCalls() {
    static FileCalls system;
    return system;
}

void ReplaceFileContent(const std::string& path, std::string_view content, FileCalls& calls) {
    std::string target = path;
    struct stat link_info {};
    if (lstat(path.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) != nullptr) target = resolved;
    }

    // Renaming would replace a file that the operator cannot write to; refuse as writing into it
    // would have.
    mode_t mode = 0666;  // less the umask, as for any new file
    bool keep_mode = false;
    struct stat info {};
    if (stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        if (access(target.c_str(), W_OK) != 0) ThrowErrno(errno);
        mode = info.st_mode & 07777;
        keep_mode = true;
    }

    // The operator asked for this very file, and may write it: a folder that will not take the
    // temporary file or the rename does not stop the save.
    std::string temporary;
    const int fd = CreateTemporary(calls, target, mode, temporary);
    if (fd < 0) {
        const int error = errno;
        if (!keep_mode || !FolderRefused(error)) ThrowErrno(error);
        WriteInPlace(calls, target, static_cast<std::uintmax_t>(info.st_size), content);
        return;
    }

    int error = 0;
    if (!WriteAll(calls, fd, content)) error = errno;
    if (error == 0 && keep_mode && calls.SetMode(fd, mode) != 0) error = errno;
    if (error == 0 && calls.Flush(fd) != 0) error = errno;
    if (calls.Close(fd) != 0 && error == 0) error = errno;
    bool rename_refused = false;
    if (error == 0 && calls.Rename(temporary, target) != 0) {
        error = errno;
        rename_refused = FolderRefused(error);
    }
    if (error != 0) {
        calls.Remove(temporary);
        if (!keep_mode || !rename_refused) ThrowErrno(error);
        WriteInPlace(calls, target, static_cast<std::uintmax_t>(info.st_size), content);
        return;
    }

    // The rename itself reaches the disk with the folder; a failure here loses nothing that the
    // operator could act on, so it is not reported.
    const int folder = open(Folder(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
}

}  // namespace ovistat::schedule
