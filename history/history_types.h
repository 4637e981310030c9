// What the history store records and hands back: live-readings rows, events, sessions, and the
// store's condition as the window shows it. Plain values, copied freely between threads; nobody
// owns them.
//
// Readings are numbered as the main program receives them (1 T1, 2 T2, 3 T3, 4 T4, 5 average of
// T3 and T4, 6 average of T1 and T2, all in hundredths, 7 humidity %, 8 to 11 the running-time
// numbers); the compact program has readings 1 to 7 only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "session/readings/readings.h"

namespace ovistat::history {

inline constexpr int kReadingCount = 11;
// The compact program's messages end at reading 7.
inline constexpr int kCompactReadingCount = 7;

// One completed live-readings message (raw[1..11] exactly as received; 8..11 absent in the
// compact program's), stamped with the wall-clock time of its arrival. A reading that is not
// fresh is stored as NULL, and reads back not fresh.
struct LiveRow : readings::Readings {
    std::int64_t time_ms = 0;  // UTC, milliseconds since 1970
    friend bool operator==(const LiveRow&, const LiveRow&) = default;
};

// Stored as small integers: the numbers never change meaning once a file holds them.
enum class EventKind : int {
    kProgramStart = 1,
    kProgramEnd = 2,
    kConnect = 3,
    kDisconnect = 4,
    kDeviceLost = 5,
    kStart = 6,
    kStop = 7,
    kChartCleared = 8,
    kScheduleRead = 9,
    kScheduleWritten = 10,
    kScheduleVerified = 11,
    kFileSaved = 12,
    kFileLoaded = 13,
    kReceiveError = 14,
    kAlarmRaised = 15,
    kAlarmAcknowledged = 16,
    kAlarmCleared = 17,
    kHistorySetAside = 18,  // the file was damaged or no history file; a fresh one was begun
};

struct Event {
    std::int64_t time_ms = 0;
    EventKind kind = EventKind::kProgramStart;
    std::string text;   // UTF-8, what the operator reads on hover
    std::string codes;  // schedule codes where the event carries them, else empty
    friend bool operator==(const Event&, const Event&) = default;
};

// One run of a program on one port: every row and event written after it belongs to it.
struct SessionInfo {
    std::string program;  // "ovistat", "ovistat-compact"
    std::string port;
    std::int64_t start_ms = 0;
    friend bool operator==(const SessionInfo&, const SessionInfo&) = default;
};

struct Session {
    std::int64_t id = 0;
    SessionInfo info;
    std::int64_t end_ms = 0;  // 0 while open or when the program ended without saying so
};

// The store's condition, as the status bar tells it; `text` is empty when all is well.
enum class Condition {
    kWriting,   // rows reach the file
    kDiskFull,  // the file cannot grow; rows wait in the queue
    kNoAccess,  // the folder or file cannot be written; rows wait
    kBusy,      // another program holds the file's write lock longer than the busy timeout
    kSetAside,  // the file was not a history file; it was renamed and a fresh one begun
    kDamaged,   // the file was damaged; it was renamed and a fresh one begun
    kNotAFile,  // the path names a folder, a device, a pipe or a socket; rows wait
    kFailed,    // any other error; the writer tries again
};

struct Status {
    Condition condition = Condition::kWriting;
    std::uint64_t dropped =
        0;             // rows and events refused since the start because the queue was full
    std::string text;  // UTF-8, Ukrainian; empty when writing normally and nothing lost
};

}  // namespace ovistat::history
