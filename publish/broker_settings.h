// Where and how a program reaches its MQTT broker, and what its connection looks like at a given
// moment. Plain values: the settings are filled by the window (or the command line) before a
// publisher or subscriber starts and are copied into it; the status is a snapshot the network
// thread hands out.
#pragma once

#include <chrono>
#include <string>

namespace ovistat::publish {

struct BrokerSettings {
    std::string host = "127.0.0.1";
    int port = 1883;
    bool tls = false;
    std::string ca_file;   // PEM; used when `tls` is on
    std::string user;      // empty: connect without a login
    std::string password;  // never logged or shown: only handed to the client library
    std::string name;      // the incubator's name: topics go under ovistat/<name>/
    std::chrono::seconds keepalive{30};
    // Reconnect back-off: the first retry after `retry_min`, each further one twice as late, up
    // to `retry_max`; a connection that came up starts again from `retry_min`.
    std::chrono::milliseconds retry_min{1000};
    std::chrono::milliseconds retry_max{30000};
    // A connection attempt without the broker's answer in this time counts as a broker that is
    // down.
    std::chrono::milliseconds connect_timeout{10000};
    // Why the saved port could not be used, naming the file, the key and the value; while set,
    // nothing connects (the port is never guessed). A port from the command line clears it.
    std::string port_fault;
};

enum class LinkState {
    kOff,             // not started, or stopped
    kConnecting,      // an attempt is under way
    kConnected,       // the broker accepted us
    kBrokerDown,      // nothing answers at host:port (refused, unreachable, no answer in time)
    kConnectionLost,  // was connected, the connection broke
    kRefused,         // the broker answered and refused (protocol, identifier, unavailable)
    kNotAuthorised,   // the broker wants a login and we gave none
    kWrongPassword,   // the broker rejected the user name or password
    kTlsRefused,      // the TLS handshake failed: the broker's certificate is not trusted
    kNotTls,          // TLS is on, and what answers at host:port speaks no TLS
    kNoMqttAnswer,    // TLS is off, and the port closed without an MQTT answer (a TLS port?)
    kCaFileUnreadable,
    kCaFileIsFolder,
    kCaFileNotCertificate,
    kHostNotFound,
    kBadSetting,  // no host, or a port_fault: nothing connects until the settings change
    kBadName,     // the incubator's name breaks the name rule: nothing is published
};

struct LinkStatus {
    LinkState state = LinkState::kOff;
    std::string text;  // the operator's line (Ukrainian); never holds the password
};

}  // namespace ovistat::publish
