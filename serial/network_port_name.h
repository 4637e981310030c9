// The names of serial lines on the network: "tcp://HOST:PORT" for a device server that passes the
// line's bytes on a raw TCP connection, "rfc2217://HOST:PORT" for one that speaks telnet with the
// COM port option. HOST is a name, an IPv4 address or an IPv6 address in brackets. Pure functions,
// callable from any thread; used by the network port and by whatever routes names to ports.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovistat::serial {

enum class NetworkProtocol { kRawTcp, kRfc2217 };

struct NetworkAddress {
    NetworkProtocol protocol = NetworkProtocol::kRawTcp;
    std::string host;  // without brackets
    std::string port;  // decimal, 1 to 65535
};

// Whether the name is meant as a network line (its scheme is one of ours), well formed or not.
bool IsNetworkPortName(std::string_view name);
// The address a name stands for; nothing when it is not a well-formed network name.
std::optional<NetworkAddress> ParseNetworkPortName(std::string_view name);

}  // namespace ovistat::serial
