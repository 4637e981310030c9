// Covers the publisher and the subscriber against a real Mosquitto broker that each test starts
// on 127.0.0.1 and a free port: the topics and payloads as they arrive, what is retained, the
// last will of a killed program, a broker stopped and started again under a live stream (the
// caller never waits), the bounded queue while the broker is away, and the status lines for a
// broker that is down, refuses a login or a TLS handshake.
#include <fcntl.h>
#include <poll.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <string>
#include <thread>
#include <vector>

#include "publish/hatchery_model.h"
#include "publish/publish_texts.h"
#include "publish/publisher.h"
#include "publish/subscriber.h"
#include "tests/publish/mosquitto_broker.h"
#include "tests/support/temp_folder.h"

namespace ovistat::publish {
namespace {

using namespace testing;
using test_support::TempFolder;

// GTEST_SKIP() returns from the function it stands in, so this has to be a statement of the test
// body itself, placed before anything that starts or dereferences a broker. The caller's semicolon
// ends the statement.
#define SKIP_WITHOUT_BROKER()               \
    if (MosquittoBroker::Program().empty()) \
    GTEST_SKIP() << "the mosquitto broker is not installed (scripts/setup.sh installs it)"

BrokerSettings Local(int port, const std::string& name = "inc-1") {
    return LocalClient(port, name);
}

// The condition is tested before the deadline, so one that already holds succeeds whatever the
// limit. It runs again on every poll, about 5 ms apart, and may therefore do work of its own, such
// as draining a subscriber. A timeout returns false and leaves the failure to the caller's
// assertion.
template <typename Done>
bool WaitUntil(Done done, Clock::duration limit = kPatience) {
    const auto until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// This samples the current state instead of recording changes: a state that comes and goes between
// two polls can be missed. Tests that need the history collect it through the publisher's
// callback.
bool WaitForState(const Publisher& publisher, LinkState state) {
    return WaitUntil([&] { return publisher.Status().state == state; });
}

// The number travels in the last of the twelve values (index 11), where NumberOf() and the
// hatchery test read it back; index 8 gets it modulo 60. Numbered(129) thus carries 9 at index 8
// and 129 at index 11.
LiveReadings Numbered(int number) {
    LiveReadings live{{{0, 3750, 3751, 3749, 3752, 3750, 3751, 55, number % 60, 0, 0, number}, 11},
                      WallClock::now()};
    return live;
}

// The number a Numbered() payload carries (the first running-time number), or -1.
int NumberOf(const std::string& payload) {
    const auto at = payload.find(R"("running_time":{"value":[)");
    if (at == std::string::npos) return -1;
    int number = -1;
    // 25 is the length of the text searched for above, so start points at the first digit after
    // the bracket. The two must change together.
    const char* start = payload.data() + at + 25;
    // from_chars stops at the first character that is not part of the number, and leaves number at
    // -1 if there are no digits to read.
    std::from_chars(start, payload.data() + payload.size(), number);
    return number;
}

// Numbers keep their order of arrival. A live payload that cannot be read adds -1 instead of being
// left out, so it shows up in comparisons with an expected list.
std::vector<int> LiveNumbers(const std::vector<Recorder::Message>& messages) {
    std::vector<int> numbers;
    for (const auto& m : messages)
        if (m.topic.ends_with("/live")) numbers.push_back(NumberOf(m.payload));
    return numbers;
}

class BrokerTest : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so no broker state carries over. As a member,
    // the folder also outlives the broker declared in a test body.
    TempFolder folder{"ovistat-broker-test"};
};

TEST_F(BrokerTest, PublishesEachTopicAndRetainsAllButLive) {
    SKIP_WITHOUT_BROKER();
    MosquittoBroker broker(folder.path() / "broker", {});
    // Subscribed before the publisher starts, so that the first status message is seen as well.
    Recorder live_view(broker.port(), "ovistat/#");

    Publisher publisher(Local(broker.port()));
    // Set before Start() so that the very first status names the port: the test expects one status
    // message, with the port already in it.
    publisher.SetSerialPort("/dev/ttyUSB0");
    publisher.Start();
    ASSERT_TRUE(WaitForState(publisher, LinkState::kConnected));
    const LiveReadings live = Numbered(7);
    const AlarmNotice alarm{"below_low", "humidity", "Вологість нижче межі", 41,   45,
                            {},          0,          WallClock::now(),       false};
    const ScheduleSnapshot schedule{ScheduleSource::kRead, {{1, {37.8, 55}}}, WallClock::now()};
    const AlarmEvent raised{AlarmChange::kRaised, alarm, WallClock::now()};
    publisher.PublishLive(live);
    publisher.PublishAlarm(raised, {alarm});
    publisher.PublishSchedule(schedule);
    // Four messages: the status sent on connecting, then live, alarm and schedule.
    ASSERT_TRUE(live_view.WaitForCount(4));

    // A view that subscribes later gets what is retained, flagged so.
    Recorder late_view(broker.port(), "ovistat/#");
    ASSERT_TRUE(late_view.WaitForCount(3));
    std::this_thread::sleep_for(200ms);  // room for anything retained that should not be

    const auto messages = live_view.Messages();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].topic, "ovistat/inc-1/status");
    EXPECT_EQ(messages[0].payload, StatusPayload(true, "/dev/ttyUSB0"));
    // The rest may come in any order: they were handed over together, on three topics.
    std::vector<std::pair<std::string, std::string>> rest;
    for (std::size_t k = 1; k < messages.size(); ++k)
        rest.emplace_back(messages[k].topic, messages[k].payload);
    // Sorting by topic makes the indices below fixed: alarm, live, schedule.
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest[1].first, "ovistat/inc-1/live");
    EXPECT_EQ(rest[1].second, LivePayload(live));
    EXPECT_EQ(rest[0].first, "ovistat/inc-1/alarm");
    EXPECT_EQ(rest[0].second, AlarmPayload(raised, {alarm}));
    EXPECT_EQ(rest[2].first, "ovistat/inc-1/schedule");
    EXPECT_EQ(rest[2].second, SchedulePayload(schedule));

    auto retained = late_view.Messages();
    std::sort(retained.begin(), retained.end(),
              [](const auto& a, const auto& b) { return a.topic < b.topic; });
    ASSERT_EQ(retained.size(), 3u);
    EXPECT_EQ(retained[0].topic, "ovistat/inc-1/alarm");
    EXPECT_EQ(retained[0].payload, rest[0].second);
    EXPECT_EQ(retained[1].topic, "ovistat/inc-1/schedule");
    EXPECT_EQ(retained[2].topic, "ovistat/inc-1/status");
    // A broker sets the retain flag on messages it hands to a new subscription from its store,
    // which tells them apart from fresh ones.
    for (const auto& m : retained)
        EXPECT_TRUE(m.retain) << m.topic;

    // A clean stop says offline itself, retained.
    publisher.Stop();
    ASSERT_TRUE(live_view.WaitForCount(5));
    EXPECT_EQ(live_view.Messages()[4].payload, StatusPayload(false, std::nullopt));
    // A reader that arrives after the stop must find offline, which shows that the retained online
    // status was replaced and not merely followed by a passing message.
    Recorder after_stop(broker.port(), "ovistat/inc-1/status");
    ASSERT_TRUE(after_stop.WaitForCount(1));
    EXPECT_EQ(after_stop.Messages()[0].payload, R"({"state":"offline"})");
}

TEST_F(BrokerTest, AKilledProgramIsReportedOfflineByItsLastWill) {
    SKIP_WITHOUT_BROKER();
    MosquittoBroker broker(folder.path() / "broker", {});
    Recorder view(broker.port(), "ovistat/+/status");

    // The child reports over this pipe that it is connected. O_CLOEXEC closes both original ends
    // on exec, while the copy that dup2 makes on standard output does not inherit the flag and
    // stays open.
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        // execl returns only if it fails; _exit then ends the child at once, without running the
        // parent's exit handlers or destructors in the copied process.
        const std::string port = std::to_string(broker.port());
        ::execl(OVISTAT_PUBLISH_CHILD, OVISTAT_PUBLISH_CHILD, port.c_str(), "killed-one", nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    // With the parent's write end closed, a child that dies early gives end of file: poll returns
    // 1, read returns 0 and the assertion fails without waiting out the 15 seconds.
    pollfd readable{out[0], POLLIN, 0};
    // Zero-filled and read to at most 15 bytes, so the text stays terminated for EXPECT_STREQ.
    char line[16] = {};
    ASSERT_EQ(::poll(&readable, 1, 15000), 1);
    ASSERT_GT(::read(out[0], line, sizeof line - 1), 0);
    ::close(out[0]);
    EXPECT_STREQ(line, "connected\n");
    // The online status has to arrive before the kill, so that the second message can be told to
    // be the will.
    ASSERT_TRUE(view.WaitForCount(1));

    // SIGKILL cannot be caught, so the child has no chance to say goodbye; the offline message has
    // to come from the broker.
    Reap(child, SIGKILL);
    ASSERT_TRUE(view.WaitForCount(2));
    auto messages = view.Messages();
    EXPECT_EQ(messages[0].payload, R"({"state":"online","port":"/dev/ttyUSB0","streaming":false})");
    EXPECT_EQ(messages[1].topic, "ovistat/killed-one/status");
    EXPECT_EQ(messages[1].payload, R"({"state":"offline"})");

    // The will must be retained too, or a later reader would still be told that the killed program
    // is online.
    Recorder late(broker.port(), "ovistat/+/status");
    ASSERT_TRUE(late.WaitForCount(1));
    EXPECT_EQ(late.Messages()[0].payload, R"({"state":"offline"})");
    EXPECT_TRUE(late.Messages()[0].retain);
}

TEST_F(BrokerTest, BrokerRestartMidStreamNeverStallsTheCaller) {
    SKIP_WITHOUT_BROKER();
    MosquittoBroker broker(folder.path() / "broker", {});
    Recorder view(broker.port(), "ovistat/inc-1/live");

    // Declared before the publisher, hence destroyed after it: a callback during its shutdown
    // still finds both alive. The lock taken at the end of the test is released before the
    // publisher goes, too.
    std::mutex states_mutex;
    std::vector<LinkState> states;
    Publisher publisher(Local(broker.port()), [&](const LinkStatus& status) {
        std::lock_guard lock(states_mutex);
        states.push_back(status.state);
    });
    publisher.Start();
    ASSERT_TRUE(WaitForState(publisher, LinkState::kConnected));

    // A thread of its own plays the UI thread: a message every 5 ms (faster than the line rate)
    // and the status bar's read of the link state, each call timed. The test's thread stops the
    // broker and starts it again meanwhile (it must be the thread that started it: the broker
    // dies with the thread that spawned it).
    std::atomic<bool> restarted{false};
    // The flags and first_after_restart are atomic because both threads use them while running.
    // longest and number are plain: the test's thread reads them only after join().
    std::atomic<bool> done{false};
    Clock::duration longest{};
    int number = 0;
    std::atomic<int> first_after_restart{-1};
    std::thread ui_thread([&] {
        while (!done) {
            const auto before = Clock::now();
            publisher.PublishLive(Numbered(++number));
            (void)publisher.Status();
            longest = std::max(longest, Clock::now() - before);
            // Set once, to the first number sent after the restart was noticed. Numbers start at
            // 1, so a positive value means it has been set.
            if (restarted && first_after_restart < 0) first_after_restart = number;
            std::this_thread::sleep_for(5ms);
        }
    });
    std::this_thread::sleep_for(300ms);
    broker.Stop();
    std::this_thread::sleep_for(700ms);
    broker.Start();
    restarted = true;
    // The result is not asserted here, because returning from the test with ui_thread still
    // joinable would terminate the process. The same condition is checked after the join. If the
    // first number after the restart is 180, the wait ends at 201 or later.
    view.WaitFor([&] {
        const auto numbers = LiveNumbers(view.messages_locked());
        return first_after_restart > 0 && !numbers.empty() &&
               numbers.back() > first_after_restart + 20;
    });
    done = true;
    ui_thread.join();

    const auto seen = LiveNumbers(view.Messages());
    ASSERT_FALSE(seen.empty());
    EXPECT_GT(seen.back(), first_after_restart + 20) << "the stream did not resume";
    // Gaps are allowed, since readings may be dropped during the outage, and so are repeats; going
    // backwards is not.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // The history must contain the loss and end connected, so a restart that the publisher did not
    // notice fails the test.
    std::lock_guard lock(states_mutex);
    EXPECT_NE(std::find(states.begin(), states.end(), LinkState::kConnectionLost), states.end());
    EXPECT_EQ(states.back(), LinkState::kConnected);
    const auto longest_ms = std::chrono::duration<double, std::milli>(longest).count();
    // Puts the figure into googletest's report, so it can be followed even when the test passes.
    RecordProperty("longest_stall_ms", std::to_string(longest_ms));
    std::printf("longest stall of the publishing caller: %.3f ms over %d messages\n", longest_ms,
                number);
    // The broker is away for about 700 ms, so a call that waited for it would go far beyond this
    // bound.
    EXPECT_LT(longest_ms, 50.0);
}

TEST_F(BrokerTest, WhileTheBrokerIsAwayTheNewestLiveReadingsAndEveryAlarmAreKept) {
    SKIP_WITHOUT_BROKER();
    // Persistence lets the broker keep the view's session on disk, so the session survives the
    // stop and start.
    MosquittoBroker broker(folder.path() / "broker", {.persistence = true});
    // A kept session: the broker holds what arrives for it while it reconnects after the restart.
    Recorder view(broker.port(), "ovistat/inc-1/#", "kept-view");
    constexpr std::size_t kQueue = 8;
    Publisher publisher(Local(broker.port()), {}, kQueue);
    publisher.Start();
    ASSERT_TRUE(WaitForState(publisher, LinkState::kConnected));
    // Its arrival proves that the path works before the outage, and it is the first number in the
    // expected list.
    publisher.PublishLive(Numbered(1));
    ASSERT_TRUE(view.WaitFor([&] { return LiveNumbers(view.messages_locked()).size() == 1; }));

    broker.Stop();
    // Without this wait, the first readings could go to a connection that is already dying instead
    // of into the queue, and the exact counts below would not hold.
    ASSERT_TRUE(WaitForState(publisher, LinkState::kConnectionLost));
    AlarmNotice alarm{"above_high", "t1", "T1 вище межі",   38.2, 37.5,
                      {},           0,    WallClock::now(), false};
    // More than eight readings follow each alarm (19 after number 110, 9 after 120), so either
    // alarm would be pushed out if it shared the live readings' limit.
    for (int number = 100; number < 130; ++number) {
        publisher.PublishLive(Numbered(number));
        if (number == 110) publisher.PublishAlarm({AlarmChange::kRaised, alarm, {}}, {alarm});
        if (number == 120) publisher.PublishAlarm({AlarmChange::kCleared, alarm, {}}, {});
    }
    // Of the 30 readings, 100 to 121 are dropped (22) and 122 to 129 stay queued.
    EXPECT_EQ(publisher.DroppedLive(), 30 - kQueue);
    broker.Start();

    ASSERT_TRUE(view.WaitFor([&] {
        const auto numbers = LiveNumbers(view.messages_locked());
        return !numbers.empty() && numbers.back() == 129;
    }));
    // The last reading may arrive before the alarms, which use another topic; this also leaves
    // time for anything surplus to show.
    std::this_thread::sleep_for(200ms);
    const auto messages = view.Messages();
    std::vector<int> expected = {1};
    // Starts at 130 - 8 = 122, giving 1, 122, 123 and so on to 129. The comparison is exact, so a
    // repeated, missing or older reading fails.
    for (int number = 130 - static_cast<int>(kQueue); number < 130; ++number)
        expected.push_back(number);
    EXPECT_EQ(LiveNumbers(messages), expected);
    std::vector<std::string> alarms;
    for (const auto& m : messages)  // (a copy the broker hands out again on resubscribing aside)
        if (m.topic.ends_with("/alarm") && !m.retain) alarms.push_back(m.payload);
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_NE(alarms[0].find(R"("change":"raised")"), std::string::npos);
    EXPECT_NE(alarms[1].find(R"("change":"cleared")"), std::string::npos);
    // The cleared alarm was published with an empty list, and a reader must see that nothing is
    // active any more.
    EXPECT_NE(alarms[1].find(R"("active":[])"), std::string::npos);
}

// The cases fill this by position, so a new field belongs at the end with a default, like the last
// two. ca may be null when tls is off.
struct LoginCase {
    const char* what;
    bool tls;
    const char* ca;  // "ours", "other", "missing", "folder", "not a certificate"
    const char* user;
    const char* password;
    bool closed_port;
    LinkState expected;
    const char* line;                 // a part of the status line
    bool plain_port_for_tls = false;  // TLS on, towards the port without TLS
    bool tls_port_for_plain = false;  // TLS off, towards the TLS port
};

// googletest finds this by argument-dependent lookup and prints the label in failure messages;
// otherwise it would dump the bytes of the struct.
void PrintTo(const LoginCase& c, std::ostream* out) {
    *out << c.what;
}

// All cases share one broker, started once for the suite with passwords and TLS on. The cases
// differ only in the client's settings, so they do not disturb one another.
class LoginTest : public ::testing::TestWithParam<LoginCase> {
protected:
    static void SetUpTestSuite() {
        // The pointers then stay null. Each test skips itself before using them, and deleting null
        // in the teardown does nothing.
        if (MosquittoBroker::Program().empty()) return;
        folder_ = new TempFolder("ovistat-login-test");
        broker_ = new MosquittoBroker(folder_->path() / "broker", {.passwords = true, .tls = true});
    }
    static void TearDownTestSuite() {
        // The broker goes first, since its files lie inside folder_.
        delete broker_;
        delete folder_;
        broker_ = nullptr;
        folder_ = nullptr;
    }
    static inline TempFolder* folder_ = nullptr;
    static inline MosquittoBroker* broker_ = nullptr;
};

TEST_P(LoginTest, GivesAClearStatusLine) {
    SKIP_WITHOUT_BROKER();
    const LoginCase& c = GetParam();
    // The matching port is the starting point; the three port flags below override it, and the
    // last one set wins.
    BrokerSettings settings = Local(c.tls ? broker_->tls_port() : broker_->port());
    if (c.closed_port) settings.port = FreePort();
    settings.tls = c.tls;
    // Building a std::string from a null pointer is undefined, so null becomes an empty string,
    // which falls through to the missing file below.
    const std::string ca = c.ca ? c.ca : "";
    const fs::path not_certificate = folder_->path() / "notes.txt";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // publisher opens the file.
    std::ofstream(not_certificate) << "host 10.0.0.2, port 8883\n";
    settings.ca_file = ca == "ours"                ? broker_->ca_file().string()
                       : ca == "other"             ? broker_->other_ca_file().string()
                       : ca == "folder"            ? folder_->path().string()
                       : ca == "not a certificate" ? not_certificate.string()
                                                   : (folder_->path() / "no-such-ca.crt").string();
    // Only the port changes, not settings.tls: the client still speaks TLS to a listener without
    // it. The next line does the reverse.
    if (c.plain_port_for_tls) settings.port = broker_->port();
    if (c.tls_port_for_plain) settings.port = broker_->tls_port();
    settings.user = c.user;
    settings.password = c.password;
    Publisher publisher(settings);
    publisher.Start();
    EXPECT_TRUE(WaitForState(publisher, c.expected)) << publisher.Status().text;
    // One copy serves the checks below, so they judge the same text even if the publisher moves on
    // to a retry.
    const LinkStatus status = publisher.Status();
    // A fragment is enough, as the rest of the line may vary. The case with no certificate also
    // expects the file name, so notes.txt above and the case's text must agree.
    EXPECT_NE(status.text.find(c.line), std::string::npos) << status.text;
    EXPECT_EQ(status.text.find(MosquittoBroker::kPassword), std::string::npos);
    if (c.expected != LinkState::kConnected) {
        // Whatever the failure, the line must tell the user that another attempt follows.
        EXPECT_NE(status.text.find("повторна спроба через"), std::string::npos) << status.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginTest,
    ::testing::Values(
        LoginCase{"right login", false, nullptr, MosquittoBroker::kUser, MosquittoBroker::kPassword,
                  false, LinkState::kConnected, "з'єднано з"},
        LoginCase{"wrong password", false, nullptr, MosquittoBroker::kUser, "guess", false,
                  LinkState::kWrongPassword, "відхилив ім'я користувача або пароль"},
        LoginCase{"no login", false, nullptr, "", "", false, LinkState::kNotAuthorised,
                  "вимагає ім'я користувача та пароль"},
        LoginCase{"TLS, broker's authority", true, "ours", MosquittoBroker::kUser,
                  MosquittoBroker::kPassword, false, LinkState::kConnected, "з'єднано з"},
        LoginCase{"TLS, another authority", true, "other", MosquittoBroker::kUser,
                  MosquittoBroker::kPassword, false, LinkState::kTlsRefused,
                  "TLS-з'єднання відхилено"},
        LoginCase{"TLS, authority file missing", true, "missing", MosquittoBroker::kUser,
                  MosquittoBroker::kPassword, false, LinkState::kCaFileUnreadable,
                  "файл центру сертифікації"},
        LoginCase{"nobody listening", false, nullptr, "", "", true, LinkState::kBrokerDown,
                  "недоступний"},
        LoginCase{"TLS, authority path a folder", true, "folder", MosquittoBroker::kUser,
                  MosquittoBroker::kPassword, false, LinkState::kCaFileIsFolder,
                  "— тека, а не файл центру сертифікації"},
        LoginCase{"TLS, authority file no certificate", true, "not a certificate",
                  MosquittoBroker::kUser, MosquittoBroker::kPassword, false,
                  LinkState::kCaFileNotCertificate, "notes.txt» не містить сертифіката"},
        LoginCase{"TLS towards the plain port", true, "ours", MosquittoBroker::kUser,
                  MosquittoBroker::kPassword, false, LinkState::kNotTls,
                  "не відповідає як TLS-сервер", true},
        LoginCase{"plain towards the TLS port", false, nullptr, MosquittoBroker::kUser,
                  MosquittoBroker::kPassword, false, LinkState::kNoMqttAnswer,
                  "мабуть, цей порт чекає TLS", false, true}),
    [](const auto& info) {
        // googletest accepts only letters, digits and underscores in these names, and they must be
        // unique. "TLS, another authority" becomes "TLS__another_authority"; labels that differ
        // only in punctuation would collide. The cast is needed because isalnum is undefined for
        // negative values.
        std::string name;
        for (const char c : std::string(info.param.what))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST_F(BrokerTest, TheHatcherySubscriberParsesWhatTwoIncubatorsPublishAndSkipsGarbage) {
    SKIP_WITHOUT_BROKER();
    MosquittoBroker broker(folder.path() / "broker", {});
    // Atomic because the callback need not run on the test's thread.
    std::atomic<int> cues{0};
    Subscriber subscriber(Local(broker.port(), ""), [&] { ++cues; });
    subscriber.Start();
    ASSERT_TRUE(WaitUntil([&] { return subscriber.Status().state == LinkState::kConnected; }));
    // Used only for sending; its own subscription is to a topic that nothing here publishes.
    Recorder peer(broker.port(), "nothing/at/all");
    std::this_thread::sleep_for(100ms);  // room for the subscription to take hold

    Publisher one(Local(broker.port(), "one"));
    Publisher two(Local(broker.port(), "two"));
    one.Start();
    two.Start();
    ASSERT_TRUE(WaitForState(one, LinkState::kConnected));
    ASSERT_TRUE(WaitForState(two, LinkState::kConnected));
    // Three kinds of garbage: broken JSON, a payload one byte over the limit, and valid JSON on an
    // unknown topic. They go out under the name of a real incubator, whose row must still come out
    // right.
    peer.Publish("ovistat/one/live", "{\"values\": [");
    peer.Publish("ovistat/one/live", std::string(kMaxPayloadBytes + 1, '{'));
    peer.Publish("ovistat/one/weather", "{}");
    const AlarmNotice alarm{"above_high", "t1", "T1 вище межі",   38.2, 37.5,
                            {},           0,    WallClock::now(), false};
    one.PublishLive(Numbered(5));
    two.PublishAlarm({AlarmChange::kRaised, alarm, WallClock::now()}, {alarm});

    HatcheryModel model;
    // Messages taken on one poll are applied to the model at once, so progress adds up across
    // polls. The size is tested first, which keeps the two row indices valid.
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& message : subscriber.Take())
            model.Apply(message, WallClock::now());
        return model.Rows().size() == 2 && model.Rows()[0].last &&
               model.Rows()[1].active.size() == 1;
    }));
    EXPECT_EQ(model.Rows()[0].name, "one");
    EXPECT_TRUE(model.Rows()[0].online);
    // Index 11 is where Numbered(5) put its number, so the reading survived the way through JSON
    // and back.
    EXPECT_EQ(model.Rows()[0].last->values[11], 5);
    EXPECT_EQ(model.Rows()[1].active[0].text, "T1 вище межі");
    // Several messages may share one cue, so only a minimum is required.
    EXPECT_GE(cues.load(), 1);
    ASSERT_TRUE(WaitUntil([&] { return subscriber.Rejected() == 3; }));

    // A stopped incubator keeps its row and merely goes offline, so index 1 remains valid in the
    // wait below.
    two.Stop();
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& message : subscriber.Take())
            model.Apply(message, WallClock::now());
        return !model.Rows()[1].online;
    }));
}

}  // namespace
}  // namespace ovistat::publish
