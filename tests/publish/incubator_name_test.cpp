// Covers the one rule for incubators' names: what a manager could misread (invisible and
// direction-changing characters, spaces at the ends), what the client library refuses (control
// characters, malformed UTF-8) and what would be a topic level or wildcard.
#include "publish/incubator_name.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include <string>

#include "publish/publish_texts.h"
#include "publish/publisher.h"

namespace ovistat::publish {
namespace {

TEST(IncubatorName, OneRuleForEveryName) {
    const struct {
        std::string name;
        NameFault fault;
    } cases[] = {
        {"incubator-7", NameFault::kNone},
        {"Інкубатор 2", NameFault::kNone},
        {"孵化器", NameFault::kNone},
        {std::string(64, 'n'), NameFault::kNone},
        {"", NameFault::kEmpty},
        {std::string(65, 'n'), NameFault::kTooLong},
        {"inc\x01", NameFault::kControl},
        {"inc\t1", NameFault::kControl},
        {"inc\x7f", NameFault::kControl},
        {"inc\xc2\x85", NameFault::kControl},  // U+0085, a C1 control
        {"inc\xff", NameFault::kNotUtf8},
        {"inc\xc0\xaf", NameFault::kNotUtf8},      // overlong '/'
        {"inc\xed\xa0\x80", NameFault::kNotUtf8},  // a surrogate
        {"inc\xe2\x80", NameFault::kNotUtf8},      // cut short
        {"\xe2\x80\xae"
         "7-rotabucni",
         NameFault::kInvisible},  // right-to-left override
        {"inc\xe2\x81\xa6"
         "1",
         NameFault::kInvisible},  // an isolate
        {"inc\xe2\x80\x8b"
         "1",
         NameFault::kInvisible},  // zero width space
        {"\xef\xbb\xbf"
         "inc",
         NameFault::kInvisible},  // byte-order mark
        {"a/b", NameFault::kTopicChar},
        {"a+", NameFault::kTopicChar},
        {"#", NameFault::kTopicChar},
        {" inc", NameFault::kOuterSpace},
        {"inc ", NameFault::kOuterSpace},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckIncubatorName(c.name), c.fault) << c.name;
}

// libmosquitto refuses such topics one by one while the connection reads "connected": the
// publisher says so at once and never connects.
TEST(IncubatorName, APublisherWithABadNameSaysWhyAndPublishesNothing) {
    BrokerSettings settings;
    settings.port = 1;  // nothing listens: a publisher that tried would say so instead
    settings.name = "inc\x01";
    std::vector<LinkStatus> told;
    Publisher publisher(settings, [&](const LinkStatus& status) { told.push_back(status); });
    publisher.Start();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].state, LinkState::kBadName);
    EXPECT_EQ(told[0].text, "MQTT: публікацію не розпочато: " + NameFaultText(NameFault::kControl));
    EXPECT_EQ(publisher.Status().state, LinkState::kBadName);
}

// No host to connect to: said once, in a line that says where to give one, and no retries.
TEST(IncubatorName, APublisherWithoutAHostSaysWhereToGiveOne) {
    BrokerSettings settings;
    settings.host = "";
    settings.name = "inc-1";
    std::mutex mutex;
    std::vector<LinkStatus> told;
    {
        Publisher publisher(settings, [&](const LinkStatus& status) {
            std::lock_guard lock(mutex);
            told.push_back(status);
        });
        publisher.Start();
        for (int i = 0; i < 200 && publisher.Status().state != LinkState::kBadSetting; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(publisher.Status().state, LinkState::kBadSetting);
        EXPECT_NE(publisher.Status().text.find("вузол брокера не вказано"), std::string::npos)
            << publisher.Status().text;
        EXPECT_NE(publisher.Status().text.find("--broker"), std::string::npos);
    }
    std::lock_guard lock(mutex);
    for (const LinkStatus& status : told)
        EXPECT_NE(status.state, LinkState::kConnecting) << "it tried to connect";
}

}  // namespace
}  // namespace ovistat::publish
