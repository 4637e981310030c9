// The schedule transmission over the POSIX port to a controller that has stopped reading: the
// engine on the pseudo-terminal's slave, the test playing the controller on its master and the
// UI thread's event loop with a queue it pumps itself.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/engine_texts.h"
#include "link/receive_engine.h"
#include "link/serial_texts.h"
#include "serial/posix_serial_port.h"
#include "sim/pseudo_terminal.h"
#include "tests/serial/stalled_line.h"
#include "tests/support/engine_stand_ins.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_task_queue.h"

namespace ovistat::serial {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Hands everything to the real port and keeps each write asked of it, and whether it failed.
class WriteLog : public link::SerialPort {
public:
    explicit WriteLog(link::SerialPort& port) : port_(port) {}

    struct Write {
        std::string bytes;
        bool failed;
    };
    std::vector<Write> writes;
    // Called before each write is handed on, with the number of writes before it.
    std::function<void(std::size_t)> before_write;

    std::vector<std::string> ListPorts() override { return port_.ListPorts(); }
    void SetPortName(const std::string& name) override { port_.SetPortName(name); }
    const std::string& PortName() const override { return port_.PortName(); }
    void Open() override { port_.Open(); }
    void Close() override { port_.Close(); }
    void Discard(bool receive, bool transmit) override { port_.Discard(receive, transmit); }
    void WriteText(std::string_view text) override { WriteBytes(text.data(), text.size()); }
    void WriteBytes(const void* data, std::size_t count) override {
        if (before_write) before_write(writes.size());
        writes.push_back({std::string(static_cast<const char*>(data), count), true});
        port_.WriteBytes(data, count);
        writes.back().failed = false;
    }
    std::string Read(int max_bytes) override { return port_.Read(max_bytes); }
    bool IsOpen() const override { return port_.IsOpen(); }

private:
    link::SerialPort& port_;
};

TEST(StalledTransmission, StopsAtTheCodeTheLineDidNotTakeAndSaysSo) {
    test_support::UiTaskQueue ui(10s);  // first: it outlives the port that posts into it
    test_support::TempFolder locks("ovistat-locks");
    sim::PseudoTerminal pty;
    PosixSerialPort posix(ui.Poster(), locks.path());
    WriteLog port(posix);
    schedule::GridStore grid(32);
    schedule::InitScheduleGrid(grid, 31);
    link::testing::RecordingGauge gauge;
    link::testing::RecordingSeries series;
    link::testing::FakeCheckBoxes checks;
    link::testing::RecordingStatusBox status;
    link::testing::RecordingView view(gauge, series, checks, status);
    link::testing::RecordingControls controls;
    link::testing::RecordingErrors errors;
    link::ReceiveEngine engine(
        link::MainProtocol(),
        link::EngineWiring{port, grid, controls, errors, '.', nullptr, &view});
    engine.ClearMessageOpen();
    Clock::duration handled{};
    posix.on_rx_char = [&](int count) {
        const auto start = Clock::now();
        engine.BCom1RxChar(count);
        handled += Clock::now() - start;
    };
    posix.SetPortName(pty.slave_path());
    posix.Open();

    // The controller reads nothing from here on. A hundred codes into the transmission its input
    // is full: the filler takes what room the 512 bytes of the schedule would not take up.
    testing::StalledLine line(pty.master(), pty.slave());
    constexpr std::size_t kTaken = 100;
    std::size_t filler = 0;
    port.before_write = [&](std::size_t before) {
        if (before == kTaken) filler = line.Fill();
    };
    ASSERT_EQ(::write(pty.master(), "S", 1), 1);
    ASSERT_TRUE(ui.PumpUntil([&] { return !errors.messages.empty(); }));

    // The write of code 101 failed, and nothing was tried after it: the window waited out that
    // one time-out.
    ASSERT_EQ(port.writes.size(), kTaken + 1);
    EXPECT_TRUE(port.writes.back().failed);
    for (std::size_t k = 0; k < kTaken; ++k)
        EXPECT_FALSE(port.writes[k].failed) << k;
    EXPECT_EQ(errors.messages, std::vector<std::string>{link::texts::TransmissionStoppedAtCode(
                                   12, 5, link::texts::kWriteFailed)});
    std::printf("the handler ran %.2f s\n", std::chrono::duration<double>(handled).count());

    // What the controller reads once it reads again: the hundred codes, the filler that stands
    // for its full buffer, and nothing after: no later code, no trailing byte, no "E".
    std::string taken;
    for (std::size_t k = 0; k < kTaken; ++k)
        taken += port.writes[k].bytes;
    EXPECT_EQ(taken.size(), 200u);
    EXPECT_EQ(line.Drain(), taken + std::string(filler, testing::StalledLine::kFiller));
    EXPECT_EQ(gauge.value, 404) << "left where it stopped";

    // The window is usable again: the next write goes out as asked.
    engine.WriteSchedule();
    EXPECT_EQ(line.Drain(), "S");
}

}  // namespace
}  // namespace ovistat::serial
