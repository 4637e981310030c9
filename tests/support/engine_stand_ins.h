// Plain recording stand-ins for the window parts the receive engine writes to: what the engine
// tests, the end-to-end tests, the benchmarks and the fuzz target wire it to. Single-threaded;
// owned by the rig or session that wires them.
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

#include "link/engine_events.h"
#include "link/engine_ports.h"
#include "schedule/value_codes.h"

namespace ovistat::link::testing {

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
// "decoded:<first>-<last>", "sent", "live", "inert:<letter>". Each report goes on to `next`
// when one is set (the listener under test).
class RecordingEvents : public EngineEvents {
public:
    std::vector<std::string> log;
    std::array<std::array<std::string, 8>, 32> last_sent{};
    link::LiveMessage last_live;
    std::optional<schedule::ScheduleCodes> decoded;  // the codes as the last decode saw them
    EngineEvents* next = nullptr;

    void MessageStarted(char letter) override {
        log.push_back(std::string("start:") + letter);
        if (next != nullptr) next->MessageStarted(letter);
    }
    void CommandSent(char command) override {
        log.push_back(std::string("command:") + command);
        if (next != nullptr) next->CommandSent(command);
    }
    void ReceptionInert(char letter) override {
        log.push_back(std::string("inert:") + letter);
        if (next != nullptr) next->ReceptionInert(letter);
    }
    void ScheduleDecoded(const schedule::ScheduleCodes& codes, int first, int last) override {
        log.push_back("decoded:" + std::to_string(first) + "-" + std::to_string(last));
        decoded = codes;
        if (next != nullptr) next->ScheduleDecoded(codes, first, last);
    }
    void ScheduleSent(const std::array<std::array<std::string, 8>, 32>& sent) override {
        log.push_back("sent");
        last_sent = sent;
        if (next != nullptr) next->ScheduleSent(sent);
    }
    void LiveMessageCompleted(const link::LiveMessage& message) override {
        log.push_back("live");
        last_live = message;
        if (next != nullptr) next->LiveMessageCompleted(message);
    }
    // How many entries of the log begin with `prefix`.
    int Count(std::string_view prefix) const {
        return static_cast<int>(std::count_if(
            log.begin(), log.end(), [&](const std::string& e) { return e.starts_with(prefix); }));
    }
};

}  // namespace ovistat::link::testing
