/*
 * Turns the command-line strings into engine options. parse_command_line walks the arguments once
 * from index 1. It recognises long options, whose value comes after '=' or in the next argument,
 * takes the first other argument as the game and every later one as a game argument. On the first
 * error, --help or --version it returns the text to print and an exit status instead of options.
 * parse_count is the number check the options share.
 */
#include "app/options.h"

#include <charconv>

#include "app/version.h"

namespace qelmar::app {
namespace {

// Accepts only a whole unsigned decimal number: from_chars must consume every character, so '12x',
// an empty string, a leading sign or a value beyond 64 bits all give false.
bool parse_count(const std::string& s, uint64_t& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

} // namespace

std::string usage_text() {
    return "Usage: qelmar [OPTIONS] [GAME] [GAME ARGUMENTS...]\n"
           "Runs a game: GAME is a game folder (default: the current folder) or a packed\n"
           "executable of the engine. A qelmar executable that carries a game runs it, and\n"
           "then its arguments from the first that is not an option are the game's.\n"
           "Every argument after GAME (or after \"--\"), options included, is handed to the\n"
           "game, e.g. /info.\n"
           "\n"
           "Options:\n"
           "  --headless             no window, no audio device, no dialogs\n"
           "  --virtual-time         the clock starts at 0 and moves only when the engine sleeps\n"
           "  --frames N             shut down after N frame steps\n"
           "  --key STRING           key string of the script scramble key (default qmbin)\n"
           "  --dump-vars FILE       write the variables (1000 and above) as JSON at shutdown\n"
           "  --screenshot N[,W]:FILE  after frame step N write the picture game window W\n"
           "                         (default 0) shows, at its logical size, as an RGB PNG\n"
           "                         file (repeatable)\n"
           "  --input FILE           scripted input (keys, mouse, joysticks, text, close), one\n"
           "                         event a line: FRAME EVENT ARGS (docs/input-files.md)\n"
           "  --audio-capture FILE   write what the mixer plays to a WAV file (44 100 Hz, 16-bit\n"
           "                         stereo); with --headless --virtual-time sample k is played\n"
           "                         at clock k / 44.1 ms\n"
           "  --record FILE          write what the player does in the --input format, to replay\n"
           "                         it with --headless --virtual-time --input FILE\n"
           "  --scaling MODE         how the main window's picture is scaled to the window:\n"
           "                         bilinear, nearest, or integer (the largest whole multiple\n"
           "                         that fits, centred with black around it); default: the\n"
           "                         game's settings file (bilinear without one)\n"
           "  --no-alt-enter         Alt+Enter does not switch fullscreen on and off\n"
           "  --no-hidpi             on a high-density display the window system enlarges the\n"
           "                         picture (default: it is drawn at the display's pixels)\n"
           "  --no-window-memory     the main window starts at the game's size, not at the size\n"
           "                         it had when the game last ended\n"
           "  --unbound-commands     list the commands this build does not have yet\n"
           "  --help                 show this text\n"
           "  --version              show the version\n"
           "\n"
           "Exit status: 0 after END, the --frames limit or a closed window; 1 after a fatal\n"
           "error report; 2 for unusable arguments.\n";
}

ParseResult parse_command_line(const std::vector<std::string>& args) {
    Options o;
    bool only_positional = false; // after "--" or GAME every argument is the game's
    // Every failure exits with status 2 and names the problem, then points to --help.
    auto fail = [](std::string message) {
        return ParseResult{std::nullopt, 2, "qelmar: " + message + "\n" + "Try 'qelmar --help'.\n"};
    };
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Only arguments starting with two dashes are options; a single-dash one such as '-x' is
        // taken as GAME or as a game argument.
        if (!only_positional && a.size() > 1 && a[0] == '-' && a[1] == '-') {
            std::string name = a, value;
            bool inline_value = false;
            // '--frames=10' splits at the first '=' into the name '--frames' and the value '10'; a
            // flag such as '--headless=1' still matches by name, and its value is ignored.
            if (auto eq = a.find('='); eq != std::string::npos) {
                name = a.substr(0, eq);
                value = a.substr(eq + 1);
                inline_value = true;
            }
            // Without an inline value the next argument is consumed and i is advanced past it,
            // whatever it looks like: '--key --headless' sets the key to '--headless'. Returns
            // false only when no argument is left.
            auto take = [&](std::string& out) {
                if (inline_value) {
                    out = value;
                    return true;
                }
                if (i + 1 >= args.size()) return false;
                out = args[++i];
                return true;
            };
            if (name == "--") {
                only_positional = true;
            } else if (name == "--help") {
                // --help and --version end parsing at once: options seen before them are dropped,
                // and later arguments are never read.
                return {std::nullopt, 0, usage_text()};
            } else if (name == "--version") {
                return {std::nullopt, 0, std::string("qelmar ") + kVersion + "\n"};
            } else if (name == "--headless") {
                o.headless = true;
            } else if (name == "--virtual-time") {
                o.virtual_time = true;
            } else if (name == "--frames") {
                std::string v;
                uint64_t n;
                // '--frames 0' passes, since parse_count allows 0.
                if (!take(v) || !parse_count(v, n)) return fail("--frames needs a number");
                o.frames = n;
            } else if (name == "--key") {
                // Unlike the file options, an empty key is accepted.
                if (!take(o.key)) return fail("--key needs a value");
            } else if (name == "--dump-vars") {
                if (!take(o.dump_vars) || o.dump_vars.empty()) return fail("--dump-vars needs a file");
            } else if (name == "--input") {
                if (!take(o.input_file) || o.input_file.empty())
                    return fail("--input needs a file");
            } else if (name == "--record") {
                if (!take(o.record_file) || o.record_file.empty())
                    return fail("--record needs a file");
            } else if (name == "--scaling") {
                std::string v;
                if (!take(v)) return fail("--scaling needs bilinear, nearest or integer");
                // Mode names must match exactly, so 'Nearest' is rejected.
                if (v == "bilinear") o.scaling = engine::ScalingChoice::Bilinear;
                else if (v == "nearest") o.scaling = engine::ScalingChoice::Nearest;
                else if (v == "integer") o.scaling = engine::ScalingChoice::Integer;
                else return fail("--scaling needs bilinear, nearest or integer");
            } else if (name == "--no-alt-enter") {
                o.alt_enter = false;
            } else if (name == "--no-hidpi") {
                o.high_density = false;
            } else if (name == "--no-window-memory") {
                o.remember_window = false;
            } else if (name == "--unbound-commands") {
                o.list_unbound = true;
            } else if (name == "--audio-capture") {
                if (!take(o.audio_capture) || o.audio_capture.empty())
                    return fail("--audio-capture needs a file");
            } else if (name == "--screenshot") {
                std::string v;
                Screenshot shot;
                size_t colon = 0;
                uint64_t window = 0;
                // The value is split at its first colon: '5:shot.png' gives step 5, window 0 and
                // file 'shot.png'. A missing colon, or nothing after it, fails.
                if (!take(v) || (colon = v.find(':')) == std::string::npos || colon + 1 == v.size())
                    return fail("--screenshot needs N[,W]:FILE.png (N a frame step from 1)");
                std::string step = v.substr(0, colon);
                // An optional ',W' before the colon picks the window: in '5,2:a.png' the step part
                // '5,2' yields window 2 and is cut back to '5'.
                if (size_t comma = step.find(','); comma != std::string::npos) {
                    if (!parse_count(step.substr(comma + 1), window) || window > 3)
                        return fail("--screenshot: the window W is 0 to 3");
                    step.resize(comma);
                }
                // Step 0 is refused because frame steps are counted from 1.
                if (!parse_count(step, shot.frame) || shot.frame == 0)
                    return fail("--screenshot needs N[,W]:FILE.png (N a frame step from 1)");
                shot.window = int(window);
                shot.file = v.substr(colon + 1);
                o.screenshots.push_back(shot);
            } else {
                // The message quotes the whole argument, inline value included.
                return fail("unknown option '" + a + "'");
            }
        } else if (!only_positional) {
            o.game = a;
            only_positional = true;
        } else {
            o.game_arguments.push_back(a);
        }
    }
    // At most eight game arguments are kept; extras are dropped without an error, so ten arguments
    // leave the first eight.
    if (o.game_arguments.size() > 8) o.game_arguments.resize(8);
    return {o, 0, {}};
}

} // namespace qelmar::app
