// Plain recording stand-ins for the window parts the receive engine reports to and asks of: what
// the engine tests, the end-to-end tests, the benchmarks and the fuzz target wire it to.
// Single-threaded; owned by the rig or session that wires them.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/engine_events.h"
#include "link/engine_ports.h"
#include "schedule/value_codes.h"

namespace ovistat::link::testing {

// The gauge: it stops at its top, as the window's does.
class RecordingGauge {
public:
    int value = 0;
    int highest = 0;
    void AddProgress(int delta) { SetProgress(std::min(kProgressFull, value + delta)); }
    void SetProgress(int v) {
        value = v;
        highest = std::max(highest, v);
    }
};

struct Point {
    std::int64_t x;
    double y;
    bool operator==(const Point&) const = default;
};

// Keeps every point; the tests look at runs of a few hundred.
class RecordingSeries {
public:
    std::array<std::vector<Point>, 8> points;  // [series] 1 to 7
    std::array<std::optional<bool>, 8> active;
    void SetActive(int series, bool is_active) {
        active.at(static_cast<std::size_t>(series)) = is_active;
    }
    void AddPoint(int series, std::int64_t x, double y) {
        points.at(static_cast<std::size_t>(series)).push_back({x, y});
    }
    void RemoveAllPoints(int series) { points.at(static_cast<std::size_t>(series)).clear(); }
    std::size_t Total() const {
        std::size_t total = 0;
        for (const auto& p : points)
            total += p.size();
        return total;
    }
};

class FakeCheckBoxes {
public:
    std::array<bool, 8> checked{};  // [box] 1 to 7
};

// Lines as a rich edit or memo holds them; nine empty lines, as the main window starts.
class RecordingStatusBox {
public:
    std::vector<std::string> lines = std::vector<std::string>(9);
    std::vector<int> replaced;  // line numbers in call order
    std::string appended;
    void ReplaceLine(int line, std::string_view text) {
        replaced.push_back(line);
        if (line >= 0 && static_cast<std::size_t>(line) < lines.size()) {
            lines[static_cast<std::size_t>(line)] = std::string(text);
        }
    }
    void AppendText(std::string_view text) { appended += text; }
};

// The engine's view events put on the parts above as the window puts them on its widgets, and
// their order: "progress:+<delta>", "progress:clear", "points:<count>", "lines:<count>",
// "row", "chart:clear".
class RecordingView : public EngineEvents {
public:
    RecordingView(RecordingGauge& gauge, RecordingSeries& series, const FakeCheckBoxes& checks,
                  RecordingStatusBox& status)
        : gauge_(gauge), series_(series), checks_(checks), status_(status) {}
    std::vector<std::string> log;

    void ProgressAdvanced(int delta) override {
        log.push_back("progress:+" + std::to_string(delta));
        gauge_.AddProgress(delta);
    }
    void ProgressCleared() override {
        log.emplace_back("progress:clear");
        gauge_.SetProgress(0);
    }
    void LivePointsRead(std::span<const LivePoint> points) override {
        log.push_back("points:" + std::to_string(points.size()));
        for (int s = 1; s <= 7; ++s)
            series_.SetActive(s, checks_.checked.at(static_cast<std::size_t>(s)));
        for (const LivePoint& p : points)
            series_.AddPoint(p.series, p.x, p.y);
    }
    void StatusLinesWritten(std::span<const StatusLine> lines) override {
        log.push_back("lines:" + std::to_string(lines.size()));
        for (const StatusLine& line : lines)
            status_.ReplaceLine(line.line, line.text);
    }
    void CodeRowListed(std::string_view row) override {
        log.emplace_back("row");
        status_.AppendText(row);
    }
    void ChartCleared() override {
        log.emplace_back("chart:clear");
        for (int s = 1; s <= 7; ++s)
            series_.RemoveAllPoints(s);
    }
    int Count(std::string_view prefix) const {
        return static_cast<int>(std::count_if(
            log.begin(), log.end(), [&](const std::string& e) { return e.starts_with(prefix); }));
    }

private:
    RecordingGauge& gauge_;
    RecordingSeries& series_;
    const FakeCheckBoxes& checks_;
    RecordingStatusBox& status_;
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
// "decoded:<first>-<last>", "sent", "live", "inert:<letter>". The view events go to `view` when
// one is set (the parts the window would show them on), unlogged here; every report goes on to
// `next` when one is set (the listener under test).
class RecordingEvents : public EngineEvents {
public:
    std::vector<std::string> log;
    std::array<std::array<std::string, 8>, 32> last_sent{};
    link::LiveMessage last_live;
    std::optional<schedule::ScheduleCodes> decoded;  // the codes as the last decode saw them
    EngineEvents* view = nullptr;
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
    void ProgressAdvanced(int delta) override {
        Pass([&](EngineEvents& to) { to.ProgressAdvanced(delta); });
    }
    void ProgressCleared() override {
        Pass([](EngineEvents& to) { to.ProgressCleared(); });
    }
    void LivePointsRead(std::span<const LivePoint> points) override {
        Pass([&](EngineEvents& to) { to.LivePointsRead(points); });
    }
    void StatusLinesWritten(std::span<const StatusLine> lines) override {
        Pass([&](EngineEvents& to) { to.StatusLinesWritten(lines); });
    }
    void CodeRowListed(std::string_view row) override {
        Pass([&](EngineEvents& to) { to.CodeRowListed(row); });
    }
    void ChartCleared() override {
        Pass([](EngineEvents& to) { to.ChartCleared(); });
    }
    // How many entries of the log begin with `prefix`.
    int Count(std::string_view prefix) const {
        return static_cast<int>(std::count_if(
            log.begin(), log.end(), [&](const std::string& e) { return e.starts_with(prefix); }));
    }

private:
    template <class Call>
    void Pass(Call&& call) {
        if (view != nullptr) call(*view);
        if (next != nullptr) call(*next);
    }
};

}  // namespace ovistat::link::testing
