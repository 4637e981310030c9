// The SerialPort contract of link/serial_port.h, run on every implementation: the POSIX port over
// a pseudo-terminal (the test playing the controller on its master), the network port for raw TCP
// (through the router the programs hold) against the simulator's TCP line, the network port for
// RFC 2217 against a real ser2net in front of a pseudo-terminal, the Win32 port (cross-built, under
// wine) on a COM port mapped to a pseudo-terminal, and the scripted port the engine tests stand
// on. Where they disagreed, an engine test could pass on behaviour a real port never
// shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/serial_port.h"
#include "link/serial_texts.h"
#include "tests/support/scripted_port.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_task_queue.h"
#if defined(_WIN32)
#include "serial/win32_serial_port.h"
#include "tests/serial/wine_line.h"
#else
#include "serial/network_serial_port.h"
#include "serial/port_router.h"
#include "serial/posix_serial_port.h"
#include "tests/serial/network_lines.h"
#include "tests/serial/pty_line.h"
#endif

namespace ovistat::link {
namespace {

using namespace std::chrono_literals;
using serial::testing::kEventWait;

#if defined(_WIN32)
// The Win32 port on a COM port wine maps to a pseudo-terminal, the relay playing the controller.
class Win32Kit {
public:
    SerialPort& port() { return port_; }
    std::string Name() const { return line_.Name(); }
    void Send(std::string_view bytes) { line_.Send(bytes); }
    std::string Received(std::size_t expected) { return line_.Receive(expected); }
    bool PumpUntil(const std::function<bool()>& done) { return ui_.PumpUntil(done); }
    void PumpFor(std::chrono::milliseconds span) { ui_.PumpFor(span); }
    void Vanish() { line_.Vanish(); }

private:
    test_support::UiTaskQueue ui_{kEventWait};
    serial::testing::WineComLine line_;
    serial::Win32SerialPort port_{ui_.Poster()};
};
#else
using serial::testing::Pty;

// The POSIX port on a pseudo-terminal; notifications come through a queue the test pumps.
class PosixKit {
public:
    SerialPort& port() { return port_; }
    std::string Name() const { return line_->path(); }
    void Send(std::string_view bytes) { line_->Send(bytes); }
    std::string Received(std::size_t expected) { return line_->Receive(expected); }
    bool PumpUntil(const std::function<bool()>& done) { return ui_.PumpUntil(done); }
    void PumpFor(std::chrono::milliseconds span) { ui_.PumpFor(span); }
    // Like a pulled adapter; a fresh line stands ready under Name() afterwards.
    void Vanish() {
        line_->CloseMaster();
        gone_ = std::move(line_);
        line_ = std::make_unique<Pty>();
    }

private:
    // Declared first: it outlives the port whose watcher posts into it.
    test_support::UiTaskQueue ui_{kEventWait};
    test_support::TempFolder locks_{"ovistat-contract-locks"};
    std::unique_ptr<Pty> line_ = std::make_unique<Pty>();
    std::unique_ptr<Pty> gone_;
    serial::PosixSerialPort port_{ui_.Poster(), locks_.path()};
};

// The router with the network port, on the simulator's TCP line; a dropped connection is the
// vanished device, and the line listens on for the next.
class TcpKit {
public:
    SerialPort& port() { return port_; }
    std::string Name() const { return peer_.Name(); }
    void Send(std::string_view bytes) { peer_.Send(bytes); }
    std::string Received(std::size_t expected) { return peer_.Receive(expected); }
    bool PumpUntil(const std::function<bool()>& done) { return ui_.PumpUntil(done); }
    void PumpFor(std::chrono::milliseconds span) { ui_.PumpFor(span); }
    void Vanish() { peer_.Drop(); }

private:
    test_support::UiTaskQueue ui_{kEventWait};
    test_support::TempFolder locks_{"ovistat-contract-locks"};
    serial::testing::TcpPeer peer_;
    serial::PortRouter port_{std::make_unique<serial::PosixSerialPort>(ui_.Poster(), locks_.path()),
                             std::make_unique<serial::NetworkSerialPort>(ui_.Poster())};
};

// The network port speaking RFC 2217 to ser2net, which serves a pseudo-terminal the test plays
// the controller on. The server switched off is the vanished device; started again, it serves
// the same line under the same name.
class Rfc2217Kit {
public:
    SerialPort& port() { return port_; }
    std::string Name() const { return server_.Name(); }
    void Send(std::string_view bytes) { line_.Send(bytes); }
    std::string Received(std::size_t expected) { return line_.Receive(expected); }
    bool PumpUntil(const std::function<bool()>& done) { return ui_.PumpUntil(done); }
    void PumpFor(std::chrono::milliseconds span) { ui_.PumpFor(span); }
    void Vanish() {
        server_.Kill();
        server_.Start();
    }

private:
    test_support::UiTaskQueue ui_{kEventWait};
    test_support::TempFolder folder_{"ovistat-contract-ser2net"};
    Pty line_;
    serial::testing::Ser2Net server_{folder_.path(), line_.path(),
                                     serial::testing::Ser2Net::Mode::kRfc2217};
    serial::NetworkSerialPort port_{ui_.Poster()};
};

#endif

// The scripted port: arrivals notify at once, on the test's thread.
class ScriptedKit {
public:
    SerialPort& port() { return port_; }
    std::string Name() const { return "COM1"; }
    void Send(std::string_view bytes) { port_.Arrive(bytes); }
    std::string Received(std::size_t) { return std::exchange(port_.written, {}); }
    bool PumpUntil(const std::function<bool()>& done) { return done(); }
    void PumpFor(std::chrono::milliseconds) {}
    void Vanish() { port_.Vanish(); }

private:
    testing::ScriptedPort port_;
};

template <class Kit>
class SerialPortContract : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(_WIN32)
        if (std::is_same_v<Kit, Win32Kit> && !serial::testing::WineComLine::Available()) {
            GTEST_SKIP() << "no COM port mapped for the test (scripts/wine_tests.sh maps one)";
        }
#endif
        port().on_rx_char = [this](int count) {
            counts_.push_back(count);
            if (handler_) handler_(count);
        };
        port().on_lost = [this](const std::string& message) {
            lost_.push_back(message);
            open_when_lost_ = port().IsOpen();
        };
    }
    SerialPort& port() {
        return kit_.port();
    }
    void Open() {
        port().SetPortName(kit_.Name());
        port().Open();
        ASSERT_TRUE(port().IsOpen());
    }
    bool PumpUntilNotified(std::size_t notifications) {
        return kit_.PumpUntil([&] { return counts_.size() >= notifications; });
    }
    // Every operation that needs the line fails with its text, and closing does nothing.
    void ExpectClosed() {
        EXPECT_FALSE(port().IsOpen());
        ExpectSerialError([&] { port().Discard(true, true); }, texts::kPurgeCommFailed);
        ExpectSerialError([&] { port().Discard(false, false); }, texts::kPurgeCommFailed);
        ExpectSerialError([&] { port().WriteText("K"); }, texts::kWriteFailed);
        ExpectSerialError([&] { port().WriteText(""); }, texts::kWriteFailed);
        const char byte = 'S';
        ExpectSerialError([&] { port().WriteBytes(&byte, 1); }, texts::kWriteFailed);
        ExpectSerialError([&] { port().Read(1); }, texts::kReadFailed);
        ExpectSerialError([&] { port().Read(0); }, texts::kReadFailed);
        port().Close();
        EXPECT_FALSE(port().IsOpen());
        // Nothing arrives on a closed port.
        const std::size_t before = counts_.size();
        kit_.Send("x");
        kit_.PumpFor(100ms);
        EXPECT_EQ(counts_.size(), before);
    }
    static void ExpectSerialError(const std::function<void()>& operation, const char* text) {
        try {
            operation();
            ADD_FAILURE() << "no error; expected " << text;
        } catch (const SerialError& error) {
            EXPECT_STREQ(error.what(), text);
        }
    }

    Kit kit_;
    std::vector<int> counts_;
    std::function<void(int)> handler_;
    std::vector<std::string> lost_;
    bool open_when_lost_ = true;
};

class KitNames {
public:
    template <class Kit>
    static std::string GetName(int) {
#if defined(_WIN32)
        if (std::is_same_v<Kit, Win32Kit>) return "Win32";
#else
        if (std::is_same_v<Kit, PosixKit>) return "Posix";
        if (std::is_same_v<Kit, TcpKit>) return "Tcp";
        if (std::is_same_v<Kit, Rfc2217Kit>) return "Rfc2217";
#endif
        return "Scripted";
    }
};
#if defined(_WIN32)
using Kits = ::testing::Types<Win32Kit, ScriptedKit>;
#else
using Kits = ::testing::Types<PosixKit, TcpKit, Rfc2217Kit, ScriptedKit>;
#endif
TYPED_TEST_SUITE(SerialPortContract, Kits, KitNames);

TYPED_TEST(SerialPortContract, AClosedPortRefusesEveryOperationOnTheLine) {
    SCOPED_TRACE("never opened");
    this->ExpectClosed();
    this->Open();
    this->port().Close();
    SCOPED_TRACE("closed after use");
    this->ExpectClosed();
}

TYPED_TEST(SerialPortContract, AVanishedDeviceIsReportedOnceClosedAndOpensAgain) {
    this->Open();
    this->kit_.Vanish();
    ASSERT_TRUE(this->kit_.PumpUntil([&] { return !this->lost_.empty(); }));
    this->kit_.PumpFor(200ms);
    EXPECT_EQ(this->lost_, std::vector<std::string>{texts::kDeviceLost});
    EXPECT_FALSE(this->open_when_lost_) << "the port closes itself before it tells";
    this->ExpectClosed();

    this->Open();
    this->kit_.Send("z");
    ASSERT_TRUE(this->PumpUntilNotified(1));
    EXPECT_EQ(this->counts_.back(), 1);
    EXPECT_EQ(this->port().Read(10), "z");
}

TYPED_TEST(SerialPortContract, AReadReturnsAtOnceWithAtMostWhatWasAsked) {
    this->Open();
    EXPECT_EQ(this->port().Read(10), "") << "nothing waits";
    EXPECT_EQ(this->port().Read(0), "");
    EXPECT_EQ(this->port().Read(-1), "");

    this->kit_.Send("abcdef");
    ASSERT_TRUE(
        this->kit_.PumpUntil([&] { return !this->counts_.empty() && this->counts_.back() == 6; }));
    EXPECT_EQ(this->port().Read(0), "") << "a zero-byte read takes nothing";
    EXPECT_EQ(this->port().Read(-1), "");
    EXPECT_EQ(this->port().Read(4), "abcd");
    EXPECT_EQ(this->port().Read(10), "ef");
    EXPECT_EQ(this->port().Read(10), "");
}

TYPED_TEST(SerialPortContract, WritesPutExactlyTheirBytesOnTheLine) {
    this->Open();
    this->port().WriteText("K");
    this->port().WriteText("");
    const std::string binary("\x00\n\r\x03\x11\x13\x7f\xff", 8);
    this->port().WriteBytes(binary.data(), binary.size());
    EXPECT_EQ(this->kit_.Received(1 + binary.size()), "K" + binary);
}

TYPED_TEST(SerialPortContract, UnreadBytesComeAgainWithTheNextArrivalOnly) {
    std::string got;
    this->handler_ = [&](int) { got += this->port().Read(this->counts_.size() == 1 ? 1 : 100); };
    this->Open();
    this->kit_.Send("abc");
    ASSERT_TRUE(this->PumpUntilNotified(1));
    EXPECT_EQ(this->counts_, std::vector<int>{3});

    this->kit_.PumpFor(300ms);
    EXPECT_EQ(this->counts_.size(), 1u) << "bytes left unread were reported again with nothing new";

    this->kit_.Send("de");
    ASSERT_TRUE(this->PumpUntilNotified(2));
    EXPECT_EQ(this->counts_[1], 4) << "the two left over and the two new";
    EXPECT_EQ(got, "abcde");
}

TYPED_TEST(SerialPortContract, DiscardEmptiesTheReceiveQueue) {
    this->Open();
    this->kit_.Send("xyz");
    ASSERT_TRUE(this->PumpUntilNotified(1));
    this->port().Discard(true, true);
    EXPECT_EQ(this->port().Read(10), "");

    // Three bytes were known unread; after the discard one new byte is the whole arrival.
    this->kit_.Send("q");
    ASSERT_TRUE(this->PumpUntilNotified(2));
    EXPECT_EQ(this->counts_[1], 1);
    EXPECT_EQ(this->port().Read(10), "q");
}

TYPED_TEST(SerialPortContract, TheNameStaysWhileOpenAndANameOfNoDeviceDoesNotOpen) {
    this->Open();
    this->port().Open();  // already open: nothing happens
    EXPECT_TRUE(this->port().IsOpen());
    this->ExpectSerialError([&] { this->port().SetPortName("ttyUSB0"); },
                            texts::kPropertyWhileOpen);
    EXPECT_EQ(this->port().PortName(), this->kit_.Name());
    this->port().Close();

    this->port().SetPortName("");
    EXPECT_EQ(this->port().PortName(), "");
    this->ExpectSerialError([&] { this->port().Open(); }, texts::kNoSuchPort);
    EXPECT_FALSE(this->port().IsOpen());
}

#if defined(_WIN32)
// The port selector shows the COM ports the system has, named as Windows names them: the one the
// stage mapped is among them, and every name is COM and its number, once each.
TEST(Win32PortListing, NamesTheComPortsTheSystemHasAsWindowsShowsThem) {
    if (!serial::testing::WineComLine::Available()) {
        GTEST_SKIP() << "no COM port mapped for the test (scripts/wine_tests.sh maps one)";
    }
    test_support::UiTaskQueue ui{kEventWait};
    serial::Win32SerialPort port{ui.Poster()};
    const std::vector<std::string> names = port.ListPorts();
    EXPECT_NE(std::find(names.begin(), names.end(), serial::testing::WineComLine::Name()),
              names.end());
    for (const std::string& name : names) {
        EXPECT_EQ(name.rfind("COM", 0), 0u) << name;
        EXPECT_GT(name.size(), 3u) << name;
        EXPECT_EQ(name.find_first_not_of("0123456789", 3), std::string::npos) << name;
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
    }
}
#endif

}  // namespace
}  // namespace ovistat::link
