// The programs' own command-line options, taken out of argv before the toolkit sees it: Qt's
// platform plugins take options of their own (the X11 one takes -name and --name, -display,
// -geometry), so an option of ours left in argv may never reach us. Both spellings,
// "--opt VALUE" and "--opt=VALUE"; --help and --version answer and end the program. Pure
// functions on the arguments; main() calls them once, before the application object exists.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "publish/command_line.h"
#include "publish/publish_texts.h"

namespace ovistat::app {

enum class Program {
    kIncubator,  // ovistat and ovistat-compact: --port, --history, --broker, --name
    kHatchery,   // ovistat-hatchery: --history, --broker
};

struct ProgramOptions {
    std::string port;
    std::string history;
    publish::BrokerArguments broker;  // host, port and name; `rest` unused
    bool help = false;
    bool version = false;
    std::string error;  // the operator's line for a malformed or unknown option; empty if none
};

// Takes the options of `program` out of argv: afterwards argv[0..argc) holds the program's name
// and every argument that is not ours, in order, for the toolkit (which takes its own and leaves
// anything it does not know).
ProgramOptions TakeProgramOptions(Program program, int& argc, char** argv);

std::string UsageText(Program program, std::string_view name);
std::string VersionText(std::string_view name);

// What main() does before the window: the help or the version on stdout (exit code 0), an error
// and the usage on stderr (2); nothing when the program is to run.
std::optional<int> AnswerBeforeStart(const ProgramOptions& options, Program program,
                                     const char* argv0);

}  // namespace ovistat::app
