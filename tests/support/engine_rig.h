// A receive engine on a scripted in-memory port with the recording stand-ins for the window parts,
// the port open as a connected window leaves it: what the engine tests and the fuzz target drive.
// Single-threaded; each test owns its rig.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "link/protocol_profile.h"
#include "link/receive_engine.h"
#include "schedule/grid_store.h"
#include "tests/support/engine_stand_ins.h"
#include "tests/support/scripted_port.h"
#include "tests/support/stepped_pacer.h"

namespace ovistat::link::testing {

// Whether the rig starts with its port open (the line as a connected window has it) or closed (a
// window before Connect).
enum class Line { kOpen, kClosed };

// One engine with its port and window parts. The grid keeps the main program's 31 day rows or
// the compact variant's 24; both store 32.
struct EngineRig {
    explicit EngineRig(const ProtocolProfile& profile = MainProtocol(), char separator = '.',
                       Line line = Line::kOpen)
        : profile(profile),
          grid(profile.compact_status_lines ? 25 : 32),
          engine(profile, EngineWiring{port, grid, controls, errors, separator, &pacer, &events}) {
        events.view = &view;
        pacer.on_pause = [this](std::chrono::milliseconds) { port.log.push_back("pause"); };
        // As the window's creation leaves them.
        engine.ClearMessageOpen();
        schedule::InitScheduleGrid(grid, grid.RowCount() - 1);
        port.on_rx_char = [this](int count) { engine.BCom1RxChar(count); };
        port.on_lost = [this](const std::string& message) { engine.DeviceLost(message); };
        if (line == Line::kOpen) port.Open();
    }
    EngineRig(const EngineRig&) = delete;
    EngineRig& operator=(const EngineRig&) = delete;

    // Bytes arrive; one notification reports everything waiting (none while the port is closed).
    // Then time passes until a write the bytes began has gone out whole.
    void Arrive(std::string_view bytes) {
        port.Arrive(bytes);
        pacer.RunAll();
    }
    // One notification with an explicit count, whatever is queued; a write runs out as above.
    void Notify(int count) {
        engine.BCom1RxChar(count);
        pacer.RunAll();
    }
    void Notify() { Arrive({}); }
    // The bytes arrive in pieces cut at the given offsets, one notification per piece.
    void ArriveSplit(std::string_view bytes, const std::vector<std::size_t>& cuts) {
        std::size_t from = 0;
        for (std::size_t cut : cuts) {
            Arrive(bytes.substr(from, cut - from));
            from = cut;
        }
        Arrive(bytes.substr(from));
    }
    // Whether the bytes arriving now start a message; a message is open exactly when they do
    // not. Looking is arriving: the bytes are handled as any others.
    bool StartsAMessage(std::string_view bytes) {
        const int before = events.Count("start:");
        Arrive(bytes);
        return events.Count("start:") > before;
    }
    // Keeps notifying while something is waiting and the engine takes it: a driver's loop.
    void Drain() {
        while (!port.incoming.empty()) {
            const std::size_t before = port.incoming.size();
            Notify();
            if (port.incoming.size() == before) break;
        }
    }

    const ProtocolProfile& profile;
    ScriptedPort port;
    schedule::GridStore grid;
    RecordingGauge gauge;
    RecordingSeries series;
    FakeCheckBoxes checks;
    RecordingStatusBox status;
    RecordingView view{gauge, series, checks, status};
    RecordingControls controls;
    RecordingErrors errors;
    RecordingEvents events;
    SteppedPacer pacer;  // the clock of the write's pauses
    ReceiveEngine engine;
};

}  // namespace ovistat::link::testing
