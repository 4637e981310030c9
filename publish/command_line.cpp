/*
 * Sorts a program's arguments into broker options and the rest, and lays those options over saved
 * settings. ParseBrokerArguments walks the list, checks each option's value and notes a malformed
 * one in the result instead of throwing. BrokerArguments::Over then replaces just the settings
 * that were given, working on its own copy.
 */
#include "publish/command_line.h"

#include <charconv>
#include <string_view>

#include "publish/payloads.h"
#include "publish/publish_texts.h"

namespace ovistat::publish {

std::string_view TrimmedArgument(std::string_view text) {
    // The result is a view into the caller's text, so that text must outlive it; a blank text
    // gives an empty view.
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

namespace {

constexpr auto Trimmed = TrimmedArgument;

bool ReadBroker(std::string_view text, BrokerArguments& out) {
    text = Trimmed(text);
    // The last colon splits host from port, so "[::1]:1883" gives "[::1]" and "1883", and the
    // brackets come off below.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string_view host = text.substr(0, colon);
    const std::string_view port_text = text.substr(colon + 1);
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
        return false;  // an IPv6 address needs its brackets
    }
    int port = 0;
    const auto [end, error] =
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // from_chars stops at the first non-digit, so the end check is what refuses "1883x". `out` is
    // written after every check, so a bad value leaves an earlier one intact.
    if (error != std::errc() || end != port_text.data() + port_text.size() || port < 1 ||
        port > 65535)
        return false;
    out.host = std::string(host);
    out.port = port;
    return true;
}

}  // namespace

BrokerSettings BrokerArguments::Over(BrokerSettings settings) const {
    if (host) settings.host = *host;
    if (port) {
        settings.port = *port;
        settings.port_fault.clear();
    }
    if (name) settings.name = *name;
    return settings;
}

BrokerArguments ParseBrokerArguments(const std::vector<std::string>& args) {
    BrokerArguments out;
    auto fail = [&](std::string_view text) {
        // The first error stays; parsing still goes on.
        if (out.error.empty()) out.error = std::string(text);
    };
    // Handles args[k] when it is one of ours (moving k past its value); false otherwise.
    auto take = [&](std::size_t& k, std::string_view option) {
        const std::string& arg = args[k];
        std::optional<std::string> value;
        if (arg == option) {
            if (k + 1 < args.size()) value = args[++k];
        } else if (arg.starts_with(option) && arg[option.size()] == '=') {
            value = arg.substr(option.size() + 1);
        } else {
            return false;
        }
        if (!value) {
            fail(std::string(option) + std::string(kMissingArgumentValue));
        } else if (option == "--broker") {
            if (!ReadBroker(*value, out)) fail(kBadBrokerArgument);
        } else if (const NameFault fault = CheckIncubatorName(std::string(Trimmed(*value)));
                   fault == NameFault::kNone) {
            out.name = std::string(Trimmed(*value));
        } else {
            fail("--name: " + NameFaultText(fault));
        }
        return true;
    };
    for (std::size_t k = 0; k < args.size(); ++k) {
        if (!take(k, "--broker") && !take(k, "--name")) out.rest.push_back(args[k]);
    }
    return out;
}

}  // namespace ovistat::publish
