// The simulator's command line: what each option sets, and the help text. Parsed once on the
// main thread at start-up; the result is owned by main() for the whole run.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sim/controller_model.h"
#include "sim/output_line.h"

namespace ovistat::sim {

struct SimOptions {
    ModelOptions model;
    LineOptions line;
    std::string link_path;     // a symlink to the terminal, made at start and removed at exit
    std::string log_path;      // one line per byte received, and notes
    std::string raw_log_path;  // the bytes received, exactly as they came
    std::optional<Millis> drop_after;
    // Listen on TCP instead of making a pseudo-terminal: the address and the port (0: any free).
    std::string tcp_host = "127.0.0.1";
    std::optional<int> tcp_port;
    bool verbose = false;
    bool help = false;
};

struct ParsedOptions {
    SimOptions options;
    std::string error;  // empty when the command line was good
};

// The arguments after the program name. Takes "--name value" and "--name=value".
ParsedOptions ParseOptions(std::span<const std::string_view> args);

std::string_view HelpText();

}  // namespace ovistat::sim
