/*
 * Passes SQLite's file calls on to the platform's default VFS, except that a write returns
 * SQLITE_FULL while a shared flag is set. FailingVfs registers a copy of the default VFS with its
 * own xOpen; Open then gives SQLite a wrapper whose method table leads to the forwarders, and
 * these hand each call to the real file behind the wrapper. A connection has to name this VFS to
 * be affected, so FailingVfs must run before the database is opened. SetDiskFull also reaches
 * files that are already open.
 */
#include "tests/history/failing_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>

namespace ovistat::test_support {

namespace {

std::atomic<bool> g_full{false};
sqlite3_vfs* g_base = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;

// The platform's file sits right behind ours in the same allocation.
struct File {
    // Must stay the first member: SQLite knows the file by a pointer to this part, and Real casts
    // that pointer back to the whole File.
    sqlite3_file base;
    sqlite3_file* real;
};
sqlite3_file* Real(sqlite3_file* file) {
    return reinterpret_cast<File*>(file)->real;
}

int Close(sqlite3_file* f) {
    return Real(f)->pMethods->xClose(Real(f));
}
int Read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
    return Real(f)->pMethods->xRead(Real(f), data, amount, offset);
}
int Write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    // Refused before a byte is passed on, so the real file stays as it was; truncating, syncing
    // and shared memory still go through.
    if (g_full.load()) return SQLITE_FULL;
    return Real(f)->pMethods->xWrite(Real(f), data, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
    return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    return Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int level) {
    return Real(f)->pMethods->xLock(Real(f), level);
}
int Unlock(sqlite3_file* f, int level) {
    return Real(f)->pMethods->xUnlock(Real(f), level);
}
int CheckReservedLock(sqlite3_file* f, int* out) {
    return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f) {
    return Real(f)->pMethods->xSectorSize(Real(f));
}
int DeviceCharacteristics(sqlite3_file* f) {
    return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) {
    Real(f)->pMethods->xShmBarrier(Real(f));
}
int ShmUnmap(sqlite3_file* f, int remove) {
    return Real(f)->pMethods->xShmUnmap(Real(f), remove);
}
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    return Real(f)->pMethods->xFetch(Real(f), offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
    return Real(f)->pMethods->xUnfetch(Real(f), offset, page);
}

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
    File* ours = reinterpret_cast<File*>(file);
    // SQLite calls xClose even after a failed open if pMethods is set; null keeps it from calling
    // Close on a file that never opened.
    ours->base.pMethods = nullptr;
    // With 8-byte pointers File takes 16 bytes, so the real file starts at byte 16 of the block
    // SQLite allocated.
    ours->real = reinterpret_cast<sqlite3_file*>(ours + 1);
    const int rc = g_base->xOpen(g_base, name, ours->real, flags, out_flags);
    if (rc != SQLITE_OK) return rc;
    if (ours->real->pMethods == nullptr) return rc;
    // Memory-mapped reads would bypass nothing we fail, but keep to what the real file offers.
    g_methods.iVersion = ours->real->pMethods->iVersion < 3 ? ours->real->pMethods->iVersion : 3;
    ours->base.pMethods = &g_methods;
    return rc;
}

}  // namespace

const char* FailingVfs() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_base = sqlite3_vfs_find(nullptr);
        // The copy keeps the platform's other calls, such as deleting a file or checking that it
        // exists.
        g_vfs = *g_base;
        g_vfs.zName = "ovistat-failing";
        // SQLite allocates this many bytes per file; without the base's share the real file would
        // write past the end of the block.
        g_vfs.szOsFile = static_cast<int>(sizeof(File)) + g_base->szOsFile;
        g_vfs.xOpen = Open;
        g_vfs.pNext = nullptr;
        g_methods = sqlite3_io_methods{3,
                                       Close,
                                       Read,
                                       Write,
                                       Truncate,
                                       Sync,
                                       FileSize,
                                       Lock,
                                       Unlock,
                                       CheckReservedLock,
                                       FileControl,
                                       SectorSize,
                                       DeviceCharacteristics,
                                       ShmMap,
                                       ShmLock,
                                       ShmBarrier,
                                       ShmUnmap,
                                       Fetch,
                                       Unfetch};
        // Zero leaves the default VFS in place, so connections that don't ask for this one never
        // meet the full disk.
        sqlite3_vfs_register(&g_vfs, 0);
    });
    return g_vfs.zName;
}

void SetDiskFull(bool full) {
    g_full.store(full);
}

}  // namespace ovistat::test_support
