// libFuzzer target for the receive engine of both programs: the input picks the profile, then
// scripts arrivals in random pieces with random notification counts, commands between them,
// check boxes, grid texts, failing writes and time passing for the paced schedule write (so
// arrivals and commands come in the middle of one), over the in-memory port of the link tests.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/support/engine_rig.h"

namespace {

using ovistat::link::CompactProtocol;
using ovistat::link::MainProtocol;
using ovistat::link::testing::EngineRig;

// Texts that reach the interesting branches of the encodings more often than random bytes.
constexpr const char* kCellTexts[] = {"", "37,5", "-3,5", "90", "55,5", "abc", "12.25", "1,2,3"};

void Check(bool condition) {
    if (!condition) std::abort();
}

void Step(EngineRig& rig, FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange(0, 10)) {
        case 0:
        case 1:
        case 2:
        case 3: {  // bytes arrive; the notification may count fewer than are queued
            rig.port.incoming += input.ConsumeRandomLengthString(64);
            if (rig.port.incoming.empty()) break;
            const int queued = static_cast<int>(rig.port.incoming.size());
            const int count = input.ConsumeIntegralInRange(1, queued);
            try {
                rig.engine.BCom1RxChar(count);
            } catch (...) {
                std::abort();  // the receive handler lets nothing out
            }
            break;
        }
        case 4:
            switch (input.ConsumeIntegralInRange(0, 4)) {
                case 0:
                    rig.engine.ReadSchedule();
                    break;
                case 1:
                    rig.engine.StartLive();
                    break;
                case 2:
                    rig.engine.StopLive();
                    break;
                case 3:
                    rig.engine.WriteSchedule();
                    break;
                default:
                    rig.engine.ClearChart();
                    break;
            }
            break;
        case 5: {
            const int box = input.ConsumeIntegralInRange(1, 7);
            rig.checks.checked[static_cast<std::size_t>(box)] ^= true;
            break;
        }
        case 6: {
            const int col = input.ConsumeIntegralInRange(0, 6);
            const int row = input.ConsumeIntegralInRange(0, 31);
            rig.grid.SetCell(col, row,
                             input.ConsumeBool() ? input.PickValueInArray(kCellTexts)
                                                 : input.ConsumeRandomLengthString(8));
            break;
        }
        case 7:  // a later write fails
            rig.port.fail_write_at = rig.port.writes + input.ConsumeIntegralInRange(1, 300);
            break;
        case 8:
            if (rig.port.IsOpen()) {
                rig.engine.Disconnect();
            } else {
                rig.engine.Connect("COM1");
            }
            break;
        case 9:
            rig.port.fail_read = input.ConsumeBool();
            break;
        default:  // time passes: some of a write under way goes out, or all of it
            rig.pacer.Advance(std::chrono::milliseconds(input.ConsumeIntegralInRange(0, 5000)));
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool compact = input.ConsumeBool();
    EngineRig rig(compact ? CompactProtocol() : MainProtocol(), input.ConsumeBool() ? ',' : '.');

    while (input.remaining_bytes() > 0) {
        // Commands let the port's errors out, as they do to the window; the receive handler
        // must never.
        try {
            Step(rig, input);
        } catch (const ovistat::link::SerialError&) {
        }
        // The recording series keep every point; drop them now and then to bound the memory.
        if (rig.series.Total() > 100000) {
            for (auto& points : rig.series.points)
                points.clear();
        }
        if (rig.events.log.size() > 100000) rig.events.log.clear();
        if (rig.view.log.size() > 100000) rig.view.log.clear();
        if (rig.port.log.size() > 100000) {
            rig.port.log.clear();
            rig.port.written.clear();
            rig.pacer.pauses.clear();
        }
        Check(rig.gauge.value >= 0 && rig.gauge.value <= 1000);
        // No write is left without its next step.
        Check(rig.engine.Transmitting() == rig.pacer.Waiting());
    }
    return 0;
}
