// Runs one whole-game test: compiles a game of tests/games from source, runs it with
// `qelmar --headless --virtual-time` and checks what the game file's comments expect:
//
//   // expect: exit N                  the exit status (default 0, or 1 when an error is expected)
//   // expect: error NNNNNN            the engine reports this code ("error NNNNNN: ..." on stderr)
//   // expect: stderr TEXT             standard error contains TEXT
//   // expect: NAME == VALUE           a variable after the run: an integer, a real, a "text" or
//                                      [a list] of the elements of an array
//   // expect: capture ...             what the engine played (games/game_sounds.h)
//   // run: frames N                   run N frame steps at most (default 100)
//   // run: key K                      compile and run with the scramble key K
//   // run: env NAME=VALUE             run with this environment variable (e.g. the headless
//                                      display: QELMAR_HEADLESS_DISPLAY=1280x720 dpi=192)
//   // run: option OPTION              run with this option of qelmar (e.g. --scaling=integer)
//   // input: FRAME EVENT ARGS         a line of scripted input (qelmar --input)
//
// A game with scripted input is also recorded while it runs (--record) and the recording is
// replayed: the replay must leave the same variables.
//   // file: NAME ...                  a sound file made for the game (games/game_sounds.h)
//   // run: screenshot N[,W]           take a screenshot of window W (default 0) after frame step N
//   // expect: pixel X Y == #RRGGBB    a pixel of the screenshot named last above
//
// Every game also goes through the disassembler: the source it writes must compile to the same
// game.
//
// Usage: game_test QELMAR GAME (a folder with game.qms, or a .qms file). Exit status 0 when
// everything holds, 1 when not, 77 (skipped) when the game uses a command that this build of the
// engine does not have yet (`qelmar --unbound-commands`) or a file of the system that it copies
// is not there. A game whose commands all exist never skips: an undefined-command report it did
// not expect fails it.
#include <png.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "games/game_sounds.h"
#include "qmtool/compiler.h"
#include "qmtool/disassembler.h"
#include "support/process.h"
#include "format/compiled_files.h"

namespace fs = std::filesystem;
using namespace qelmar;

namespace {

constexpr int kSkipped = 77;

// A JSON value of the variable dump: enough of JSON for it.
struct Json {
    enum class Kind { Null, Number, Text, List, Object } kind = Kind::Null;
    std::string text; // a number's spelling, or a text
    std::vector<Json> items;
    std::map<std::string, Json> fields;
};

class JsonReader {
  public:
    explicit JsonReader(std::string_view s) : s_(s) {}
    bool read(Json& out) {
        skip();
        if (i_ >= s_.size()) return false;
        char c = s_[i_];
        if (c == '{') {
            out.kind = Json::Kind::Object;
            ++i_;
            skip();
            if (peek('}')) return true;
            do {
                Json key, value;
                skip();
                if (!read(key) || key.kind != Json::Kind::Text || !(skip(), peek(':')) || !read(value)) return false;
                out.fields[key.text] = std::move(value);
                skip();
            } while (peek(','));
            return peek('}');
        }
        if (c == '[') {
            out.kind = Json::Kind::List;
            ++i_;
            skip();
            if (peek(']')) return true;
            do {
                Json value;
                if (!read(value)) return false;
                out.items.push_back(std::move(value));
                skip();
            } while (peek(','));
            return peek(']');
        }
        if (c == '"') {
            out.kind = Json::Kind::Text;
            for (++i_; i_ < s_.size() && s_[i_] != '"'; ++i_) {
                if (s_[i_] != '\\') {
                    out.text.push_back(s_[i_]);
                    continue;
                }
                char e = ++i_ < s_.size() ? s_[i_] : 0;
                if (e == 'n') out.text.push_back('\n');
                else if (e == 't') out.text.push_back('\t');
                else if (e == 'r') out.text.push_back('\r');
                else if (e == 'u' && i_ + 4 < s_.size()) {
                    out.text.push_back(char(std::strtol(std::string(s_.substr(i_ + 1, 4)).c_str(), nullptr, 16)));
                    i_ += 4;
                } else out.text.push_back(e);
            }
            return peek('"');
        }
        out.kind = Json::Kind::Number;
        while (i_ < s_.size() && std::string_view("+-.0123456789eE").find(s_[i_]) != std::string_view::npos)
            out.text.push_back(s_[i_++]);
        return !out.text.empty();
    }

  private:
    void skip() {
        while (i_ < s_.size() && std::isspace(uint8_t(s_[i_]))) ++i_;
    }
    bool peek(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    std::string_view s_;
    size_t i_ = 0;
};

std::string trim(std::string s) {
    size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

struct PixelExpectation {
    size_t screenshot; // index into Expectations::screenshots
    int x, y;
    uint32_t rgb;
    std::string line;
};

struct Expectations {
    std::optional<int> exit_status;
    std::vector<std::string> screenshots; // frame steps, each with a window number or not
    std::vector<PixelExpectation> pixels;
    std::vector<std::string> errors, stderr_texts;
    std::vector<std::pair<std::string, std::string>> variables; // name, expected value
    std::vector<std::string> captures, files;
    int frames = 100;
    std::optional<std::string> key;
    std::string input; // the scripted input, a line per event
    std::vector<std::string> environment, options;
};

bool read_expectations(const std::string& source, Expectations& e) {
    std::istringstream lines(source);
    std::string line;
    while (std::getline(lines, line)) {
        line = trim(line);
        auto after = [&](const char* prefix) -> std::optional<std::string> {
            if (line.rfind(prefix, 0) != 0) return std::nullopt;
            return trim(line.substr(std::strlen(prefix)));
        };
        if (auto x = after("// expect:")) {
            PixelExpectation pixel{e.screenshots.size() - 1, 0, 0, 0, *x};
            if (x->rfind("pixel ", 0) == 0) {
                if (e.screenshots.empty() ||
                    std::sscanf(x->c_str(), "pixel %d %d == #%6x", &pixel.x, &pixel.y, &pixel.rgb) != 3) {
                    std::fprintf(stderr, "cannot read the pixel expectation '%s'\n", x->c_str());
                    return false;
                }
                e.pixels.push_back(pixel);
            } else if (x->rfind("exit ", 0) == 0) e.exit_status = std::atoi(x->c_str() + 5);
            else if (x->rfind("capture ", 0) == 0) e.captures.push_back(trim(x->substr(8)));
            else if (x->rfind("error ", 0) == 0) e.errors.push_back(trim(x->substr(6)));
            else if (x->rfind("stderr ", 0) == 0) e.stderr_texts.push_back(trim(x->substr(7)));
            else if (size_t eq = x->find("=="); eq != std::string::npos)
                e.variables.emplace_back(trim(x->substr(0, eq)), trim(x->substr(eq + 2)));
            else {
                std::fprintf(stderr, "cannot read the expectation '%s'\n", x->c_str());
                return false;
            }
        } else if (auto i = after("// input:")) {
            e.input += *i + "\n";
        } else if (auto f = after("// file:")) {
            e.files.push_back(*f);
        } else if (auto r = after("// run:")) {
            if (r->rfind("frames ", 0) == 0) e.frames = std::atoi(r->c_str() + 7);
            else if (r->rfind("key ", 0) == 0) e.key = trim(r->substr(4));
            else if (r->rfind("screenshot ", 0) == 0) e.screenshots.push_back(trim(r->substr(11)));
            else if (r->rfind("env ", 0) == 0) e.environment.push_back(trim(r->substr(4)));
            else if (r->rfind("option ", 0) == 0) e.options.push_back(trim(r->substr(7)));
            else {
                std::fprintf(stderr, "cannot read the run option '%s'\n", r->c_str());
                return false;
            }
        }
    }
    return true;
}

// The elements the dump holds for a variable, as the texts to compare.
bool same_value(const Json& dumped, const std::string& expected, std::string& shown) {
    Json want;
    JsonReader reader(expected);
    if (!reader.read(want)) {
        shown = "(cannot read the expected value)";
        return false;
    }
    const Json& values = dumped.fields.count("values") ? dumped.fields.at("values") : Json{};
    std::vector<Json> wanted = want.kind == Json::Kind::List ? want.items : std::vector<Json>{want};
    shown = "[";
    for (size_t k = 0; k < values.items.size(); ++k) {
        const Json& v = values.items[k];
        shown += (k ? ", " : "") + (v.kind == Json::Kind::Text ? "\"" + v.text + "\"" : v.text);
    }
    shown += "]";
    if (wanted.size() != values.items.size()) return false;
    for (size_t k = 0; k < wanted.size(); ++k) {
        const Json &w = wanted[k], &v = values.items[k];
        if (w.kind != v.kind) return false;
        if (w.kind == Json::Kind::Text ? w.text != v.text : std::strtod(w.text.c_str(), nullptr) != std::strtod(v.text.c_str(), nullptr))
            return false;
    }
    return true;
}

// An RGB screenshot as written by qelmar; false when it cannot be read.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

bool read_png(const fs::path& path, Picture& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    out.width = int(image.width);
    out.height = int(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
}

std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: game_test QELMAR GAME\n");
        return 2;
    }
    fs::path qelmar_binary = argv[1], game = argv[2];
    fs::path base = fs::is_directory(game) ? game : game.parent_path();
    std::string game_file = fs::is_directory(game) ? qmtool::kGameFileName : game.filename().string();
    auto source = read_file(base / game_file);
    Expectations expect;
    if (!source || !read_expectations(*source, expect)) return 1;

    auto compiled = qmtool::compile_game([&](const std::string& path) { return read_file(base / path); }, game_file,
                                         expect.key);
    if (!compiled.ok()) {
        for (const auto& d : compiled.diagnostics) std::fprintf(stderr, "%s\n", qmtool::to_string(d).c_str());
        return 1;
    }
    bool ok = true;
    auto fail = [&](const std::string& message) {
        std::fprintf(stderr, "%s\n", message.c_str());
        ok = false;
    };
    for (const std::string& difference : qmtool::disassemble(compiled.game, false).differences)
        fail("the disassembled source does not carry this: " + difference);

    // Commands the game uses that the engine does not have yet skip the test.
    test::ProcessResult unbound = test::run_process({qelmar_binary.string(), "--unbound-commands"});
    if (unbound.exit_status != 0) {
        std::fprintf(stderr, "qelmar --unbound-commands failed\n%s", unbound.err.c_str());
        return 1;
    }
    std::istringstream unbound_lines(unbound.out);
    std::string missing;
    for (std::string line; std::getline(unbound_lines, line);) {
        int code = std::atoi(line.c_str());
        for (const auto& script : compiled.game.scripts)
            for (const auto& ins : script.code)
                if (ins.command == code && missing.find(line) == std::string::npos)
                    missing += (missing.empty() ? "" : ", ") + line;
    }
    if (!missing.empty()) {
        std::printf("skipped: the engine does not have these commands yet: %s\n", missing.c_str());
        return kSkipped;
    }

    test::TempFolder folder;
    if (!format::write_game(compiled.game, folder.path())) return 1;
    for (const std::string& file : expect.files) {
        std::string message;
        switch (test::make_game_file(file, folder.path(), message)) {
        case test::FileMade::Made: break;
        case test::FileMade::Missing: std::printf("skipped: %s\n", message.c_str()); return kSkipped;
        case test::FileMade::Malformed: std::fprintf(stderr, "file %s: %s\n", file.c_str(), message.c_str()); return 1;
        }
    }
    fs::path dump = folder / "variables.json", recording = folder / "recording.txt";
    fs::path capture = folder / "capture.wav";
    auto run_game = [&](const fs::path& dump_file, const std::vector<std::string>& extra) {
        std::vector<std::string> args = {qelmar_binary.string(), "--headless", "--virtual-time", "--frames",
                                         std::to_string(expect.frames), "--dump-vars", dump_file.string()};
        if (expect.key) args.insert(args.end(), {"--key", *expect.key});
        if (!expect.captures.empty()) args.insert(args.end(), {"--audio-capture", capture.string()});
        for (size_t k = 0; k < expect.screenshots.size(); ++k)
            args.insert(args.end(), {"--screenshot", expect.screenshots[k] + ":" +
                                                         (folder / ("shot" + std::to_string(k) + ".png")).string()});
        args.insert(args.end(), expect.options.begin(), expect.options.end());
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(folder.path().string());
        return test::run_process(args, {}, expect.environment);
    };
    std::vector<std::string> input_args;
    if (!expect.input.empty()) {
        std::ofstream(folder / "input.txt") << expect.input;
        input_args = {"--input", (folder / "input.txt").string(), "--record", recording.string()};
    }
    test::ProcessResult run = run_game(dump, input_args);

    int status = expect.exit_status.value_or(expect.errors.empty() ? 0 : 1);
    if (run.exit_status != status)
        fail("exit status " + std::to_string(run.exit_status) + ", expected " + std::to_string(status));
    for (const auto& code : expect.errors)
        if (run.err.find("error " + code + ":") == std::string::npos) fail("no report of error " + code);
    for (const auto& text : expect.stderr_texts)
        if (run.err.find(text) == std::string::npos) fail("standard error lacks: " + text);
    if (expect.errors.empty() && expect.stderr_texts.empty() && !run.err.empty()) fail("unexpected output on standard error");

    Json root;
    auto dumped = read_file(dump);
    if (!expect.variables.empty() && (!dumped || !JsonReader(*dumped).read(root))) fail("no variable dump");
    const Json& variables = root.fields.count("variables") ? root.fields.at("variables") : Json{};
    for (const auto& [name, value] : expect.variables) {
        auto symbol = compiled.symbols.find(name, -1);
        int number = name.rfind("$", 0) == 0 ? std::atoi(name.c_str() + 1) : symbol ? symbol->number : -1;
        auto it = variables.fields.find(std::to_string(number));
        if (number < 0 || it == variables.fields.end()) {
            fail(name + ": no such variable in the dump");
            continue;
        }
        std::string shown;
        if (!same_value(it->second, value, shown)) fail(name + " is " + shown + ", expected " + value);
    }
    if (!expect.captures.empty()) {
        std::vector<int16_t> samples;
        std::string message;
        if (!test::read_capture(capture, samples, message)) fail(message);
        else
            for (const auto& line : expect.captures)
                if (std::string failure = test::check_capture(line, samples); !failure.empty()) fail(failure);
    }
    std::vector<std::optional<Picture>> shots(expect.screenshots.size());
    for (size_t k = 0; k < shots.size(); ++k) {
        Picture picture;
        if (read_png(folder / ("shot" + std::to_string(k) + ".png"), picture)) shots[k] = picture;
        else fail("no screenshot after frame step " + expect.screenshots[k]);
    }
    for (const auto& want : expect.pixels) {
        const auto& shot = shots[want.screenshot];
        if (!shot) continue;
        if (want.x < 0 || want.y < 0 || want.x >= shot->width || want.y >= shot->height) {
            fail(want.line + ": outside the screenshot");
            continue;
        }
        const uint8_t* p = &shot->rgb[(size_t(want.y) * size_t(shot->width) + size_t(want.x)) * 3];
        uint32_t got = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        char shown[16];
        std::snprintf(shown, sizeof shown, "#%06X", got);
        if (got != want.rgb) fail(want.line + " (frame step " + expect.screenshots[want.screenshot] + "): is " + shown);
    }
    if (!ok) std::fprintf(stderr, "standard error of qelmar:\n%s", run.err.c_str());

    if (!expect.input.empty()) {
        fs::path replayed = folder / "replayed.json";
        test::ProcessResult replay = run_game(replayed, {"--input", recording.string()});
        auto first = read_file(dump), second = read_file(replayed);
        if (replay.exit_status != run.exit_status || !first || first != second) {
            fail("the recorded session replays differently");
            std::fprintf(stderr, "recording:\n%s\nvariables of the replay:\n%s\nstandard error of the replay:\n%s",
                         read_file(recording).value_or("(none)").c_str(), second.value_or("(none)").c_str(),
                         replay.err.c_str());
        }
    }
    return ok ? 0 : 1;
}
