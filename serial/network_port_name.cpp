/*
 * Takes a network line's name apart from the outside in: the scheme picks the protocol, one
 * trailing slash is dropped, and a colon then separates host from port. The two parts are checked
 * for length and characters only at the end, so both the bracketed and the plain form pass the
 * same tests. Whether the host exists shows only when connecting.
 */
#include "serial/network_port_name.h"

#include <algorithm>
#include <cctype>

namespace ovistat::serial {

namespace {

constexpr std::string_view kTcp = "tcp://";
constexpr std::string_view kRfc2217 = "rfc2217://";

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// The length test keeps std::stoi within int: five digits give at most 99999, which the range
// check then refuses. Leading zeros pass, as in "00080".
bool ValidPort(std::string_view port) {
    if (port.empty() || port.size() > 5) return false;
    if (!std::all_of(port.begin(), port.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
        return false;
    }
    const int value = std::stoi(std::string(port));
    return value >= 1 && value <= 65535;
}

bool ValidHost(std::string_view host) {
    return !host.empty() && host.size() <= 253 && std::all_of(host.begin(), host.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) != 0 || c == '.' || c == '-' || c == '_' || c == ':' || c == '%';
    });
}

}  // namespace

bool IsNetworkPortName(std::string_view name) {
    return StartsWithNoCase(name, kTcp) || StartsWithNoCase(name, kRfc2217);
}

std::optional<NetworkAddress> ParseNetworkPortName(std::string_view name) {
    NetworkAddress address;
    if (StartsWithNoCase(name, kTcp)) {
        name.remove_prefix(kTcp.size());
    } else if (StartsWithNoCase(name, kRfc2217)) {
        address.protocol = NetworkProtocol::kRfc2217;
        name.remove_prefix(kRfc2217.size());
    } else {
        return std::nullopt;
    }
    // Only one slash goes; a second would stay in the port and fail its digit test.
    if (!name.empty() && name.back() == '/') name.remove_suffix(1);
    std::string_view host;
    std::string_view port;
    if (!name.empty() && name.front() == '[') {
        const auto close = name.find(']');
        // The bound is tested before the index, so "[::1]" without a port ends here.
        if (close == std::string_view::npos || close + 1 >= name.size() || name[close + 1] != ':') {
            return std::nullopt;
        }
        // In "[::1]:23" the bracket closes at index 4: the host is the three characters from 1,
        // the port starts at 6.
        host = name.substr(1, close - 1);
        port = name.substr(close + 2);
    } else {
        const auto colon = name.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = name.substr(0, colon);
        port = name.substr(colon + 1);
        if (host.find(':') != std::string_view::npos) return std::nullopt;  // IPv6 needs brackets
    }
    if (!ValidHost(host) || !ValidPort(port)) return std::nullopt;
    address.host = std::string(host);
    address.port = std::string(port);
    return address;
}

}  // namespace ovistat::serial
