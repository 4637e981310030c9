/*
 * Sorts argv in one pass into the programs' own options and the rest, and builds the texts that
 * answer help, version and errors. A static table says which options exist, which take a value and
 * which belong to the incubator programs alone. TakeProgramOptions must run first, since
 * AnswerBeforeStart works from the struct it fills and from the error kept there. The broker
 * options are only collected here, and the publish library parses them after the pass.
 */
#include "app/program_options.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#include <cstdio>
#include <vector>

namespace ovistat::app {

namespace {

struct Option {
    std::string_view name;
    bool takes_value;
    bool incubator_only;
};

// An option added here also needs its own branch in TakeProgramOptions, where whatever is not
// named falls through to the version flag.
constexpr Option kOptions[] = {
    {"--port", true, true}, {"--history", true, false}, {"--broker", true, false},
    {"--name", true, true}, {"--help", false, false},   {"--version", false, false},
};

// The result is a view into the caller's characters: "/usr/bin/ovistat" gives "ovistat", and a
// path without a slash comes back whole.
std::string_view BaseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

#if defined(_WIN32)
// The programs are Windows programs (no console window of their own beside theirs), so one
// started from a console has nowhere to print --help, --version or a refused option: it borrows
// the console it was started from, which also brings that console's Ctrl+C to it. Where the
// output already goes somewhere (redirected, or under wine) it is left there.
void ReachParentConsole() {
    // The texts are UTF-8; a console reads bytes in its own code page otherwise.
    ::SetConsoleOutputCP(CP_UTF8);
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE) return;
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
    ::SetConsoleOutputCP(CP_UTF8);
    // Both streams are opened anew on the attached console, because they had no output handle to
    // write to before.
    [[maybe_unused]] std::FILE* reopened = std::freopen("CONOUT$", "w", stdout);
    reopened = std::freopen("CONOUT$", "w", stderr);
}
#endif

}  // namespace

ProgramOptions TakeProgramOptions(Program program, int& argc, char** argv) {
#if defined(_WIN32)
    ReachParentConsole();
#endif
    ProgramOptions out;
    // Only the first error is kept, so a later one never replaces what the operator is told.
    auto fail = [&](std::string text) {
        if (out.error.empty()) out.error = std::move(text);
    };
    std::vector<std::string> broker_args;
    // Write index for closing the gaps in argv; it starts past the program's name and never
    // overtakes k, so no unread argument is overwritten.
    int kept = argc > 0 ? 1 : 0;
    for (int k = 1; k < argc; ++k) {
        const std::string_view arg = argv[k];
        const Option* matched = nullptr;
        std::optional<std::string> value;
        for (const Option& option : kOptions) {
            // An incubator option given to the hatchery stays unmatched and is left in argv.
            if (program == Program::kHatchery && option.incubator_only) continue;
            if (arg == option.name) {
                matched = &option;
                // Stepping k past the value keeps it from being read as an option or left behind
                // for the toolkit.
                if (option.takes_value && k + 1 < argc) value = argv[++k];
            } else if (option.takes_value && arg.starts_with(option.name) &&
                       arg.size() > option.name.size() && arg[option.name.size()] == '=') {
                // The '=' right after the name is required: "--port=COM3" gives "COM3", while
                // "--portable" does not match.
                matched = &option;
                value = std::string(arg.substr(option.name.size() + 1));
            }
            if (matched != nullptr) break;
        }
        if (matched == nullptr) {
            argv[kept++] = argv[k];  // the toolkit's, or nobody's: judged once it has had its say
            continue;
        }
        if (value) value = std::string(publish::TrimmedArgument(*value));
        // Testing after the trim refuses a value that trims to nothing just like a missing one.
        if (matched->takes_value && (!value || value->empty())) {
            fail(std::string(matched->name) + std::string(publish::kMissingArgumentValue));
        } else if (matched->name == "--port") {
            out.port = *value;
        } else if (matched->name == "--history") {
            out.history = *value;
        } else if (matched->name == "--broker" || matched->name == "--name") {
            // Both spellings are rejoined as one "--name=value" string, so the parser gets one
            // element per option.
            broker_args.push_back(std::string(matched->name) + "=" + *value);
        } else if (matched->name == "--help") {
            out.help = true;
        } else {
            out.version = true;
        }
    }
    if (argc > 0) {
        argc = kept;
        // Keeps argv null-terminated at its new length: "prog --port COM3 -style fusion" becomes
        // "prog -style fusion" with argc 3.
        argv[argc] = nullptr;
    }
    out.broker = publish::ParseBrokerArguments(broker_args);
    // Reported last, so an error found during the pass takes precedence over a broker one.
    if (!out.broker.error.empty()) fail(out.broker.error);
    return out;
}

std::string UsageText(Program program, std::string_view name) {
    std::string text = "Використання: " + std::string(name);
    if (program == Program::kIncubator) {
        text +=
            " [--port ПОРТ] [--history ФАЙЛ] [--broker ВУЗОЛ:ПОРТ] [--name НАЗВА]\n"
            "  --port ПОРТ          послідовний порт, що стоїть у виборі порту при запуску\n"
            "  --history ФАЙЛ       файл історії інкубації (типово history.sqlite у теці даних)\n"
            "  --broker ВУЗОЛ:ПОРТ  публікувати на цей MQTT-брокер під час цього запуску\n"
            "                       (адреса IPv6 у квадратних дужках: [::1]:1883)\n"
            "  --name НАЗВА         назва інкубатора: теми ovistat/НАЗВА/ (типово назва "
            "комп'ютера)\n";
    } else {
        text +=
            " [--broker ВУЗОЛ:ПОРТ] [--history ФАЙЛ]\n"
            "  --broker ВУЗОЛ:ПОРТ  MQTT-брокер інкубаторів (типово з налаштувань, інакше "
            "127.0.0.1:1883)\n"
            "  --history ФАЙЛ       файл історії всіх інкубаторів (типово hatchery.sqlite у теці "
            "даних)\n";
    }
    text +=
        "  --help               ця довідка\n"
        "  --version            версія програми\n"
        "Кожен параметр можна задати і як --параметр=ЗНАЧЕННЯ. Параметри Qt (-platform, "
        "-display, -style) теж приймаються.\n";
    return text;
}

// OVISTAT_VERSION has to be a string literal, as it is joined to its neighbours at compile time.
std::string VersionText(std::string_view name) {
    return std::string(name) + " " OVISTAT_VERSION "\n";
}

std::optional<int> AnswerBeforeStart(const ProgramOptions& options, Program program,
                                     const char* argv0) {
    const std::string_view name = BaseName(argv0 != nullptr ? argv0 : "ovistat");
    // An error outranks help, and help outranks version: "--help --port" prints the error and
    // returns 2.
    if (!options.error.empty()) {
        std::fprintf(stderr, "%s\n%s", options.error.c_str(), UsageText(program, name).c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(UsageText(program, name).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(VersionText(name).c_str(), stdout);
        return 0;
    }
    return std::nullopt;
}

}  // namespace ovistat::app
