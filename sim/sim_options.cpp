/*
 * Turns the simulator's arguments into a SimOptions, or into an error text at the first argument
 * it can't take. ParseOptions walks the arguments once, splits an inline value off the name and
 * then picks a branch by name. The branches share a few lambdas, which take the value, convert it
 * and write parsed.error themselves, so a branch only has to return when one of them gives false.
 * Options given before the faulty one are already set in the result, so the error has to be looked
 * at before the options.
 */
#include "sim/sim_options.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace ovistat::sim {
namespace {

// Shown to the user exactly as typed here, line breaks included. Nothing ties the text to the
// code: an option added or renamed in ParseOptions, or a default changed in the option structs,
// has to be changed here by hand as well.
constexpr std::string_view kHelp =
    R"(Usage: ovistat-sim [options]

Plays the incubator climate controller on a pseudo-terminal. The first line on
standard output names the terminal ("port: /dev/pts/N"); point the program at it.
Stops on SIGINT or SIGTERM.

Dialogue:
  --compact              the compact controller: no "O" for "K", seven live
                         readings, and "S" is answered with "S" alone
  --line-end cr|lf|crlf  what ends each value of the schedule reply (default cr;
                         crlf makes the program miscount, on purpose)
  --interval-ms N        time between live-readings messages (default 1000;
                         0: as fast as the line takes them)
  --short-live-end       end the last field of a live-readings message with CR
                         alone, not CR LF, so a paced line leaves no lone LF
                         to be taken for the next message letter
  --transfer-timeout-ms N
                         give up a schedule transmission after N ms of silence
                         (default 2000)
  --seed N               seed of the readings and of the noise bytes (default 1)

Faults of the controller:
  --silent LETTERS       never answer these commands, any of K, R, S, G and E
                         (E: a transmission is stored but not confirmed)
  --echo-change DAYS     comma-separated days 1 to 31: the schedule reply that
                         follows a write shows their humidity one higher than
                         stored (main: after a stored transmission; compact:
                         the first read after "S")

Line:
  --baud-pace            send no faster than a 9600-baud line (about 960 bytes/s)
  --chunk-random SEED    write in random pieces with short gaps in between
  --garbage-every N      slip in a random byte about once every N bytes sent
  --drop-after-ms N      hang up the terminal after N ms, like a pulled cable,
                         and exit

  --tcp [HOST:]PORT      listen on TCP instead of a pseudo-terminal, one client at
                         a time, as a device server does (HOST defaults to
                         127.0.0.1, PORT 0 takes a free one; the "port:" line
                         gives tcp://HOST:PORT)

Files:
  --link PATH            make PATH a symbolic link to the terminal while running
                         (an existing symbolic link is replaced, any other file
                         is left alone and the simulator refuses to start)
  --log FILE             append a line per byte received, with its time, and
                         notes on what the controller did
  --raw-log FILE         append the bytes received, exactly as they came
  --verbose              also print the notes on standard error
  -h, --help             show this text
)";

// Succeeds only when the whole text is one number that fits the target type. from_chars stops at
// the first character it can't use, so for "12x" it reads 12 and leaves ptr at the x, and the
// comparison with the end refuses it. Empty text, a leading space or a plus sign fail too, and so
// does a minus sign for an unsigned type. On failure `out` keeps its old value.
template <typename Number>
bool ReadNumber(std::string_view text, Number& out) {
    Number value{};
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc{} || result.ptr != text.data() + text.size()) return false;
    out = value;
    return true;
}

}  // namespace

// The view points at a string literal, so it stays valid for the whole run.
std::string_view HelpText() {
    return kHelp;
}

// A repeated option is no error: the later one overwrites the earlier. Help doesn't end the loop
// either, so a bad option after "--help" is still reported.
ParsedOptions ParseOptions(std::span<const std::string_view> args) {
    ParsedOptions parsed;
    SimOptions& o = parsed.options;
    // For faults the shared lambdas don't find themselves. It returns a copy of the whole result,
    // so a branch can end with "return fail(...)".
    const auto fail = [&parsed](std::string text) {
        parsed.error = std::move(text);
        return parsed;
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view name = args[i];
        std::optional<std::string_view> inline_value;
        // Only names with two dashes are split, and at the first '=', so a value may hold more of
        // them: "--link=/tmp/a=b" gives the name "--link" and the value "/tmp/a=b". The value has
        // to be cut out before `name` is shortened, because both come from the same view.
        if (const auto eq = name.find('=');
            name.starts_with("--") && eq != std::string_view::npos) {
            inline_value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        // For options that stand alone: "--verbose=1" is an error, not a way to switch the option
        // on.
        const auto flag = [&]() {
            if (inline_value) parsed.error = std::string(name) + " takes no value";
            return !inline_value;
        };
        // Filled by take_value and declared outside it, because the branches and their error texts
        // read it afterwards.
        std::string_view value;
        const auto take_value = [&]() {
            if (inline_value) {
                value = *inline_value;
                if (value.empty()) parsed.error = std::string(name) + " needs a value";
                return !value.empty();
            }
            if (i + 1 >= args.size()) {
                parsed.error = std::string(name) + " needs a value";
                return false;
            }
            // Moving `i` on here keeps the loop from reading the value as the next option. The
            // argument is taken whatever it looks like, even with leading dashes.
            value = args[++i];
            if (value.empty()) {
                parsed.error = std::string(name) + " needs a value";
                return false;
            }
            return true;
        };
        // Generic, so the type of the option's own field sets the range: a number too large for
        // that field is refused, not cut down.
        const auto number = [&](auto& out) {
            if (!take_value()) return false;
            if (!ReadNumber(value, out)) {
                parsed.error = std::string(name) + ": not a number: " + std::string(value);
                return false;
            }
            return true;
        };
        const auto millis = [&](Millis& out) {
            // Read as an unsigned 32-bit count, so "-5" is refused before it can become a negative
            // duration; 0 is accepted.
            std::uint32_t count = 0;
            if (!number(count)) return false;
            out = Millis(count);
            return true;
        };

        if (name == "-h" || name == "--help") {
            if (!flag()) return parsed;
            o.help = true;
        } else if (name == "--compact") {
            if (!flag()) return parsed;
            o.model.dialogue = Dialogue::kCompact;
        } else if (name == "--short-live-end") {
            if (!flag()) return parsed;
            o.model.short_live_end = true;
        } else if (name == "--baud-pace") {
            if (!flag()) return parsed;
            o.line.baud_pace = true;
        } else if (name == "--verbose") {
            if (!flag()) return parsed;
            o.verbose = true;
        } else if (name == "--line-end") {
            if (!take_value()) return parsed;
            if (value == "cr") {
                o.model.line_end = LineEnd::kCr;
            } else if (value == "lf") {
                o.model.line_end = LineEnd::kLf;
            } else if (value == "crlf") {
                o.model.line_end = LineEnd::kCrLf;
            } else {
                return fail("--line-end: expected cr, lf or crlf, not " + std::string(value));
            }
        } else if (name == "--interval-ms") {
            if (!millis(o.model.interval)) return parsed;
        } else if (name == "--transfer-timeout-ms") {
            if (!millis(o.model.transfer_timeout)) return parsed;
        } else if (name == "--seed") {
            if (!number(o.model.seed)) return parsed;
            // One seed drives both the readings and the noise bytes, so a run with garbage can be
            // repeated from a single number. The random pieces have their own seed, from
            // --chunk-random.
            o.line.garbage_seed = o.model.seed;
        } else if (name == "--silent") {
            if (!take_value()) return parsed;
            // Checks the letters alone: their order and repeats don't matter, but lower case is
            // refused.
            if (value.find_first_not_of("KRSGE") != std::string_view::npos) {
                return fail("--silent: expected letters of KRSGE, not " + std::string(value));
            }
            o.model.silent_commands = value;
        } else if (name == "--echo-change") {
            if (!take_value()) return parsed;
            // Cleared first, so a second --echo-change replaces the list and doesn't add to it.
            o.model.echo_changed_days.clear();
            std::string_view rest = value;
            // Takes one day per turn. For "3,17" it stores 3, goes on with "17", finds no comma
            // and stops after storing 17. An empty piece, as in "3,,5" or after the comma in "3,",
            // is no number and fails the whole option.
            for (;;) {
                const std::size_t comma = rest.find(',');
                int day = 0;
                if (!ReadNumber(rest.substr(0, comma), day) || day < 1 || day > 31) {
                    return fail("--echo-change: expected days 1 to 31, not " + std::string(value));
                }
                o.model.echo_changed_days.push_back(day);
                if (comma == std::string_view::npos) break;
                rest = rest.substr(comma + 1);
            }
        } else if (name == "--chunk-random") {
            std::uint64_t seed = 0;
            if (!number(seed)) return parsed;
            o.line.chunk_seed = seed;
        } else if (name == "--garbage-every") {
            if (!number(o.line.garbage_every)) return parsed;
            // Accepts 1 up to half of what an unsigned holds, which is 2147483647 when it has 32
            // bits.
            if (o.line.garbage_every == 0 ||
                o.line.garbage_every > std::numeric_limits<unsigned>::max() / 2) {
                return fail("--garbage-every: out of range: " + std::string(value));
            }
        } else if (name == "--drop-after-ms") {
            // Goes through a local because drop_after is optional: unset means no hang-up, while a
            // given 0 is a real time.
            Millis after{};
            if (!millis(after)) return parsed;
            o.drop_after = after;
        } else if (name == "--tcp") {
            if (!take_value()) return parsed;
            std::string_view port_text = value;
            // The last colon parts host from port, since an IPv6 address has colons of its own:
            // "[::1]:5000" gives the host "::1" and the port 5000. With no colon the whole value
            // is the port and tcp_host keeps its default.
            const auto colon = value.rfind(':');
            if (colon != std::string_view::npos) {
                std::string_view host = value.substr(0, colon);
                // The size check keeps a lone "[" or "]" from reaching the substr, where size() -
                // 2 would wrap around.
                if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
                    host = host.substr(1, host.size() - 2);
                }
                o.tcp_host = std::string(host);
                port_text = value.substr(colon + 1);
            }
            int port = -1;
            // An empty host, as in ":5000", is refused and doesn't fall back to the default.
            // Whether the host is a real address isn't checked here.
            if (!ReadNumber(port_text, port) || port < 0 || port > 65535 || o.tcp_host.empty()) {
                return fail("--tcp: expected [HOST:]PORT, not " + std::string(value));
            }
            o.tcp_port = port;
        } else if (name == "--link") {
            if (!take_value()) return parsed;
            o.link_path = value;
        } else if (name == "--log") {
            if (!take_value()) return parsed;
            o.log_path = value;
        } else if (name == "--raw-log") {
            if (!take_value()) return parsed;
            o.raw_log_path = value;
        } else {
            return fail("unknown option: " + std::string(name));
        }
        if (!parsed.error.empty()) return parsed;
    }
    return parsed;
}

}  // namespace ovistat::sim
