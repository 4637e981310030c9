// The command-line options that turn publishing on for one run: --broker HOST:PORT and
// --name NAME (a hatchery starts one program per incubator from a script). They override the
// settings without changing them. Pure functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "publish/broker_settings.h"
#include "publish/incubator_name.h"

namespace ovistat::publish {

struct BrokerArguments {
    std::optional<std::string> host;
    std::optional<int> port;
    std::optional<std::string> name;
    std::vector<std::string> rest;  // every other argument, in order
    std::string error;              // the operator's line for a malformed option; empty if none

    bool Given() const { return host.has_value() || name.has_value(); }
    // `settings` with the options laid over it.
    BrokerSettings Over(BrokerSettings settings) const;
};

// A command-line value without the spaces, tabs and line ends around it: a quoted
// ' 127.0.0.1:1883' means 127.0.0.1:1883.
std::string_view TrimmedArgument(std::string_view text);

// Takes "--broker HOST:PORT", "--broker=HOST:PORT", "--name NAME" and "--name=NAME" out of
// `args` (without the program's own name). HOST may be an IPv6 address in brackets.
BrokerArguments ParseBrokerArguments(const std::vector<std::string>& args);

}  // namespace ovistat::publish
