// A receive engine on a scripted in-memory port, with plain recording stand-ins for the window
// parts: what the tests and the fuzz target drive. Single-threaded; each test owns its rig.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/engine_ports.h"
#include "link/receive_engine.h"
#include "link/serial_port.h"
#include "schedule/grid_store.h"

namespace ovistat::link::testing {

// Serves queued bytes, records every write and discard in one log, and fails on request.
class ScriptedPort : public SerialPort {
public:
    // Bytes waiting in the receive queue.
    std::string incoming;
    // Everything written, in order, as raw bytes.
    std::string written;
    // Discards, writes and the transmission's pauses in call order: "discard", "write:<bytes>",
    // "pause".
    std::vector<std::string> log;
    std::vector<std::string> ports = {"COM1", "COM10", "COM2"};
    // Fail the write with this number (1 = the next one), the next discard, read or close.
    std::optional<int> fail_write_at;
    bool fail_discard = false;
    bool fail_read = false;
    bool fail_close = false;
    int writes = 0;
    int closes = 0;
    // Called before each write is recorded, with the bytes about to go out.
    std::function<void(std::string_view)> on_write;

    std::vector<std::string> ListPorts() override { return ports; }
    void SetPortName(const std::string& name) override {
        if (open_) throw SerialError("Нельзя менять свойство, пока порт открыт");
        name_ = name;
    }
    const std::string& PortName() const override { return name_; }
    void Open() override { open_ = true; }
    void Close() override {
        ++closes;
        if (fail_close) throw SerialError("Ошибка функции EscapeCommFunction");
        open_ = false;
    }
    void Discard(bool receive, bool transmit) override {
        if (fail_discard) throw SerialError("Ошибка функции PurgeComm");
        if (receive) incoming.clear();
        log.push_back(transmit ? "discard" : "discard-rx");
    }
    void WriteText(std::string_view text) override { Write(text); }
    void WriteBytes(const void* data, std::size_t count) override {
        Write(std::string_view(static_cast<const char*>(data), count));
    }
    std::string Read(int max_bytes) override {
        if (fail_read) throw SerialError("Ошибка чтения из порта");
        const std::size_t n = std::min(incoming.size(), static_cast<std::size_t>(max_bytes));
        std::string out = incoming.substr(0, n);
        incoming.erase(0, n);
        return out;
    }
    bool IsOpen() const override { return open_; }

private:
    void Write(std::string_view bytes) {
        ++writes;
        if (on_write) on_write(bytes);
        if (fail_write_at && *fail_write_at == writes) throw SerialError("Ошибка записи в порт");
        written += bytes;
        log.push_back("write:" + std::string(bytes));
    }
    std::string name_ = "COM1";
    bool open_ = false;
};

class RecordingGauge : public Gauge {
public:
    int value = 0;
    int highest = 0;
    void AddProgress(int delta) override { SetProgress(std::min(kMax, value + delta)); }
    void SetProgress(int v) override {
        value = v;
        highest = std::max(highest, v);
    }
    int Progress() const override { return value; }
};

struct Point {
    std::int64_t x;
    double y;
    bool operator==(const Point&) const = default;
};

// Keeps every point; the tests look at runs of a few hundred.
class RecordingSeries : public SeriesSet {
public:
    std::array<std::vector<Point>, 8> points;  // [series] 1 to 7
    std::array<std::optional<bool>, 8> active;
    int set_active_calls = 0;
    void SetActive(int series, bool is_active) override {
        ++set_active_calls;
        active.at(static_cast<std::size_t>(series)) = is_active;
    }
    void AddPoint(int series, std::int64_t x, double y) override {
        points.at(static_cast<std::size_t>(series)).push_back({x, y});
    }
    void RemoveAllPoints(int series) override {
        points.at(static_cast<std::size_t>(series)).clear();
    }
    std::size_t Total() const {
        std::size_t total = 0;
        for (const auto& p : points)
            total += p.size();
        return total;
    }
};

class FakeCheckBoxes : public CheckBoxes {
public:
    std::array<bool, 8> checked{};  // [box] 1 to 7
    bool Checked(int box) const override { return checked.at(static_cast<std::size_t>(box)); }
};

// Lines as a rich edit or memo holds them; nine empty lines, as the main window starts.
class RecordingStatusBox : public StatusBox {
public:
    std::vector<std::string> lines = std::vector<std::string>(9);
    std::vector<int> replaced;  // line numbers in call order
    std::string appended;
    void ReplaceLine(int line, std::string_view text) override {
        replaced.push_back(line);
        if (line >= 0 && static_cast<std::size_t>(line) < lines.size()) {
            lines[static_cast<std::size_t>(line)] = std::string(text);
        }
    }
    void AppendText(std::string_view text) override { appended += text; }
};

class RecordingControls : public ControlStates {
public:
    std::vector<std::string> log;  // "connected", "disconnected", "label:<text>"
    void ApplyConnected() override { log.push_back("connected"); }
    void ApplyDisconnected() override { log.push_back("disconnected"); }
    void SetStatusLabel(std::string_view text) override {
        log.push_back("label:" + std::string(text));
    }
};

class RecordingErrors : public ErrorReport {
public:
    std::vector<std::string> messages;
    void ReportReceiveError(std::string_view message) override { messages.emplace_back(message); }
};

// What the engine told its listeners, in order: "start:<letter>", "command:<byte>",
// "decoded:<first>-<last>", "sent", "live".
class RecordingEvents : public EngineEvents {
public:
    std::vector<std::string> log;
    std::array<std::array<std::string, 8>, 32> last_sent{};
    link::LiveMessage last_live;
    std::string last_decoded_day1;  // code 3 of group 2 as the decode saw it

    void MessageStarted(char letter) override { log.push_back(std::string("start:") + letter); }
    void CommandSent(char command) override { log.push_back(std::string("command:") + command); }
    void ScheduleDecoded(const schedule::ScheduleCodes& codes, int first, int last) override {
        log.push_back("decoded:" + std::to_string(first) + "-" + std::to_string(last));
        last_decoded_day1 = codes.At(3, 2);
    }
    void ScheduleSent(const std::array<std::array<std::string, 8>, 32>& sent) override {
        log.push_back("sent");
        last_sent = sent;
    }
    void LiveMessageCompleted(const link::LiveMessage& message) override {
        log.push_back("live");
        last_live = message;
    }
};

// One engine with its port and window parts. The grid keeps the main program's 31 day rows or
// the compact variant's 24; both store 32.
struct EngineRig {
    explicit EngineRig(const ProtocolProfile& profile = MainProtocol(), char separator = '.')
        : grid(profile.compact_status_lines ? 25 : 32),
          engine(profile, EngineWiring{port, grid, gauge, series, checks, status, controls, errors,
                                       separator,
                                       [this](std::chrono::milliseconds length) {
                                           pauses.push_back(length);
                                           port.log.push_back("pause");
                                       },
                                       &events}) {
        // As the window's creation leaves them.
        engine.ClearMessageOpen();
        schedule::InitScheduleGrid(grid, grid.RowCount() - 1);
    }

    // Bytes arrive; one notification reports everything waiting.
    void Arrive(std::string_view bytes) {
        port.incoming += bytes;
        Notify();
    }
    // One notification with an explicit count, whatever is queued.
    void Notify(int count) { engine.BCom1RxChar(count); }
    void Notify() {
        if (!port.incoming.empty()) engine.BCom1RxChar(static_cast<int>(port.incoming.size()));
    }
    // The bytes arrive in pieces cut at the given offsets, one notification per piece.
    void ArriveSplit(std::string_view bytes, const std::vector<std::size_t>& cuts) {
        std::size_t from = 0;
        for (std::size_t cut : cuts) {
            Arrive(bytes.substr(from, cut - from));
            from = cut;
        }
        Arrive(bytes.substr(from));
    }
    // Keeps notifying while something is waiting and the engine takes it: a driver's loop.
    void Drain() {
        while (!port.incoming.empty()) {
            const std::size_t before = port.incoming.size();
            Notify();
            if (port.incoming.size() == before) break;
        }
    }

    ScriptedPort port;
    schedule::GridStore grid;
    RecordingGauge gauge;
    RecordingSeries series;
    FakeCheckBoxes checks;
    RecordingStatusBox status;
    RecordingControls controls;
    RecordingErrors errors;
    RecordingEvents events;
    std::vector<std::chrono::milliseconds> pauses;
    ReceiveEngine engine;
};

}  // namespace ovistat::link::testing
