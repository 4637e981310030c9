// The controller's receive engine and command set. The dispatcher cuts the byte stream into
// messages by their letter, keeps the message state and the mode switch, and hands each chunk to
// the step of its mode: reading the schedule, the live readings, writing the schedule (or, in the
// compact program, listing its codes) and the acknowledgement. The commands write the
// single-letter requests. Direction words throughout: read = controller to program, write =
// program to controller. Runs on the UI thread, one notification at a time; owned by the main
// window for the whole run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "link/acknowledge.h"
#include "link/code_listing.h"
#include "link/engine_events.h"
#include "link/engine_wiring.h"
#include "link/live_readings.h"
#include "link/message_state.h"
#include "link/protocol_profile.h"
#include "link/schedule_read.h"
#include "link/schedule_write.h"
#include "schedule/value_codes.h"

namespace ovistat::link {

// What the open message is; a message start sets kIdle until its letter is compared.
enum class ReceiveMode {
    kIdle = 0,
    kScheduleRead = 1,   // "R"
    kLiveReadings = 2,   // "G"
    kScheduleWrite = 3,  // "S": the write, or the compact program's code listing
    kAcknowledge = 4     // "O"
};

class ReceiveEngine {
public:
    ReceiveEngine(const ProtocolProfile& profile, EngineWiring wiring);
    ReceiveEngine(const ReceiveEngine&) = delete;
    ReceiveEngine& operator=(const ReceiveEngine&) = delete;
    ~ReceiveEngine();

    // One bytes-received notification; `count` bytes were waiting (never 0). Errors are caught
    // here and reported through ErrorReport; reception goes on. During a schedule write nothing
    // is read: the bytes stay queued and the notification is handled once the write has ended,
    // as if it had come then.
    void BCom1RxChar(int count);
    // A schedule write is under way: its codes go out paced, between notifications.
    bool Transmitting() const { return write_.Active(); }

    // Commands. Errors of the port leave these as SerialError for the window's error display.
    // Each but ListPorts and ClearChart first stops a write under way, which ErrorReport is told
    // of with where it stopped (the window lets only Disconnect through meanwhile).
    std::vector<std::string> ListPorts();
    // When "K" cannot be written the port is closed again before the error leaves, so the
    // operator can simply connect once more.
    void Connect(const std::string& port_name);  // Button1
    void Disconnect();                           // Button2
    void WriteSchedule();                        // Button3, "S"
    void ReadSchedule();                         // Button4, "R"
    void StartLive();                            // Button5, "G"
    void StopLive();                             // Button6, "D"
    // Leaves the reading index alone, so an open message goes on with the reading it was at.
    void ClearChart();  // Button7
    // The device vanished: the port is closed already; back to the disconnected state, and the
    // message goes to ErrorReport. The message state stays as it was.
    void DeviceLost(const std::string& message);
    // The port is about to close under the engine (the window closing): a write under way stops
    // where it is, and ErrorReport hears where.
    void StopWrite(std::string_view reason);

    // FormCreate step 1.
    void ClearMessageOpen();

private:
    void Dispatch(int count);
    // The write's next steps up to its next pause (or all of them, without a pacer); its end
    // hands a notification that came meanwhile to the dispatcher.
    void SendSchedule();
    void ApplyLetter(char letter);
    // "R", "G", "D" and "S" first empty both queues where the profile says so.
    void DiscardBeforeCommand();
    // Every message start: tells of reception going inert in a live stream.
    void NoteLetter(char letter);

    const ProtocolProfile& profile_;
    EngineWiring wiring_;
    EngineEvents no_listener_;
    EngineEvents& events_;

    // The dispatcher's state. `chunk_` is what the last read of the port returned, the
    // dispatcher's or a mode's: a lone letter there acts at the start of the next event.
    MessageState message_;
    ReceiveMode mode_ = ReceiveMode::kIdle;
    std::string chunk_;
    // START was pressed or the last message started was live readings, and no other command
    // has ended the stream since.
    bool live_stream_ = false;
    // The count of the latest notification that came during a write, 0 if none did.
    int deferred_count_ = 0;

    // The codes both directions pass through, shared by the read, the write and the listing.
    schedule::ScheduleCodes codes_;

    ScheduleRead read_;
    LiveReadings live_;
    ScheduleWrite write_;
    CodeListing listing_;
    Acknowledge acknowledge_;
};

}  // namespace ovistat::link
