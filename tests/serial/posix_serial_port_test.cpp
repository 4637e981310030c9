// What the POSIX serial port does beyond the contract every port keeps (that suite is
// serial_port_contract_test.cpp): line settings, locks, the watcher thread and its notifications,
// the write time-out. Against a pseudo-terminal pair, the test playing the controller on the
// master side and the UI thread's event loop with a queue it pumps itself.
#include "serial/posix_serial_port.h"
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/serial_texts.h"
#include "tests/serial/pty_line.h"
#include "tests/serial/stalled_line.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_task_queue.h"

namespace ovistat::serial {
namespace {

namespace fs = std::filesystem;
using link::SerialError;
namespace texts = link::texts;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using testing::kEventWait;
using testing::Pty;

using test_support::TempFolder;
using test_support::UiTaskQueue;

// A deadlock would otherwise hang the suite until ctest's own limit.
class Watchdog {
public:
    // Starts the clock at once and guards the enclosing block. The thread uses the mutex, the
    // condition variable and the flag, so those are declared before it and are ready when it
    // starts.
    explicit Watchdog(const char* what)
        : thread_([this, what] {
              std::unique_lock lock(mutex_);
              // The predicate covers a spurious wake-up and also a block that finishes before this
              // thread first waits: done_ is then already true and the wait returns at once.
              if (!done_cv_.wait_for(lock, 20s, [this] { return done_; })) {
                  std::fprintf(stderr, "hung: %s\n", what);
                  // A thread stuck in a lock or a join cannot be unwound from here, so the whole
                  // process ends, after the line on stderr has named the block that hung.
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            // The flag changes under the mutex, so it cannot slip in between the waiter's check
            // and its sleep, which would lose the wake-up and make the join last the full 20 s.
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

// The text of a lock file: the PID right-aligned in ten columns, then a newline, so 1234 becomes
// six spaces, "1234" and a line end. That is 11 characters and the terminator, within the 16.
std::string LockText(pid_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
}

// The bytes of the file as they stand. A file that cannot be opened gives an empty string, so a
// missing lock fails a comparison rather than throwing.
std::string FileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A PID that certainly belonged to a process and belongs to none now.
pid_t DeadPid() {
    const pid_t child = ::fork();
    // _exit() keeps the child from running the test program's exit handlers or flushing its copied
    // output buffers. The parent then reaps it, as an unreaped child would still count as an
    // existing process.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Passes only if the statement throws a SerialError with exactly this text. An exception of
// another type is not caught and leaves the test. The checks are non-fatal, so the lines after it
// still run.
#define EXPECT_SERIAL_ERROR(statement, text)            \
    try {                                               \
        statement;                                      \
        ADD_FAILURE() << #statement " did not fail";    \
    } catch (const SerialError& error) {                \
        EXPECT_STREQ(error.what(), text) << #statement; \
    }

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = MakePort(locks_.path());
        // The count is stored before the handler runs, so inside a handler counts_.size() already
        // includes the current notification; several tests tell the first or second call by it.
        port_->on_rx_char = [this](int count) {
            counts_.push_back(count);
            if (handler_) handler_(count);
        };
        port_->on_lost = [this](const std::string& message) {
            lost_.push_back(message);
            open_when_lost_ = port_->IsOpen();
        };
    }

    // A further port on the same UI queue with a lock folder of its own choice. Its callbacks are
    // left unset; only port_ gets the recording ones from SetUp.
    std::unique_ptr<PosixSerialPort> MakePort(const fs::path& lock_folder) {
        return std::make_unique<PosixSerialPort>(ui_.Poster(), lock_folder);
    }

    void OpenOn(const Pty& pty) {
        port_->SetPortName(pty.path());
        port_->Open();
        ASSERT_TRUE(port_->IsOpen());
    }

    // Counts from the start of the test, not from this call: after one notification has been seen,
    // waiting for the next takes 2.
    bool PumpUntilNotified(std::size_t notifications) {
        return ui_.PumpUntil([&] { return counts_.size() >= notifications; });
    }

    // Declared first: it outlives the ports whose watchers post into it.
    UiTaskQueue ui_{kEventWait};
    // Declared before port_, so the folder is still there when the port is destroyed and gives up
    // its lock.
    TempFolder locks_{"ovistat-locks"};
    Pty pty_;
    // Held by pointer so that a test can destroy the port while the queue and the line live on.
    std::unique_ptr<PosixSerialPort> port_;
    std::vector<int> counts_;
    std::function<void(int)> handler_;
    std::vector<std::string> lost_;
    bool open_when_lost_ = true;
};

TEST_F(SerialPortTest, OpenSetsTheFixedLineSettings) {
    // Start from everything the line must not be.
    termios wrong{};
    ::tcgetattr(pty_.slave(), &wrong);
    // The character size is a field of several bits, so it is cleared before CS7 goes in; or-ing
    // CS7 onto CS8 would leave CS8.
    wrong.c_cflag = (wrong.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB | CRTSCTS;
    wrong.c_lflag |= ICANON | ECHO | ISIG;
    wrong.c_iflag |= IXON | IXOFF | ICRNL;
    wrong.c_oflag |= OPOST | ONLCR;
    ::cfsetspeed(&wrong, B1200);
    // Terminal attributes belong to the device, not to a descriptor: what is set through this
    // slave is what the port finds on opening the same path, and the port's changes can be read
    // back here.
    ASSERT_EQ(::tcsetattr(pty_.slave(), TCSANOW, &wrong), 0);

    OpenOn(pty_);
    termios line{};
    ASSERT_EQ(::tcgetattr(pty_.slave(), &line), 0);
    EXPECT_EQ(::cfgetispeed(&line), B9600);
    EXPECT_EQ(::cfgetospeed(&line), B9600);
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(line.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);
    // With both at zero a read returns at once with whatever has arrived, even nothing.
    EXPECT_EQ(line.c_cc[VMIN], 0);
    EXPECT_EQ(line.c_cc[VTIME], 0);
}

TEST_F(SerialPortTest, ReceivedBytesArriveUntranslated) {
    // Line ends, flow control and signal characters must all come through as plain bytes.
    const std::string binary("\x00\n\r\x03\x04\x11\x13\x1a\x7f\xff", 10);
    std::string got;
    // The ten bytes may come in more than one notification, so they are gathered until all are
    // there.
    handler_ = [&](int) { got += port_->Read(100); };
    OpenOn(pty_);
    pty_.Send(binary);
    ASSERT_TRUE(ui_.PumpUntil([&] { return got.size() >= binary.size(); }));
    EXPECT_EQ(got, binary);
    // Expecting 0 bytes counts as complete from the start, so this listens for one quiet spell of
    // 100 ms and returns whatever came.
    EXPECT_EQ(pty_.Receive(0), "") << "nothing is echoed back";
}

TEST_F(SerialPortTest, NotificationsNeverOverlapAlsoWhileTheHandlerWrites) {
    // Atomic because the watcher thread posts, and so reads and counts these, while the handler
    // runs on the test's thread.
    std::atomic<bool> inside{false};
    std::atomic<int> posted_while_inside{0};
    std::atomic<int> posted_while_queued{0};
    ui_.on_post = [&](std::size_t waiting) {
        if (inside) ++posted_while_inside;
        if (waiting > 0) ++posted_while_queued;
    };
    std::size_t received = 0;
    int replies = 0;
    handler_ = [&](int count) {
        EXPECT_GT(count, 0);
        // exchange() returns the former value, so a handler entered while another is still running
        // sees true and fails here.
        EXPECT_FALSE(inside.exchange(true));
        port_->WriteText("a");
        ++replies;
        // At one byte every 4 ms, about three more arrive during these 15 ms, so each run gives
        // the watcher a chance to post too early.
        std::this_thread::sleep_for(15ms);  // bytes keep arriving meanwhile
        received += port_->Read(100).size();
        inside = false;
    };
    OpenOn(pty_);
    constexpr int kBytes = 12;
    std::thread controller([&] {
        for (int i = 0; i < kBytes; ++i) {
            pty_.Send("b");
            std::this_thread::sleep_for(4ms);
        }
    });
    const bool all = ui_.PumpUntil([&] { return received >= kBytes; });
    // Joined before the assertion: a fatal failure returns from the test, and destroying a thread
    // still joinable would end the process.
    controller.join();
    ASSERT_TRUE(all);
    EXPECT_EQ(posted_while_inside, 0);
    EXPECT_EQ(posted_while_queued, 0);
    // How many notifications the 12 bytes make depends on timing, so the replies are compared with
    // the handler's own tally, one "a" for each run.
    EXPECT_EQ(pty_.Receive(static_cast<std::size_t>(replies)), std::string(replies, 'a'));
}

// The watcher hands over without waiting for the UI thread: arrivals while a notification is
// queued join it, and those while its handler runs (a nested event loop included) come as one
// notification after it returns.
TEST_F(SerialPortTest, ArrivalsWhileANotificationIsPendingJoinIt) {
    std::atomic<int> posts{0};
    std::atomic<int> posted_while_queued{0};
    ui_.on_post = [&](std::size_t waiting) {
        ++posts;
        if (waiting > 0) ++posted_while_queued;
    };
    std::string got;
    OpenOn(pty_);

    // Queued, not yet run: three more arrivals make no second task.
    pty_.Send("a");
    ASSERT_TRUE(ui_.WaitForTask());
    for (const char* bytes : {"b", "c", "d"}) {
        pty_.Send(bytes);
        // A pause after each byte lets the watcher see it as a separate arrival rather than all
        // three at once.
        std::this_thread::sleep_for(20ms);
    }
    handler_ = [&](int) { got += port_->Read(100); };
    ASSERT_TRUE(PumpUntilNotified(1));
    // The task was posted when only "a" had come, yet it reports 4: the count is taken when the
    // notification runs, not when it is queued.
    EXPECT_EQ(counts_, std::vector<int>{4});
    EXPECT_EQ(got, "abcd");
    EXPECT_EQ(posts, 1);

    // Running, with the UI thread's loop turning inside the handler: nothing nests, and what
    // came meanwhile is one notification once the handler is back.
    bool inside = false;
    bool nested = false;
    handler_ = [&](int) {
        nested = nested || inside;
        inside = true;
        // True for the notification of "e" alone. It reads first, so "f" and "g", sent while the
        // nested loop turns, are all that is left for the third.
        if (counts_.size() == 2) {
            got += port_->Read(100);
            for (const char* bytes : {"f", "g"}) {
                pty_.Send(bytes);
                ui_.PumpFor(30ms);
            }
        } else {
            got += port_->Read(100);
        }
        inside = false;
    };
    pty_.Send("e");
    ASSERT_TRUE(PumpUntilNotified(3));
    // Time for a surplus notification to show up; without it a fourth one would go unseen.
    ui_.PumpFor(100ms);
    EXPECT_FALSE(nested);
    // "abcd", then "e", then "f" and "g" together.
    EXPECT_EQ(counts_, (std::vector<int>{4, 1, 2}));
    EXPECT_EQ(got, "abcdefg");
    EXPECT_EQ(posted_while_queued, 0);
}

TEST_F(SerialPortTest, AMissingPortCannotBeOpened) {
    // An absolute path, a bare name that is looked up in /dev, and a path whose folder is missing
    // too must all give the same error.
    for (const char* name :
         {"/dev/ovistat-no-such-port", "ovistat-no-such-port", "/no-such-folder/ttyUSB0"}) {
        port_->SetPortName(name);
        EXPECT_SERIAL_ERROR(port_->Open(), "Попытка открыть несуществующий COM-порт");
        EXPECT_FALSE(port_->IsOpen()) << name;
    }
}

TEST_F(SerialPortTest, ADeviceThatIsNoSerialLineIsRefusedAndLeftAlone) {
    // Unlike a missing port, both of these names can be opened; they fail only when line settings
    // are applied, by which time a lock has been taken.
    const fs::path file = locks_.path() / "plain-file";
    std::ofstream(file) << "x";
    for (const std::string& name : {std::string("/dev/null"), file.string()}) {
        port_->SetPortName(name);
        EXPECT_SERIAL_ERROR(port_->Open(), "Ошибка функции SetCommState");
        EXPECT_FALSE(port_->IsOpen()) << name;
        EXPECT_FALSE(fs::exists(locks_.path() / ("LCK.." + fs::path(name).filename().string())))
            << name << ": the lock taken before the failure is released";
    }
}

TEST_F(SerialPortTest, ASecondPortOnTheDeviceIsBusyByFlockAlone) {
    auto first = MakePort("");  // no lock folder: flock() is all that guards
    auto second = MakePort(locks_.path() / "missing");
    first->SetPortName(pty_.path());
    second->SetPortName(pty_.path());
    // flock() locks belong to the open file description, so two ports within one process shut each
    // other out just as two programs would.
    first->Open();
    EXPECT_SERIAL_ERROR(second->Open(), "Порт занят другой программой");
    EXPECT_FALSE(second->IsOpen());
    first->Close();
    second->Open();
    EXPECT_TRUE(second->IsOpen());
}

TEST_F(SerialPortTest, AnotherProgramsFlockMakesThePortBusy) {
    const int other = ::open(pty_.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // LOCK_NB makes a lock already held an immediate failure instead of a wait without end.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    port_->SetPortName(pty_.path());
    EXPECT_SERIAL_ERROR(port_->Open(), "Порт занят другой программой");
    EXPECT_FALSE(fs::exists(locks_.path() / pty_.LockName())) << "a failed open leaves no lock";
    ::close(other);
}

TEST_F(SerialPortTest, ALockFileOfALiveProcessMakesThePortBusy) {
    const fs::path lock = locks_.path() / pty_.LockName();
    // The parent process is certain to be alive while the test runs and is not this process, so
    // its PID stands for another program's.
    const std::string held = LockText(::getppid());
    std::ofstream(lock) << held;
    port_->SetPortName(pty_.path());
    EXPECT_SERIAL_ERROR(port_->Open(), "Порт занят другой программой");
    EXPECT_EQ(FileText(lock), held) << "another's lock stays as it was";

    // The failed open let go of the device: without the lock it opens.
    fs::remove(lock);
    OpenOn(pty_);
}

TEST_F(SerialPortTest, TheLockFileHoldsOurPidAndAStaleOneIsTakenOver) {
    const fs::path lock = locks_.path() / pty_.LockName();
    // Two kinds of stale lock: a well-formed one whose process is gone, and one with no PID to
    // read. Both are also dated an hour back, so a freshly written unreadable lock is not covered
    // here.
    for (const std::string& stale : {LockText(DeadPid()), std::string("garbage\n")}) {
        std::ofstream(lock) << stale;
        fs::last_write_time(lock, fs::file_time_type::clock::now() - std::chrono::hours(1));
        OpenOn(pty_);
        EXPECT_EQ(FileText(lock), LockText(::getpid()));
        port_->Close();
        EXPECT_FALSE(fs::exists(lock)) << "close removes our lock";
    }
}

TEST_F(SerialPortTest, AVanishedDeviceLeavesNoLockBehind) {
    OpenOn(pty_);
    pty_.CloseMaster();
    // Closing the master hangs up the slave. The test never calls Close(), so the lock must be
    // gone by the time the loss is reported.
    ASSERT_TRUE(ui_.PumpUntil([&] { return !lost_.empty(); }));
    EXPECT_FALSE(fs::exists(locks_.path() / pty_.LockName()));
}

TEST_F(SerialPortTest, CloseDoesNotWaitForANotificationInFlight) {
    OpenOn(pty_);
    pty_.Send("x");
    ASSERT_TRUE(ui_.WaitForTask());  // the watcher now waits for this thread to run it
    {
        Watchdog watchdog("Close with a notification in flight");
        port_->Close();
    }
    EXPECT_FALSE(port_->IsOpen());
    // Runs the task that was queued before the close; it must notice that its opening is over and
    // report nothing.
    ui_.PumpFor(100ms);
    EXPECT_TRUE(counts_.empty()) << "a notification queued before the close ran after it";

    OpenOn(pty_);
    pty_.Send("y");
    ASSERT_TRUE(PumpUntilNotified(1));
    // Only "y" comes back: the "x" left unread before the close must not turn up in the new
    // opening, though the pty itself stayed open.
    EXPECT_EQ(port_->Read(10), "y");
}

TEST_F(SerialPortTest, ANotificationOutlivingThePortDoesNothing) {
    OpenOn(pty_);
    pty_.Send("x");
    ASSERT_TRUE(ui_.WaitForTask());
    {
        Watchdog watchdog("destruction with a notification in flight");
        port_.reset();
    }
    ui_.PumpFor(100ms);  // under AddressSanitizer a touch of the dead port fails here
    EXPECT_TRUE(counts_.empty());
}

TEST_F(SerialPortTest, AHandlerMayCloseThePort) {
    // The close comes from within the port's own callback, on the thread that runs the
    // notification, so it must not wait for that notification to end.
    handler_ = [&](int) { port_->Close(); };
    OpenOn(pty_);
    pty_.Send("x");
    {
        Watchdog watchdog("Close from inside the handler");
        ASSERT_TRUE(PumpUntilNotified(1));
    }
    EXPECT_FALSE(port_->IsOpen());
    handler_ = nullptr;
    OpenOn(pty_);
    pty_.Send("y");
    // The first notification is still in counts_, so the one after reopening is the second.
    ASSERT_TRUE(PumpUntilNotified(2));
}

TEST_F(SerialPortTest, AHandlerThatThrowsDoesNotStopTheWatching) {
    handler_ = [&](int) {
        // Reads before throwing, so "x" is consumed and the next notification counts "y" alone,
        // which the final check for 1 relies on.
        port_->Read(10);
        if (counts_.size() == 1) throw SerialError("handler failed");
    };
    OpenOn(pty_);
    pty_.Send("x");
    // The handler's exception passes through the port and the queue's pump to the test; the port
    // must still clear its pending state on the way, or "y" would never be announced.
    EXPECT_THROW(PumpUntilNotified(1), SerialError);
    pty_.Send("y");
    ASSERT_TRUE(PumpUntilNotified(2));
    EXPECT_EQ(counts_[1], 1);
}

// Either way the line takes nothing: the write fails at its time-out, and once the line moves
// again the port writes as before.
TEST_F(SerialPortTest, AWriteTheLineDoesNotTakeFailsAtTheTimeOut) {
    OpenOn(pty_);
    for (const bool suspended : {true, false}) {
        SCOPED_TRACE(suspended ? "output suspended" : "the controller does not read");
        testing::StalledLine line(pty_.master(), pty_.slave());
        std::size_t filler = 0;
        if (suspended) {
            ASSERT_EQ(::tcflow(pty_.slave(), TCOOFF), 0);
        } else {
            // The number of filler bytes put into the line, kept to check that exactly those come
            // out again. In the suspended case it stays 0.
            filler = line.Fill();
        }
        {
            Watchdog watchdog("write into a stopped line");
            EXPECT_SERIAL_ERROR(port_->WriteText("K"), "Ошибка записи в порт");  // after 1.1 s
        }
        if (suspended) ::tcflow(pty_.slave(), TCOON);
        // The "K" of the failed write must not follow late: with output suspended nothing drains
        // at all, and otherwise only the filler does.
        EXPECT_EQ(line.Drain(), std::string(filler, testing::StalledLine::kFiller));
        EXPECT_TRUE(port_->IsOpen());
        port_->WriteText("R");
        EXPECT_EQ(pty_.Receive(1), "R");
    }
}

}  // namespace
}  // namespace ovistat::serial
