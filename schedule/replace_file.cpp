#include "schedule/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>

namespace ovistat::schedule {
namespace {

#if defined(_WIN32)
using mode_t = unsigned;

// Paths are UTF-8 in the program; Windows takes them as UTF-16, so a folder in Cyrillic works.
std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_UNABLE_TO_REMOVE_REPLACED:
            return EACCES;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        default:
            return EIO;
    }
}

int ProcessId() {
    return _getpid();
}
#else
int ProcessId() {
    return getpid();
}
#endif

// Either separator on Windows, where both are taken.
std::size_t LastSeparator(const std::string& path) {
#if defined(_WIN32)
    return path.find_last_of("/\\");
#else
    return path.find_last_of('/');
#endif
}

[[noreturn]] void ThrowErrno(int error) {
    throw std::system_error(error != 0 ? error : EIO, std::generic_category());
}

#if !defined(_WIN32)
std::string Folder(const std::string& path) {
    const std::size_t slash = LastSeparator(path);
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}
#endif

// Temporary names start with a dot so a file manager does not show a half-written file; the
// process id and a counter keep two saves from meeting, and O_EXCL settles the rest.
int CreateTemporary(FileCalls& calls, const std::string& target, mode_t mode, std::string& name) {
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = LastSeparator(target);
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + "." + base + "." + std::to_string(ProcessId()) + "-" +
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

#if defined(_WIN32)
int FileCalls::CreateNew(const std::string& name, unsigned mode) {
    // Binary: a text-mode file would turn every line end of the schedule into CR CR LF.
    return _wopen(Wide(name).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  (mode & 0200) != 0 ? _S_IREAD | _S_IWRITE : _S_IREAD);
}
int FileCalls::OpenExisting(const std::string& name) {
    return _wopen(Wide(name).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}
int FileCalls::Reserve(int fd, std::size_t size) {
    // Setting the end of file allocates the room; the bytes beyond the old end are zeros until
    // written, and the truncation after the write sets the final length.
    const long long old_size = _filelengthi64(fd);
    if (old_size < 0) return -1;
    if (static_cast<long long>(size) <= old_size) return 0;
    const errno_t error = _chsize_s(fd, static_cast<long long>(size));
    if (error == 0) return 0;
    errno = error;
    return -1;
}
int FileCalls::Truncate(int fd, std::size_t size) {
    const errno_t error = _chsize_s(fd, static_cast<long long>(size));
    if (error == 0) return 0;
    errno = error;
    return -1;
}
long FileCalls::Write(int fd, const char* data, std::size_t size) {
    return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
int FileCalls::SetMode(int, unsigned) {
    return 0;  // ReplaceFileW keeps the replaced file's attributes and security
}
int FileCalls::Flush(int fd) {
    return _commit(fd);
}
int FileCalls::Close(int fd) {
    return _close(fd);
}
// ReplaceFileW puts the new file in the old one's place keeping the old one's attributes, and
// MoveFileExW does what it cannot (no old file yet); both are one step on the disk.
int FileCalls::Rename(const std::string& from, const std::string& to) {
    const std::wstring source = Wide(from);
    const std::wstring target = Wide(to);
    if (ReplaceFileW(target.c_str(), source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr)) {
        return 0;
    }
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
        if (MoveFileExW(source.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return 0;
        }
        error = GetLastError();
    }
    errno = ErrnoOf(error);
    return -1;
}
int FileCalls::Remove(const std::string& name) {
    return _wunlink(Wide(name).c_str());
}

#else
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

#endif

FileCalls& SystemFileCalls() {
    static FileCalls system;
    return system;
}

void ReplaceFileContent(const std::string& path, std::string_view content, FileCalls& calls) {
    std::string target = path;
    // Renaming would replace a file that the operator cannot write to; refuse as writing into it
    // would have.
    mode_t mode = 0666;  // less the umask, as for any new file
    bool keep_mode = false;
#if defined(_WIN32)
    struct _stat64 info {};
    // A folder of that name would be replaced by the file (MoveFileExW does so): refused as the
    // rename refuses it on POSIX.
    if (_wstat64(Wide(target).c_str(), &info) == 0 && (info.st_mode & _S_IFDIR) != 0) {
        ThrowErrno(EISDIR);
    }
    if (_wstat64(Wide(target).c_str(), &info) == 0 && (info.st_mode & _S_IFREG) != 0) {
        if (_waccess(Wide(target).c_str(), 2) != 0) ThrowErrno(errno);
        keep_mode = true;
    }
#else
    struct stat link_info {};
    if (lstat(path.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) != nullptr) target = resolved;
    }
    struct stat info {};
    if (stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        if (access(target.c_str(), W_OK) != 0) ThrowErrno(errno);
        mode = info.st_mode & 07777;
        keep_mode = true;
    }
#endif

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

#if !defined(_WIN32)  // MOVEFILE_WRITE_THROUGH has done it there
    // The rename itself reaches the disk with the folder; a failure here loses nothing that the
    // operator could act on, so it is not reported.
    const int folder = open(Folder(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
#endif
}

std::filesystem::path FileSystemPath(const std::string& utf8_path) {
#if defined(_WIN32)
    return std::filesystem::path(Wide(utf8_path));
#else
    return std::filesystem::path(utf8_path);
#endif
}

std::FILE* OpenForReading(const std::string& utf8_path) {
#if defined(_WIN32)
    return _wfopen(Wide(utf8_path).c_str(), L"rb");
#else
    return std::fopen(utf8_path.c_str(), "rb");
#endif
}

}  // namespace ovistat::schedule
