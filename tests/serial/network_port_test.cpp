// The network lines' own parts: the names operators type, and the telnet side of RFC 2217 (what
// is data and what is negotiation, in whatever pieces it comes; what is answered; when the line
// counts as set). The ports themselves run the contract suite.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "serial/network_port_name.h"
#include "serial/telnet_codec.h"

namespace ovistat::serial {
namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values)
        out += static_cast<char>(v);
    return out;
}

constexpr int IAC = 255, SB = 250, SE = 240, WILL = 251, WONT = 252, DO = 253, DONT = 254;
constexpr int kComPort = 44;

TEST(NetworkPortName, ParsesWhatOperatorsTypeAndRefusesTheRest) {
    struct Case {
        const char* name;
        bool network;
        std::optional<NetworkProtocol> protocol;
        const char* host;
        const char* port;
    };
    const Case cases[] = {
        {"tcp://127.0.0.1:4001", true, NetworkProtocol::kRawTcp, "127.0.0.1", "4001"},
        {"RFC2217://server.local:2217/", true, NetworkProtocol::kRfc2217, "server.local", "2217"},
        {"tcp://[::1]:7000", true, NetworkProtocol::kRawTcp, "::1", "7000"},
        {"tcp://::1:7000", true, std::nullopt, "", ""},  // IPv6 needs its brackets
        {"tcp://host", true, std::nullopt, "", ""},
        {"tcp://host:0", true, std::nullopt, "", ""},
        {"tcp://host:65536", true, std::nullopt, "", ""},
        {"tcp://:4001", true, std::nullopt, "", ""},
        {"tcp://host:40x1", true, std::nullopt, "", ""},
        {"tcp://ho st:4001", true, std::nullopt, "", ""},
        {"COM3", false, std::nullopt, "", ""},
        {"/dev/ttyUSB0", false, std::nullopt, "", ""},
        {"udp://host:1", false, std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsNetworkPortName(c.name), c.network);
        const auto parsed = ParseNetworkPortName(c.name);
        ASSERT_EQ(parsed.has_value(), c.protocol.has_value());
        if (!parsed) continue;
        EXPECT_EQ(parsed->protocol, *c.protocol);
        EXPECT_EQ(parsed->host, c.host);
        EXPECT_EQ(parsed->port, c.port);
    }
}

TEST(TelnetCodec, DataAndNegotiationComeApartInAnyPieces) {
    // Data with an escaped 0xFF, a negotiation, a line-state notice holding an escaped 0xFF, more
    // data: fed whole and byte by byte, the same data and the same answers come out.
    const std::string stream = "ab" + Bytes({IAC, IAC}) + "c" + Bytes({IAC, WILL, 1}) +
                               Bytes({IAC, SB, kComPort, 106, IAC, IAC, IAC, SE}) + "\r\n" +
                               Bytes({0, IAC, 241}) + "d";
    const std::string data = "ab" + Bytes({255}) + "c\r\n" + Bytes({0}) + "d";
    TelnetCodec whole;
    std::string whole_replies;
    EXPECT_EQ(whole.Feed(stream, whole_replies), data);
    EXPECT_EQ(whole_replies, Bytes({IAC, DONT, 1})) << "a server's echo is declined";

    TelnetCodec pieces;
    std::string piece_replies, piece_data;
    for (const char c : stream)
        piece_data += pieces.Feed(std::string(1, c), piece_replies);
    EXPECT_EQ(piece_data, data);
    EXPECT_EQ(piece_replies, whole_replies);
}

TEST(TelnetCodec, AnswersEachRequestOnceAndNeverLoops) {
    TelnetCodec codec;
    std::string replies;
    // Granted already by our greeting: no answer, or the two ends would echo each other forever.
    codec.Feed(Bytes({IAC, DO, 0, IAC, WILL, 0, IAC, DO, kComPort, IAC, WILL, 3}), replies);
    EXPECT_EQ(replies, "");
    // Options we do not do are refused, each time asked.
    codec.Feed(Bytes({IAC, DO, 24, IAC, DO, 24}), replies);
    EXPECT_EQ(replies, Bytes({IAC, WONT, 24, IAC, WONT, 24}));
    replies.clear();
    // Binary switched off by the server is acknowledged once.
    codec.Feed(Bytes({IAC, WONT, 0, IAC, WONT, 0}), replies);
    EXPECT_EQ(replies, Bytes({IAC, DONT, 0}));
    EXPECT_FALSE(codec.Refused());
    codec.Feed(Bytes({IAC, DONT, kComPort}), replies);
    EXPECT_TRUE(codec.Refused()) << "a server without the COM port option cannot set the line";
}

TEST(TelnetCodec, TheLineIsSetOnlyWhenEverySettingIsConfirmedAsAsked) {
    const auto ack = [](int command, std::string value) {
        return Bytes({IAC, SB, kComPort, command}) + value + Bytes({IAC, SE});
    };
    const std::string baud = Bytes({0, 0, 0x25, 0x80});
    const std::string all_but_control =
        ack(101, baud) + ack(102, Bytes({8})) + ack(103, Bytes({1})) + ack(104, Bytes({1}));
    {
        TelnetCodec codec;
        std::string replies;
        EXPECT_EQ(codec.Feed(all_but_control, replies), "");
        EXPECT_FALSE(codec.SettingsConfirmed());
        codec.Feed(ack(105, Bytes({1})), replies);
        EXPECT_TRUE(codec.SettingsConfirmed());
        EXPECT_FALSE(codec.Refused());
    }
    {
        TelnetCodec codec;
        std::string replies;
        codec.Feed(ack(101, Bytes({0, 0, 0x12, 0xc0})), replies);  // 4800: not what was asked
        EXPECT_TRUE(codec.Refused());
    }
}

TEST(TelnetCodec, OurBytesAndRequestsAreEscapedAndFramed) {
    EXPECT_EQ(TelnetCodec::Escape(Bytes({1, 255, 255, 0})), Bytes({1, 255, 255, 255, 255, 0}));
    EXPECT_EQ(TelnetCodec::Purge(true, false), Bytes({IAC, SB, kComPort, 12, 1, IAC, SE}));
    EXPECT_EQ(TelnetCodec::Purge(true, true), Bytes({IAC, SB, kComPort, 12, 3, IAC, SE}));
    EXPECT_EQ(TelnetCodec::Purge(false, false), "");
    const std::string greeting = TelnetCodec::Greeting();
    EXPECT_NE(greeting.find(Bytes({IAC, WILL, kComPort})), std::string::npos);
    EXPECT_NE(greeting.find(Bytes({IAC, SB, kComPort, 1, 0, 0, 0x25, 0x80, IAC, SE})),
              std::string::npos)
        << "9600 baud";
    EXPECT_NE(greeting.find(Bytes({IAC, SB, kComPort, 5, 1, IAC, SE})), std::string::npos)
        << "no flow control";
}

}  // namespace
}  // namespace ovistat::serial
