// Fuzzes the hatchery's payload parser: arbitrary bytes on any of an incubator's topics (the
// first byte picks the topic and the name) must parse or be dropped without undefined behaviour,
// within the bounds the parser promises, and feed the hatchery model without breaking its order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "publish/hatchery_model.h"
#include "publish/payloads.h"

namespace {

using namespace ovistat::publish;

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    constexpr std::string_view kKinds[] = {"status", "live", "alarm", "schedule"};
    const unsigned steer = data[0];
    const std::string_view payload(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string topic =
        "ovistat/inc-" + std::to_string(steer >> 2) + "/" + std::string(kKinds[steer & 3]);
    // The payload's head as a topic too: names from the network are as untrusted as payloads.
    const std::string_view odd_topic = payload.substr(0, payload.find('\0'));

    static HatcheryModel model;
    const auto now = WallClock::now();
    for (const std::string_view t : {std::string_view(topic), odd_topic}) {
        const auto message = ParseIncubatorMessage(t, payload);
        if (!message) continue;
        Check(ValidIncubatorName(message->name));
        for (int reading = 1; reading <= 11; ++reading) {
            const auto& value = message->live.values[static_cast<std::size_t>(reading)];
            Check(!value || Plausible(reading, *value));
        }
        Check(message->active.size() <= kMaxAlarms);
        Check(message->schedule.days.size() <= kMaxDays);
        for (const AlarmNotice& alarm : message->active)
            Check(alarm.text.size() <= kMaxTextBytes && alarm.kind.size() <= kMaxTextBytes);
        Check(message->live.readings == 7 || message->live.readings == 11 ||
              message->topic != Topic::kLive);
        const auto change = model.Apply(*message, now);
        Check(change.row < 0 ||
              model.Rows()[static_cast<std::size_t>(change.row)].name == message->name);
    }
    model.Evaluate(now);
    for (const HatcheryAlarm& alarm : model.Alarms(now))
        Check(model.IndexOf(alarm.name) >= 0 && IsTrouble(alarm.state));
    for (std::size_t k = 1; k < model.Rows().size(); ++k)
        Check(model.Rows()[k - 1].name < model.Rows()[k].name);
    return 0;
}
