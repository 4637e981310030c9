// Covers who may publish what at a broker set up by scripts/hatchery-broker.sh (TLS only, a login
// per incubator and for the hatchery, Mosquitto's access rules): each incubator publishes its own
// topics and nobody else's, the hatchery reads all and writes none, a client without a login or
// without the authority gets nowhere.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "publish/hatchery_model.h"
#include "publish/publisher.h"
#include "publish/subscriber.h"
#include "tests/publish/mosquitto_broker.h"
#include "tests/support/temp_folder.h"

namespace ovistat::publish {
namespace {

using namespace testing;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The broker as the README sets it up, on a free port of 127.0.0.1.
class HatcheryBroker {
public:
    explicit HatcheryBroker(const fs::path& folder) : folder_(folder), port_(FreePort()) {
        Run("bash " OVISTAT_SOURCE_DIR "/scripts/hatchery-broker.sh --port " +
            std::to_string(port_) + " --bind 127.0.0.1 " + folder_.string() +
            " incubator-1 incubator-2");
        pid_ = Spawn({MosquittoBroker::Program(), "-c", (folder_ / "mosquitto.conf").string()},
                     folder_ / "mosquitto.out");
        const auto until = Clock::now() + kPatience;
        while (!Accepts(port_)) {
            if (Clock::now() > until) throw std::runtime_error("the hatchery broker did not start");
            std::this_thread::sleep_for(10ms);
        }
    }
    ~HatcheryBroker() { Reap(pid_, SIGKILL); }

    BrokerSettings As(const std::string& login) const {
        BrokerSettings settings = LocalClient(port_, login);
        settings.tls = true;
        settings.ca_file = (folder_ / "ca.crt").string();
        settings.user = login;
        settings.password = Password(login);
        return settings;
    }
    Recorder::Login RawLogin(const std::string& login) const {
        return {login, Password(login), (folder_ / "ca.crt").string()};
    }
    std::string Password(const std::string& login) const {
        return Slurp(folder_ / "logins" / login);
    }
    int port() const { return port_; }

private:
    fs::path folder_;
    int port_;
    pid_t pid_ = -1;
};

template <typename Done>
bool WaitUntil(Done done) {
    const auto until = Clock::now() + kPatience;
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class BrokerRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (MosquittoBroker::Program().empty() || FindProgram("openssl").empty())
            GTEST_SKIP()
                << "mosquitto or openssl is not installed (scripts/setup.sh installs them)";
        broker_ = std::make_unique<HatcheryBroker>(folder_.path() / "broker");
    }
    test_support::TempFolder folder_{"ovistat-broker-rules"};
    std::unique_ptr<HatcheryBroker> broker_;
};

TEST_F(BrokerRulesTest, AnIncubatorCannotPublishAsAnotherNorTheHatcheryAtAll) {
    Subscriber hatchery(broker_->As("hatchery"));
    hatchery.Start();
    ASSERT_TRUE(WaitUntil([&] { return hatchery.Status().state == LinkState::kConnected; }))
        << hatchery.Status().text;
    HatcheryModel model;
    const auto heard = [&](auto done) {
        return WaitUntil([&] {
            for (const auto& message : hatchery.Take())
                model.Apply(message, WallClock::now());
            return done();
        });
    };
    const auto row = [&](const std::string& name) -> const IncubatorRow* {
        const int at = model.IndexOf(name);
        return at < 0 ? nullptr : &model.Rows()[static_cast<std::size_t>(at)];
    };

    Publisher two(broker_->As("incubator-2"));
    two.SetSerialPort("/dev/ttyUSB0");
    two.Start();
    ASSERT_TRUE(heard([&] { return row("incubator-2") && row("incubator-2")->online; }));

    // incubator-1's own login, used by a hostile program: incubator-2's status and alarm, then a
    // reading of its own that the broker lets through and that comes after them.
    Recorder hostile(broker_->port(), "", {}, broker_->RawLogin("incubator-1"));
    hostile.Publish("ovistat/incubator-2/status", R"({"state":"offline"})", true);
    hostile.Publish("ovistat/incubator-2/alarm",
                    R"({"change":"raised","active":[{"kind":"no_data","text":"FAKE"}]})", true);
    hostile.Publish("ovistat/incubator-1/live", R"({"values":{"t1":{"value":37.5}}})");
    ASSERT_TRUE(heard([&] { return row("incubator-1") && row("incubator-1")->last; }));
    EXPECT_TRUE(row("incubator-2")->online);
    EXPECT_TRUE(row("incubator-2")->active.empty());

    // The hatchery's login writes nothing: a retained alarm it sends is not there for the next
    // reader, while incubator-2's own status is.
    Recorder writer(broker_->port(), "", {}, broker_->RawLogin("hatchery"));
    writer.Publish("ovistat/incubator-2/alarm",
                   R"({"change":"raised","active":[{"kind":"no_data","text":"FAKE"}]})", true);
    ASSERT_TRUE(writer.Subscribe("ovistat/incubator-2/#"));
    ASSERT_TRUE(writer.WaitFor([&] {
        for (const auto& m : writer.messages_locked())
            if (m.topic == "ovistat/incubator-2/status") return true;
        return false;
    }));
    std::this_thread::sleep_for(200ms);  // the retained messages of one subscription come at once
    for (const auto& m : writer.Messages())
        EXPECT_NE(m.topic, "ovistat/incubator-2/alarm") << m.payload;

    // Nor does a removed row's clearing reach the broker from the hatchery.
    hatchery.ClearRetained("incubator-2");
    Recorder reader(broker_->port(), "ovistat/incubator-2/status", {},
                    broker_->RawLogin("hatchery"));
    ASSERT_TRUE(reader.WaitForCount(1));
    EXPECT_NE(reader.Messages()[0].payload.find("online"), std::string::npos);
}

TEST_F(BrokerRulesTest, NoLoginOrNoAuthorityGetsNowhere) {
    const struct {
        const char* what;
        std::string user, password, ca;
        LinkState state;
    } cases[] = {
        {"no login", "", "", "ca", LinkState::kNotAuthorised},
        {"another's password", "incubator-1", "guess", "ca", LinkState::kWrongPassword},
        {"an authority of its own", "incubator-1", "", "other", LinkState::kTlsRefused},
    };
    const fs::path other = folder_.path() / "other-ca.crt";
    testing::Run(FindProgram("openssl") +
                 " req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " +
                 (folder_.path() / "other.key").string() + " -out " + other.string() +
                 " -days 2 -subj /CN=somebody-else");
    for (const auto& c : cases) {
        BrokerSettings settings = broker_->As("incubator-1");
        settings.user = c.user;
        settings.password =
            c.password.empty() && !c.user.empty() ? broker_->Password(c.user) : c.password;
        if (c.ca == "other") settings.ca_file = other.string();
        Publisher publisher(settings);
        publisher.Start();
        EXPECT_TRUE(WaitUntil([&] { return publisher.Status().state == c.state; }))
            << c.what << ": " << publisher.Status().text;
    }
}

}  // namespace
}  // namespace ovistat::publish
