// The telnet side of a serial device server that speaks the COM port control option (RFC 2217):
// splits what the server sends into the line's data and the server's negotiation, answers the
// negotiation, escapes our data, and builds the requests that set the server's line to 9600 8N1
// without flow control and purge its buffers. Pure and single-threaded: the network port keeps one
// per connection and calls it under its own lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ovistat::serial {

class TelnetCodec {
public:
    // What we offer on connecting (binary both ways, suppress go-ahead, the COM port option) and
    // the requests for the line settings.
    static std::string Greeting();
    // Our data with every 0xFF doubled.
    static std::string Escape(std::string_view data);
    // A request to drop what the server holds for the line: its receive buffer (the bytes from the
    // device) and/or its transmit buffer.
    static std::string Purge(bool receive, bool transmit);

    // Takes bytes from the server in any pieces; returns the data bytes among them and appends to
    // `replies` what must go back to the server.
    std::string Feed(std::string_view bytes, std::string& replies);

    // The server confirmed every line setting we asked for, each with the value asked.
    bool SettingsConfirmed() const { return (confirmed_ & kAllSettings) == kAllSettings; }
    // The server will not do the COM port option, or set a value other than the one asked.
    bool Refused() const { return refused_; }
    // Purge confirmations seen so far.
    int PurgesConfirmed() const { return purges_; }

private:
    enum class State : std::uint8_t { kData, kIac, kOption, kSub, kSubIac };
    void Negotiate(std::uint8_t verb, std::uint8_t option, std::string& replies);
    void Subnegotiation();
    static constexpr unsigned kAllSettings = 0x1f;

    State state_ = State::kData;
    std::uint8_t verb_ = 0;
    std::string sub_;
    // Per option: we said WILL / DO (so that a request already granted is not answered again and
    // two ends never loop); starts with what Greeting() says.
    std::array<bool, 256> we_will_{};
    std::array<bool, 256> we_do_{};
    bool greeted_ = false;
    unsigned confirmed_ = 0;
    bool refused_ = false;
    int purges_ = 0;
};

}  // namespace ovistat::serial
