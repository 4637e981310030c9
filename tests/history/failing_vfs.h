// A SQLite VFS over the platform's own that answers every write with "disk full" while a test
// says so: the full disk without filling a disk. Test-only; the switch may be flipped from any
// thread, the VFS is registered once for the whole test program.
#pragma once

namespace ovistat::test_support {

// Registers the VFS (once) and returns its name for HistoryStore's options.
const char* FailingVfs();
void SetDiskFull(bool full);

}  // namespace ovistat::test_support
