/*
 * Compiles a game, made of a game file and the script files it lists, into a format::Game, or into
 * a list of diagnostics when anything is wrong. Compiler::run goes through fixed phases in order:
 * read the game file's directives, load the listed scripts, collect every variable declaration
 * from every file, choose the table of command names, turn each script's statements into
 * instructions, then check every label that was used. All phases share files_ (index 0 is the game
 * file), scripts_, symbols_, variables_ and labels_, and every error is only recorded, so one run
 * reports as many problems as it can. finish sorts the diagnostics and builds a game only when
 * there are none.
 */
#include "qmtool/compiler.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "common/sjis.h"
#include "qmtool/default_catalogue.h"
#include "qmtool/expression.h"
#include "qmtool/language.h"
#include "qmtool/lexer.h"
#include "qmtool/source_text.h"
#include "format/command_definitions.h"
#include "format/system_variables.h"

namespace qelmar::qmtool {

// Formats a diagnostic as "file:line:column: message", for example "game.txt:3:5: unknown command
// 'FOO'".
std::string to_string(const Diagnostic& d) {
    return d.file + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + ": " + d.message;
}

namespace {

// A command's code by its name (UTF-8).
using CommandCodes = std::map<std::string, int, std::less<>>;

// Maps each command's UTF-8 name to its index in the table. Unnamed entries, such as the gaps that
// resizing the table leaves, are skipped so that no statement can name them. emplace keeps the
// first code when two commands share a name.
CommandCodes command_codes_of(const std::vector<format::CommandDef>& commands) {
    CommandCodes codes;
    for (size_t code = 0; code < commands.size(); ++code)
        if (!commands[code].name.empty()) codes.emplace(sjis_to_utf8(commands[code].name), int(code));
    return codes;
}

// Made once: a compiler is made for each game (and thousands of times a second when fuzzed).
const CommandCodes& default_command_codes() {
    // A function-local static is built on the first call only, so every compiler that uses the
    // default table shares one map.
    static const CommandCodes codes = command_codes_of(format::default_command_definitions());
    return codes;
}

// The limits of the engine's loaders.
using format::kMaxCommands, format::kMaxDimensions, format::kMaxElements, format::kMaxErrorTexts,
    format::kMaxFrameThreadMode, format::kMaxLabels, format::kMaxScripts, format::kMaxTitleLength,
    format::kMaxVariableNumber, format::kMaxWindowHeight, format::kMaxWindowWidth,
    format::kMinWindowHeight, format::kMinWindowWidth;

// Declared variables without @number are numbered upwards from here; finish also uses 999 as the
// floor of the highest variable number.
constexpr int kFirstVariable = 1000;
// arguments refuses an instruction as soon as it holds more than this many arguments.
constexpr int kMaxArguments = 255;

// Numbers start at 1. Every line keeps at least one token, the End token, so tokens[0] can be read
// without a check and every parser stops at End.
struct Line {
    int number = 0;
    std::string text;
    std::vector<Token> tokens; // just the End token for a blank line or one that did not lex
};

// One loaded file with its path as it was read; it is also the file name that diagnostics report.
struct SourceFile {
    std::string path;
    std::vector<Line> lines;
};

// A position in the sources, for messages.
struct Where {
    int file = 0;
    const Line* line = nullptr;
};

// A token's place: its line and the offset in it.
struct Place {
    // offset is a byte offset into the line's text; check_window_size reports width and height
    // errors at it.
    Where where;
    size_t offset = 0;
};

// A value given in an annotation: @name(value, ...).
struct AnnotationValue {
    // Either a whole number or a decoded text, depending on is_text. offset points at the value so
    // that a range error can name it.
    bool is_text = false;
    int64_t number = 0;
    std::string text; // Shift-JIS
    size_t offset = 0;
};
// offset is where the @name token starts, for errors that concern the whole annotation.
struct Annotation {
    std::string name;
    std::vector<AnnotationValue> values;
    size_t offset = 0;
};

// self marks the game file's own code. Entries without @number take their place in the list as
// their number in game_level.
struct ScriptEntry {
    int file = -1; // the source file (-1 when it could not be read)
    bool self = false;
    bool numbered = false;                  // @number gave its number
    std::optional<std::string> stored_path; // @path: the path the script list stores
    format::Script script;
    Where where;
};

// open is the IF or LOOP whose last number record gets the closing instruction's index.
// open_branch is the IF or conditional ELSE whose slot-1 record gets the next ELSE's index.
// plain_else forbids any further ELSE.
struct Block {
    bool is_if = true;
    size_t open = 0;                  // the IF or LOOP instruction
    std::optional<size_t> open_branch; // the IF or else-if whose next-branch record is open
    bool plain_else = false;
    Where where;
    size_t offset = 0;
};

// Uses are only checked after every script is compiled, so a label may be used before it is
// defined, in any script.
struct PendingLabelUse {
    LabelUse use;
    Where where;
};

// A declaration whose text initializer is compiled once every name is known.
struct PendingInitializer {
    // record indexes variables_; token is where the initializer's expression starts on the line;
    // script is the script whose local names the expression may use.
    size_t record = 0;
    int script = -1;
    size_t token = 0;
    Where where;
};

// Built for a single call of run: run moves the collected diagnostics, scripts, variables and
// labels out into the result.
class Compiler {
  public:
    // read_ is kept as a reference, so the reader must outlive the compiler.
    Compiler(const SourceReader& read, const std::optional<std::string>& key) : read_(read), key_(key) {}

    // Only an unreadable game file ends the run early. Each later phase needs the ones before it:
    // declarations needs the script numbers from game_level, compile_script needs all symbols and
    // command_names, and check_labels needs all labels.
    CompileResult run(const std::string& game_file) {
        if (!load(game_file, {})) return finish();
        game_level();
        check_window_size();
        load_scripts();
        declarations();
        command_names();
        for (ScriptEntry& entry : scripts_)
            if (entry.file >= 0) compile_script(entry);
        check_labels();
        return finish();
    }

  private:
    // ---- messages ----

    void error(const Where& w, size_t offset, std::string message) {
        // Goes through w.file into files_, so every Where must name a file that is already loaded.
        Diagnostic d;
        d.file = files_[size_t(w.file)].path;
        d.line = w.line ? w.line->number : 1;
        // utf8_column turns the byte offset into a column; one is added so that columns count from
        // 1.
        d.column = int(w.line ? utf8_column(w.line->text, offset) + 1 : 1);
        d.message = std::move(message);
        diagnostics_.push_back(std::move(d));
    }
    // Returns false, so that a parser can report an error and give up in one statement.
    bool fail(const Where& w, size_t offset, std::string message) {
        error(w, offset, std::move(message));
        return false;
    }
    bool fail_at(const Where& w, const Token& t, std::string message) {
        return fail(w, t.begin, std::move(message));
    }

    // ---- files ----

    bool load(const std::string& path, const Where& from) {
        // read_ gives no text when the file cannot be read.
        auto text = read_(path);
        SourceFile file;
        file.path = path;
        if (!text) {
            if (files_.empty()) {
                diagnostics_.push_back({path, 1, 1, "cannot read the game file"});
            } else {
                // A script's read error points at the first token of the game-file line that
                // listed the script.
                error(from, from.line ? from.line->tokens[0].begin : 0,
                      "cannot read the script file '" + path + "'");
            }
            return false;
        }
        std::string_view rest = *text;
        // Drops a UTF-8 byte order mark, so that the first token lexes and columns count
        // correctly.
        if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
        int number = 0;
        while (!rest.empty() || number == 0) {
            size_t end = rest.find('\n');
            Line line;
            line.number = ++number;
            line.text = std::string(rest.substr(0, end));
            // Removes the carriage return of CRLF line ends.
            if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
            file.lines.push_back(std::move(line));
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
        // Lexing starts only after the file is stored, so that &line points into files_. The Line
        // pointers keep working when files_ grows, because growing moves each SourceFile and a
        // moved vector keeps its buffer of lines.
        files_.push_back(std::move(file));
        SourceFile& f = files_.back();
        int index = int(files_.size()) - 1;
        for (Line& line : f.lines) {
            LexError lex;
            if (!tokenize(line.text, line.tokens, lex)) {
                error({index, &line}, lex.offset, lex.message);
                // A line that failed to lex keeps only an End token, so later passes treat it as
                // blank and give no second error for it.
                line.tokens.assign(1, Token{});
            }
        }
        return true;
    }

    // ---- small parsers ----

    static std::string_view word(const Line& line) {
        // The first token's name, or an empty view; it is used to sort lines into declarations,
        // directives and statements.
        const Token& t = line.tokens[0];
        return t.kind == TokenKind::Name ? std::string_view(t.text) : std::string_view();
    }

    // Reads an optional '-' token and then an Integer token. Base 0 lets strtoull accept 0x and
    // leading-zero forms.
    bool integer(const Where& w, const std::vector<Token>& t, size_t& pos, int64_t& value) {
        bool negative = t[pos].is("-");
        if (negative) ++pos;
        if (t[pos].kind != TokenKind::Integer) return fail_at(w, t[pos], "a whole number is expected");
        errno = 0;
        uint64_t magnitude = std::strtoull(t[pos].text.c_str(), nullptr, 0);
        // strtoull sets errno to ERANGE when the magnitude is larger than 2^64 - 1.
        if (errno != 0) return fail_at(w, t[pos], "the number does not fit in 64 bits");
        ++pos;
        // The negation is done on unsigned values, so that "-9223372036854775808" (magnitude 2^63)
        // becomes INT64_MIN without signed overflow.
        value = int64_t(negative ? uint64_t(0) - magnitude : magnitude);
        return true;
    }

    bool in_range(const Where& w, size_t offset, int64_t v, int64_t low, int64_t high,
                  const std::string& what) {
        // The message reads, for example, "the entry must be from 0 to 255".
        if (v >= low && v <= high) return true;
        return fail(w, offset, what + " must be from " + std::to_string(low) + " to " + std::to_string(high));
    }

    // A whole number from `low` to `high`; `what` names it in the message.
    bool ranged_integer(const Where& w, const std::vector<Token>& t, size_t& pos, int64_t low, int64_t high,
                const std::string& what, int64_t& value) {
        // The offset is taken before integer moves pos, so a range error points at the start of
        // the number, including any '-'.
        size_t at = t[pos].begin;
        return integer(w, t, pos, value) && in_range(w, at, value, low, high, what);
    }

    bool plain_text(const Where& w, const Token& t, std::string& out) {
        // Only texts quoted with " or ' are plain; tokens with other delimiters are refused.
        if (t.kind != TokenKind::Text || (t.delimiter != '"' && t.delimiter != '\''))
            return fail_at(w, t, "a quoted text is expected");
        TextError e;
        // e.offset counts from the start of the text's content, so the 1 steps over the opening
        // quote.
        if (!decode_plain(t.text, out, e)) return fail(w, t.begin + 1 + e.offset, e.message);
        return true;
    }

    // A name token or a quoted text, as Shift-JIS.
    bool name_or_text(const Where& w, const Token& t, std::string& out) {
        if (t.kind == TokenKind::Name) {
            TextError e;
            // A bare name is converted to Shift-JIS through encode_literal, and its error offsets
            // count from the start of the name.
            if (!encode_literal(t.text, out, e)) return fail(w, t.begin + e.offset, e.message);
            return true;
        }
        return plain_text(w, t, out);
    }

    bool expect_end(const Where& w, const std::vector<Token>& t, size_t pos) {
        if (t[pos].kind == TokenKind::End) return true;
        // Quotes the token as it is written in the source, not its decoded text.
        return fail_at(w, t[pos], "unexpected '" + token_text(w, t[pos]) + "'");
    }

    std::string token_text(const Where& w, const Token& t) {
        // Without a line, the token's own text stands in for its spelling.
        return w.line ? w.line->text.substr(t.begin, t.end - t.begin) : t.text;
    }

    bool annotation(const Where& w, const std::vector<Token>& t, size_t& pos, Annotation& a) {
        // Resets a, so a reused Annotation keeps no values from before.
        a = {};
        a.name = t[pos].text;
        a.offset = t[pos].begin;
        ++pos;
        // Values are read only when '(' directly touches the name. "@number(3)" takes 3, while
        // "@number (3)" leaves "(3)" for the caller, where expect_end usually refuses it.
        if (!t[pos].is("(") || t[pos].begin != t[pos - 1].end) return true;
        ++pos;
        // Values are numbers or quoted texts, separated by commas; "@a()" has no values and a
        // trailing comma as in "@a(1,)" is accepted. A missing ')' ends in integer's "a whole
        // number is expected" at End.
        while (!t[pos].is(")")) {
            AnnotationValue v;
            v.offset = t[pos].begin;
            if (t[pos].kind == TokenKind::Text) {
                v.is_text = true;
                if (!plain_text(w, t[pos], v.text)) return false;
                ++pos;
            } else if (!integer(w, t, pos, v.number)) {
                return false;
            }
            a.values.push_back(std::move(v));
            if (t[pos].is(",")) ++pos;
            else if (!t[pos].is(")")) return fail_at(w, t[pos], "',' or ')' is expected");
        }
        ++pos;
        return true;
    }

    // One number of an annotation, within a range.
    bool annotation_number(const Where& w, const Annotation& a, int64_t low, int64_t high, int64_t& out) {
        // Also refuses a text value, such as @number("3").
        if (a.values.size() != 1 || a.values[0].is_text)
            return fail(w, a.offset, "@" + a.name + " takes one number");
        out = a.values[0].number;
        return in_range(w, a.values[0].offset, out, low, high, "@" + a.name);
    }

    // ---- the game file ----

    void game_level() {
        // Only directive lines are handled here. Blank lines and declarations are skipped, and any
        // other line counts as code, which makes the game file itself a script. An error in a
        // directive ends only that line.
        std::vector<ScriptEntry> listed;
        SourceFile& game = files_[0];
        bool has_code = false;
        for (const Line& line : game.lines) {
            Where w{0, &line};
            std::string_view first = word(line);
            if (line.tokens[0].kind == TokenKind::End || one_of(kScopes, first)) continue;
            if (!one_of(kDirectives, first)) {
                has_code = true;
                continue;
            }
            const auto& t = line.tokens;
            // Each directive handler starts at token 1, just after the directive's word.
            size_t pos = 1;
            if (first == "config") config(w, t, pos);
            else if (first == "script") script_directive(w, t, pos, listed);
            else if (first == "scramble_key") {
                std::string key;
                // The key is read from t[1] and must be the last token on the line.
                if (plain_text(w, t[1], key) && expect_end(w, t, 2)) scramble_key_ = key;
            } else if (first == "summary") summary(w, t, pos);
            else if (first == "commands") commands_directive(w, t, pos);
            else if (first == "command") command_directive(w, t, pos);
            else if (first == "errors") {
                bool none;
                // "errors none" empties the list and "errors default" brings back the default
                // texts; both throw away any error line that came before.
                if (default_or_none(w, t, none)) errors_ = none ? decltype(errors_)() : default_error_texts();
            } else if (first == "error") error_directive(w, t, pos);
            else if (first == "runtime_error") runtime_error(w, t, pos);
            else if (first == "keytable") pairs(w, t, pos, 255, 0, 255, [&](int64_t k, int64_t v) { key_table_[size_t(k)] = uint8_t(v); });
            else if (first == "label_buckets") label_buckets(w, t, pos);
            else if (first == "option") option(w, t, pos);
            else if (first == "system_variables") {
                bool none;
                // With "none", declarations starts with no system variables at all.
                if (default_or_none(w, t, none)) default_system_variables_ = !none;
            }
        }
        // The game file's own code is a script: where a `script` statement without a file puts
        // it, else first.
        bool self_listed = std::any_of(listed.begin(), listed.end(), [](const ScriptEntry& e) { return e.self; });
        // A game file with code that was not listed becomes the first script. A game file with no
        // code, and not listed, is no script at all.
        if (has_code && !self_listed) {
            ScriptEntry self;
            self.self = true;
            self.file = 0;
            self.script.path = utf8_to_sjis(game.path);
            listed.insert(listed.begin(), self);
        }
        for (size_t k = 0; k < listed.size(); ++k)
            if (!listed[k].numbered) listed[k].script.number = uint16_t(k);
        scripts_ = std::move(listed);
    }

    bool default_or_none(const Where& w, const std::vector<Token>& t, bool& none) {
        // Both forms take exactly one word after the directive.
        if (t[1].kind != TokenKind::Name || (t[1].text != "none" && t[1].text != "default"))
            return fail_at(w, t[1], "'none' or 'default' is expected");
        none = t[1].text == "none";
        return expect_end(w, t, 2);
    }

    // NAME=value pairs, separated by commas.
    template <class F> void key_values(const Where& w, const std::vector<Token>& t, size_t& pos, F&& each) {
        // each reads the value and moves pos itself. When it returns false (after reporting), the
        // rest of the line is dropped.
        while (t[pos].kind != TokenKind::End) {
            if (t[pos].kind != TokenKind::Name || !t[pos + 1].is("=")) {
                fail_at(w, t[pos], "NAME=value is expected");
                return;
            }
            const Token& key = t[pos];
            pos += 2;
            if (!each(key)) return;
            if (t[pos].is(",")) ++pos;
            else if (t[pos].kind != TokenKind::End) {
                fail_at(w, t[pos], "',' is expected");
                return;
            }
        }
    }

    // Reads "k=v, k=v, ...". store runs only once both numbers are in range; pairs stored before
    // an error stay stored.
    template <class F>
    void pairs(const Where& w, const std::vector<Token>& t, size_t& pos, int64_t max_key, int64_t low,
               int64_t high, F&& store) {
        while (t[pos].kind != TokenKind::End) {
            int64_t k = 0, v = 0;
            if (!ranged_integer(w, t, pos, 0, max_key, "the entry", k)) return;
            if (!t[pos].is("=")) {
                fail_at(w, t[pos], "'=' is expected");
                return;
            }
            ++pos;
            if (!ranged_integer(w, t, pos, low, high, "the value", v)) return;
            store(k, v);
            if (t[pos].is(",")) ++pos;
            else if (!expect_end(w, t, pos)) return;
        }
    }

    // Diagnostics stop finish from building a game, so a value half-written before an error never
    // reaches the output.
    void config(const Where& w, const std::vector<Token>& t, size_t& pos) {
        format::Configuration& c = config_;
        key_values(w, t, pos, [&](const Token& key) {
            const std::string& k = key.text;
            auto int32 = [&](int32_t& field) {
                int64_t v = 0;
                // INT32_MIN to UINT32_MAX lets a value be written as unsigned: 4294967295 passes
                // through uint32_t and is stored as -1.
                if (!ranged_integer(w, t, pos, INT32_MIN, UINT32_MAX, k, v)) return false;
                field = int32_t(uint32_t(v));
                return true;
            };
            // Reads "(n, n, ...)" into count bytes of file_source_options starting at first:
            // image_order fills 0 to 4, sound_order 5 and 6, file_extra 7 to 11.
            auto bytes = [&](size_t first, size_t count) {
                if (!t[pos].is("(")) return fail_at(w, t[pos], "(" + std::to_string(count) + " numbers) are expected");
                ++pos;
                for (size_t n = 0; n < count; ++n) {
                    int64_t v = 0;
                    if (!ranged_integer(w, t, pos, 0, 255, k, v)) return false;
                    c.file_source_options[first + n] = uint8_t(v);
                    // pos++ steps past whatever token is there, so the error points at t[pos - 1].
                    if (n + 1 < count && !t[pos++].is(",")) return fail_at(w, t[pos - 1], "',' is expected");
                }
                if (!t[pos].is(")")) return fail_at(w, t[pos], "')' is expected");
                ++pos;
                return true;
            };
            if (k == "width" || k == "height") {
                (k == "width" ? width_at_ : height_at_) = Place{w, t[pos].begin};
                return int32(k == "width" ? c.width : c.height);
            }
            if (k == "show") return int32(c.show_at_first_frame);
            if (k == "frame_thread") {
                int64_t v = 0;
                if (!ranged_integer(w, t, pos, 0, kMaxFrameThreadMode, k, v)) return false;
                c.frame_thread_mode = int32_t(v);
                return true;
            }
            if (k == "debug") return int32(c.debug_mode);
            if (k == "sound") return int32(c.sound_option);
            if (k == "window") return int32(c.window_option);
            if (k == "window_creation") return int32(c.window_creation_option);
            if (k == "stored1") return int32(c.stored_options[0]);
            if (k == "stored2") return int32(c.stored_options[1]);
            if (k == "stored3") return int32(c.stored_options[2]);
            if (k == "image_order") return bytes(0, 5);
            if (k == "sound_order") return bytes(5, 2);
            if (k == "file_extra") return bytes(7, 5);
            if (k == "title") {
                std::string title;
                if (!plain_text(w, t[pos], title)) return false;
                // The limit counts bytes of the decoded text, not characters.
                if (title.size() > kMaxTitleLength)
                    return fail_at(w, t[pos], "the title has at most " +
                                                  std::to_string(kMaxTitleLength) + " bytes");
                ++pos;
                c.title = title;
                return true;
            }
            // Any other key ends the directive's line.
            return fail_at(w, key, "unknown configuration value '" + k + "'");
        });
    }

    // The window size is 0 x 0 (the desktop's size) or within the engine's bounds; width and
    // height may be given on different lines, so they are checked together at the end.
    void check_window_size() {
        // Only 0 x 0 skips the check. A single zero is checked like any other value, so width=0
        // with height=600 still fails on the width.
        const format::Configuration& c = config_;
        if (c.width == 0 && c.height == 0) return;
        auto check = [&](int32_t value, int32_t low, int32_t high, const Place& at,
                         const std::string& what) {
            if (value >= low && value <= high) return;
            error(at.where, at.offset,
                  what + " must be from " + std::to_string(low) + " to " + std::to_string(high) +
                      " (width and height 0: the desktop's size)");
        };
        check(c.width, kMinWindowWidth, kMaxWindowWidth, width_at_, "the width");
        check(c.height, kMinWindowHeight, kMaxWindowHeight, height_at_, "the height");
    }

    void script_directive(const Where& w, const std::vector<Token>& t, size_t& pos,
                          std::vector<ScriptEntry>& listed) {
        // A quoted path lists another file. With no path, the line puts the game file's own code
        // at this place in the list.
        ScriptEntry entry;
        entry.where = w;
        if (t[pos].kind == TokenKind::Text) {
            std::string path;
            if (!plain_text(w, t[pos], path)) return;
            if (path.empty()) {
                fail_at(w, t[pos], "the script's file name is empty");
                return;
            }
            // The path is kept in Shift-JIS; load_scripts converts it to UTF-8 to open the file.
            entry.script.path = path;
            ++pos;
        } else {
            entry.self = true;
            entry.file = 0;
            entry.script.path = utf8_to_sjis(files_[0].path);
            // This runs after the entry is filled in, but the entry is dropped, so a second self
            // line gets only the error.
            if (std::any_of(listed.begin(), listed.end(), [](const ScriptEntry& e) { return e.self; })) {
                fail_at(w, t[0], "the game file is listed twice");
                return;
            }
        }
        // @path changes the path that the script list stores, @number fixes the script's number,
        // @value sets its value, and @nofile (with no parentheses) marks it as having no bytecode.
        while (t[pos].kind == TokenKind::Annotation) {
            Annotation a;
            if (!annotation(w, t, pos, a)) return;
            int64_t v = 0;
            if (a.name == "path") {
                if (a.values.size() != 1 || !a.values[0].is_text) {
                    fail(w, a.offset, "@path takes one text");
                    return;
                }
                entry.stored_path = a.values[0].text;
            } else if (a.name == "number") {
                if (!annotation_number(w, a, 0, 65535, v)) return;
                entry.script.number = uint16_t(v);
                entry.numbered = true;
            } else if (a.name == "value") {
                if (!annotation_number(w, a, INT32_MIN, INT32_MAX, v)) return;
                entry.script.value = int32_t(v);
            } else if (a.name == "nofile" && a.values.empty()) {
                entry.script.has_bytecode = false;
            } else {
                fail(w, a.offset, "unknown annotation @" + a.name + " here");
                return;
            }
        }
        if (!expect_end(w, t, pos)) return;
        // The limit counts the entries listed so far in this directive's list.
        if (listed.size() >= size_t(kMaxScripts)) {
            fail_at(w, t[0], "a game has at most " + std::to_string(kMaxScripts) + " scripts");
            return;
        }
        listed.push_back(std::move(entry));
    }

    void summary(const Where& w, const std::vector<Token>& t, size_t& pos) {
        // highest is checked against the largest variable number; count and version take any
        // 32-bit value.
        key_values(w, t, pos, [&](const Token& key) {
            int64_t v = 0;
            if (key.text == "highest") {
                if (!ranged_integer(w, t, pos, 0, kMaxVariableNumber, key.text, v)) return false;
                highest_ = int32_t(v);
                return true;
            }
            if (!ranged_integer(w, t, pos, INT32_MIN, INT32_MAX, key.text, v)) return false;
            if (key.text == "count") summary_count_ = int32_t(v);
            else if (key.text == "version") version_ = int32_t(v);
            else return fail_at(w, key, "unknown summary value '" + key.text + "'");
            return true;
        });
    }

    // commands none | default | N (the default table cut to N commands, or extended with empty
    // ones).
    void commands_directive(const Where& w, const std::vector<Token>& t, size_t& pos) {
        int64_t count = 0;
        // "default" takes the whole default table; "none" leaves an empty one.
        if (t[pos].kind == TokenKind::Name && (t[pos].text == "none" || t[pos].text == "default")) {
            count = t[pos++].text == "none" ? 0 : int64_t(format::default_command_definitions().size());
        } else if (!ranged_integer(w, t, pos, 0, kMaxCommands, "the number of commands", count)) {
            return;
        }
        if (!expect_end(w, t, pos)) return;
        // The table is rebuilt from the default one every time, so a command line that came
        // earlier is lost. "commands 5" keeps codes 0 to 4, and a larger count adds unnamed
        // definitions.
        commands_ = format::default_command_definitions();
        commands_.resize(size_t(count));
        commands_changed_ = true;
    }

    // label_buckets B=V, ..., empty=V: entries of the bucket table; "empty" sets every bucket
    // that no label's hash starts.
    void label_buckets(const Where& w, const std::vector<Token>& t, size_t& pos) {
        // The bucket stays -1 for "empty", and that sets the value used for every bucket no label
        // starts. Later entries for the same bucket replace earlier ones.
        while (t[pos].kind != TokenKind::End) {
            int64_t bucket = -1, v = 0;
            if (t[pos].kind == TokenKind::Name && t[pos].text == "empty") ++pos;
            else if (!ranged_integer(w, t, pos, 0, 255, "the bucket", bucket)) return;
            if (!t[pos].is("=")) {
                fail_at(w, t[pos], "'=' is expected");
                return;
            }
            ++pos;
            if (!ranged_integer(w, t, pos, INT32_MIN, INT32_MAX, "the bucket's start", v)) return;
            if (bucket < 0) empty_buckets_ = int32_t(v);
            else bucket_overrides_[int(bucket)] = int32_t(v);
            if (t[pos].is(",")) ++pos;
            else if (!expect_end(w, t, pos)) return;
        }
    }

    void command_directive(const Where& w, const std::vector<Token>& t, size_t& pos) {
        // Form: command CODE NAME, ARG[:KIND[:RANGE]], .... An argument without ':' keeps kind 0
        // and range class 0.
        int64_t code = 0;
        if (!ranged_integer(w, t, pos, 0, kMaxCommands - 1, "the command code", code)) return;
        format::CommandDef def;
        if (!name_or_text(w, t[pos], def.name)) return;
        ++pos;
        while (t[pos].kind != TokenKind::End) {
            format::ArgumentDef arg{"", 0, 0};
            if (!name_or_text(w, t[pos], arg.name)) return;
            ++pos;
            if (t[pos].is(":")) {
                ++pos;
                if (t[pos].kind == TokenKind::Name) {
                    // A kind name is replaced by its index in kKindNames; a number gives the kind
                    // byte directly.
                    auto it = std::find(kKindNames.begin(), kKindNames.end(), t[pos].text);
                    if (it == kKindNames.end()) {
                        fail_at(w, t[pos], "the kind is num, str, raw or a number");
                        return;
                    }
                    arg.kind = uint8_t(it - kKindNames.begin());
                    ++pos;
                } else {
                    int64_t kind = 0;
                    if (!ranged_integer(w, t, pos, 0, 255, "the kind", kind)) return;
                    arg.kind = uint8_t(kind);
                }
                if (t[pos].is(":")) {
                    ++pos;
                    int64_t range = 0;
                    if (!ranged_integer(w, t, pos, 0, 255, "the range class", range)) return;
                    arg.range_class = uint8_t(range);
                }
            }
            def.arguments.push_back(std::move(arg));
            if (t[pos].is(",")) ++pos;
            else if (!expect_end(w, t, pos)) return;
        }
        if (def.arguments.size() > 255) {
            fail_at(w, t[0], "a command defines at most 255 arguments");
            return;
        }
        // The table grows to code + 1 when needed. The gap is filled with unnamed definitions,
        // which command_codes_of skips.
        if (commands_.size() <= size_t(code)) commands_.resize(size_t(code) + 1);
        commands_[size_t(code)] = std::move(def);
        commands_changed_ = true;
    }

    void error_directive(const Where& w, const std::vector<Token>& t, size_t& pos) {
        // Replacing the text of a code that already has one never counts against kMaxErrorTexts;
        // only new codes do.
        int64_t code = 0;
        if (!ranged_integer(w, t, pos, INT32_MIN, INT32_MAX, "the error code", code)) return;
        std::string text;
        if (!plain_text(w, t[pos], text) || !expect_end(w, t, pos + 1)) return;
        for (auto& [existing, old] : errors_) {
            if (existing == code) {
                old = text;
                return;
            }
        }
        if (errors_.size() >= size_t(kMaxErrorTexts)) {
            fail_at(w, t[0],
                    "a game has at most " + std::to_string(kMaxErrorTexts) + " error texts");
            return;
        }
        errors_.emplace_back(int32_t(code), text);
    }

    void runtime_error(const Where& w, const std::vector<Token>& t, size_t& pos) {
        int64_t n = 0;
        // Numbers 0 to 36 match the 37 entries of runtime_errors_.
        if (!ranged_integer(w, t, pos, 0, 36, "the error number", n)) return;
        std::string text;
        if (!plain_text(w, t[pos], text) || !expect_end(w, t, pos + 1)) return;
        runtime_errors_[size_t(n)] = text;
    }

    void option(const Where& w, const std::vector<Token>& t, size_t& pos) {
        // The type byte given here is used by every number record the compiler makes and is the
        // default type of NAME:number arguments.
        key_values(w, t, pos, [&](const Token& key) {
            int64_t v = 0;
            if (key.text != "number_record_type") return fail_at(w, key, "unknown option '" + key.text + "'");
            if (!ranged_integer(w, t, pos, 0, 255, key.text, v)) return false;
            number_record_type_ = uint8_t(v);
            return true;
        });
    }

    // ---- scripts and declarations ----

    void load_scripts() {
        // The game file is already loaded as file 0, so a self entry only takes its @path.
        for (ScriptEntry& entry : scripts_) {
            if (entry.self) {
                if (entry.stored_path) entry.script.path = *entry.stored_path;
                continue;
            }
            // The file is opened from the listed path, with backslashes turned into slashes; @path
            // only replaces the stored path afterwards.
            std::string file = sjis_to_utf8(entry.script.path);
            std::replace(file.begin(), file.end(), '\\', '/');
            if (entry.stored_path) entry.script.path = *entry.stored_path;
            // On failure entry.file stays -1, and run then skips the script.
            if (!load(file, entry.where)) continue;
            entry.file = int(files_.size()) - 1;
            for (const Line& line : files_.back().lines) {
                // Directives are only obeyed in the game file, so they are reported here;
                // compile_script skips these lines.
                if (one_of(kDirectives, word(line)))
                    error({entry.file, &line}, line.tokens[0].begin, "'" + std::string(word(line)) + "' belongs in the game file");
            }
        }
    }

    // The first script compiled from this file, or -1 when the file is no script, such as a game
    // file without code.
    int script_of_file(int file) const {
        for (const ScriptEntry& e : scripts_)
            if (e.file == file) return e.script.number;
        return -1;
    }

    void declarations() {
        // Default system variables come first in variables_, and the records that pending refers
        // to are indexed after them.
        if (default_system_variables_) variables_ = format::default_system_variables();
        std::vector<PendingInitializer> pending;
        // Declarations are read from the game file first, then from each script file in list
        // order; e > 0 leaves out the game file, which is already first.
        std::vector<int> order{0};
        for (const ScriptEntry& e : scripts_)
            if (e.file > 0) order.push_back(e.file);
        for (int file : order) {
            for (const Line& line : files_[size_t(file)].lines) {
                if (one_of(kScopes, word(line))) declaration({file, &line}, pending);
            }
        }
        // Types are registered only once every declaration is known.
        for (const auto& v : variables_) symbols_.record_type(v.number, v.type);
        // Text initializers are compiled here, after all files' declarations, so they may name
        // variables declared later or in other files.
        for (const PendingInitializer& p : pending) {
            const auto& t = p.where.line->tokens;
            size_t pos = p.token;
            Operand value;
            if (!expression(p.where, t, pos, p.script, value)) continue;
            // Any is accepted, since its type is only known at run time.
            if (value.type != StaticType::Str && value.type != StaticType::Any) {
                fail_at(p.where, t[p.token], "a text variable's initial value is a text");
                continue;
            }
            // The annotations after the expression were already applied in declaration; they are
            // only stepped over here so that the line's end can be checked.
            if (!annotations_only(p.where, t, pos)) continue;
            if (value.code.size() > 0xFFFF) {
                fail_at(p.where, t[p.token], "the initial value compiles to more than 65535 bytes");
                continue;
            }
            variables_[p.record].text = format::Expr::from_bytes(value.code);
        }
    }

    // Only annotations may follow (they were read with the declaration's head).
    bool annotations_only(const Where& w, const std::vector<Token>& t, size_t pos) {
        while (t[pos].kind == TokenKind::Annotation) {
            Annotation a;
            if (!annotation(w, t, pos, a)) return false;
        }
        return expect_end(w, t, pos);
    }

    // Form: SCOPE TYPE NAME[dim]... [= value] @annotations. The scope byte is 1 for global, 2 for
    // local and 3 for system; the type byte is 1 for int, 2 for real and 3 for str.
    void declaration(const Where& w, std::vector<PendingInitializer>& pending) {
        const auto& t = w.line->tokens;
        std::string scope = t[0].text;
        format::VariableDecl v;
        v.scope = scope == "global" ? 1 : scope == "local" ? 2 : 3;
        static const std::map<std::string, uint8_t, std::less<>> types = {{"int", 1}, {"real", 2}, {"str", 3}};
        auto type = t[1].kind == TokenKind::Name ? types.find(t[1].text) : types.end();
        if (type == types.end()) {
            fail_at(w, t[1], "int, real or str is expected");
            return;
        }
        v.type = type->second;
        size_t pos = 2;
        const Token& name = t[pos];
        int number = -1;
        if (v.scope == 3) {
            // A system variable is named either by $number up to 65535 or by its SYS. name, which
            // system_variable_number turns into a number (negative when unknown).
            if (name.kind == TokenKind::VarNumber && name.number <= 65535) number = int(name.number);
            else if (name.kind == TokenKind::Name) number = system_variable_number(name.text);
            if (number < 0) {
                fail_at(w, name, "a system variable is named by SYS.NAME or $number");
                return;
            }
        } else if (name.kind != TokenKind::Name || name.text.rfind("SYS.", 0) == 0) {
            fail_at(w, name, "a variable name is expected");
            return;
        }
        ++pos;
        while (t[pos].is("[")) {
            int64_t size = 0;
            ++pos;
            // Dimensions may reach UINT32_MAX here; elements_fit then refuses zero and totals that
            // are too large.
            if (!ranged_integer(w, t, pos, 0, UINT32_MAX, "a dimension", size)) return;
            if (!t[pos].is("]")) {
                fail_at(w, t[pos], "']' is expected");
                return;
            }
            ++pos;
            v.dims.push_back(uint32_t(size));
        }
        if (v.dims.size() > size_t(kMaxDimensions)) {
            fail_at(w, name,
                    "a variable has at most " + std::to_string(kMaxDimensions) + " dimensions");
            return;
        }
        std::optional<size_t> initializer;
        if (t[pos].is("=")) {
            ++pos;
            initializer = pos;
            if (v.type == 3) {
                // Skip the expression; it is compiled once all names are declared.
                while (t[pos].kind != TokenKind::End && t[pos].kind != TokenKind::Annotation) ++pos;
            } else if (v.type == 1) {
                // An int initializer must be a literal whole number.
                if (!integer(w, t, pos, v.integer)) return;
            } else {
                bool negative = t[pos].is("-");
                if (negative) ++pos;
                if (t[pos].kind != TokenKind::Integer && t[pos].kind != TokenKind::Real) {
                    fail_at(w, t[pos], "a number is expected");
                    return;
                }
                // A real initializer is a literal with an optional leading '-'.
                v.real = std::strtod(t[pos].text.c_str(), nullptr);
                if (negative) v.real = -v.real;
                ++pos;
            }
        }
        std::optional<int64_t> owner;
        bool pinned = false;
        // Annotations apply in order, so @type before @bits decides whether @bits is allowed.
        while (t[pos].kind == TokenKind::Annotation) {
            Annotation a;
            if (!annotation(w, t, pos, a)) return;
            int64_t value = 0;
            if (a.name == "number") {
                if (!annotation_number(w, a, 0, 65535, value)) return;
                number = int(value);
                pinned = true;
            } else if (a.name == "kind") {
                if (!annotation_number(w, a, 0, 255, value)) return;
                v.kind = uint8_t(value);
            } else if (a.name == "owner") {
                if (!annotation_number(w, a, 0, 65535, value)) return;
                owner = value;
            } else if (a.name == "type") {
                if (!annotation_number(w, a, 0, 255, value)) return;
                v.type = uint8_t(value);
            } else if (a.name == "scope" && v.scope == 1) {
                // A scope byte that no scope has: the engine never initializes the record.
                if (!annotation_number(w, a, 0, 255, value)) return;
                v.scope = uint8_t(value);
            } else if (a.name == "bits" && v.type == 2) {
                if (!annotation_number(w, a, INT64_MIN, INT64_MAX, value)) return;
                // Stores the 64-bit pattern as it is: @bits(4607182418800017408) gives the real
                // 1.0.
                std::memcpy(&v.real, &value, sizeof v.real);
            } else {
                fail(w, a.offset, "unknown annotation @" + a.name + " here");
                return;
            }
        }
        if (!expect_end(w, t, pos)) return;
        // This runs after @type and @scope, so a type or scope outside 1 to 3 skips the element
        // check.
        if (!elements_fit(w, name, v)) return;
        // An initial value was parsed for the declared type, so one that @type changes is refused.
        if (initializer && v.type != type->second) {
            fail_at(w, t[*initializer], "a variable of @type " + std::to_string(v.type) + " has no initial value");
            return;
        }
        int file_script = script_of_file(w.file);
        // A local without @owner belongs to the script compiled from its own file.
        if (scope == "local" && !owner) {
            if (file_script < 0) {
                fail_at(w, t[0], "a local variable of the game file needs the game file's script or @owner");
                return;
            }
            owner = file_script;
        }
        v.owner = uint16_t(owner.value_or(0));
        // System variables keep their number and are not entered in symbols_.
        if (scope != "system") {
            // Variables without @number take the next free number, and next_number_ moves past any
            // pinned number. For example, after a first global at 1000, a global with
            // @number(2000) makes the next automatic number 2001.
            if (!pinned) number = next_number_++;
            next_number_ = std::max(next_number_, number + 1);
            // Pinned numbers stop at 65535, so only an automatic number can pass it.
            if (number > 65535) {
                fail_at(w, name, "no variable numbers are left");
                return;
            }
            VariableSymbol symbol{number, v.type};
            // Locals are entered per owning script, so the same name may be declared in different
            // scripts.
            bool fresh = scope != "local" ? symbols_.declare_global(name.text, symbol)
                                          : symbols_.declare_local(int(v.owner), name.text, symbol);
            if (!fresh) {
                fail_at(w, name, "'" + name.text + "' is declared twice");
                return;
            }
        }
        v.number = uint16_t(number);
        variables_.push_back(v);
        if (initializer && v.type == 3)
            pending.push_back({variables_.size() - 1, scope == "local" ? int(v.owner) : file_script, *initializer, w});
    }

    // A variable that the engine fills (a type and a scope it knows) has 1 to 4 000 000 elements.
    bool elements_fit(const Where& w, const Token& name, const format::VariableDecl& v) {
        // Only variables that the engine fills, with a type and a scope from 1 to 3, are checked.
        if (v.type < 1 || v.type > 3 || v.scope < 1 || v.scope > 3) return true;
        // With no dimensions the count stays 1. With a limit of 4 000 000, [2000][3000] fails once
        // the count reaches 6 000 000.
        int64_t count = 1;
        for (uint32_t size : v.dims) {
            if (size == 0) return fail_at(w, name, "a dimension is at least 1");
            count *= size; // at most 4 000 000 times 2^32: no overflow
            if (count > kMaxElements)
                return fail_at(w, name, "a variable has at most " + std::to_string(kMaxElements) +
                                            " elements");
        }
        return true;
    }

    // Must run after every command and commands directive and before any statement is compiled. An
    // unchanged table shares the static map, and a changed one gets its own.
    void command_names() {
        if (commands_changed_) {
            own_command_codes_ = command_codes_of(commands_);
            command_codes_ = &own_command_codes_;
        } else {
            command_codes_ = &default_command_codes();
        }
    }

    bool expression(const Where& w, const std::vector<Token>& t, size_t& pos, int script, Operand& out) {
        std::vector<LabelUse> uses;
        ExprScope scope{symbols_, script, &uses};
        ExprError e;
        if (!parse_expression(t, pos, scope, out, e)) return fail(w, e.offset, e.message);
        // Each label use keeps the line it was used on, so that check_labels can point at it.
        for (auto& use : uses) label_uses_.push_back({use, w});
        return true;
    }

    // ---- code ----

    struct LineAnnotations {
        // line resets the line numbering, flag is the instruction's flag byte, and message gives
        // TEXTWAIT's identifier.
        std::optional<int32_t> line;
        std::optional<uint8_t> flag;
        std::optional<std::pair<uint32_t, uint32_t>> message;
    };
    struct ArgumentAnnotations {
        // type and assignment replace an argument's record type and its assignment operator.
        std::optional<uint8_t> type, assignment;
    };

    // Reads annotations: those of an argument go to `arg` (when there is one), the others to the
    // statement.
    bool annotations(const Where& w, const std::vector<Token>& t, size_t& pos, ArgumentAnnotations* arg,
                     LineAnnotations& line) {
        while (t[pos].kind == TokenKind::Annotation) {
            Annotation a;
            if (!annotation(w, t, pos, a)) return false;
            int64_t v = 0;
            // @type and @assign are only accepted where an argument is being read; anywhere else
            // they fall through to "unknown annotation".
            if ((a.name == "type" || a.name == "assign") && arg) {
                if (!annotation_number(w, a, 0, 255, v)) return false;
                (a.name == "type" ? arg->type : arg->assignment) = uint8_t(v);
            } else if (a.name == "line") {
                if (!annotation_number(w, a, INT32_MIN, INT32_MAX, v)) return false;
                line.line = int32_t(v);
            } else if (a.name == "flag") {
                if (!annotation_number(w, a, 0, 255, v)) return false;
                line.flag = uint8_t(v);
            } else if (a.name == "message") {
                if (a.values.size() != 2 || a.values[0].is_text || a.values[1].is_text)
                    return fail(w, a.offset, "@message takes two numbers");
                for (const auto& value : a.values)
                    if (!in_range(w, value.offset, value.number, INT32_MIN, UINT32_MAX, "@message")) return false;
                line.message = {uint32_t(a.values[0].number), uint32_t(a.values[1].number)};
            } else {
                return fail(w, a.offset, "unknown annotation @" + a.name + " here");
            }
        }
        return true;
    }

    // Per-script state. explicit_ifskip holds the index of the last instruction only while that
    // instruction is an explicit IFSKIP, because emit clears it.
    struct Builder {
        ScriptEntry& entry;
        std::vector<Block> blocks;
        int32_t line_offset = 0;
        uint32_t messages = 0;
        std::optional<size_t> explicit_ifskip;
        std::vector<format::Instruction>& code() { return entry.script.code; }
    };

    void compile_script(ScriptEntry& entry) {
        // Each script starts with no open blocks, no line offset and its message count at 0.
        Builder b{entry, {}, 0, 0, std::nullopt};
        const SourceFile& file = files_[size_t(entry.file)];
        for (const Line& line : file.lines) {
            Where w{entry.file, &line};
            const Token& first = line.tokens[0];
            // Declaration and directive lines were handled by earlier passes.
            if (first.kind == TokenKind::End || one_of(kScopes, word(line)) || one_of(kDirectives, word(line))) continue;
            statement(b, w);
        }
        // Blocks left open when the file ends are reported at their IF or LOOP.
        for (const Block& block : b.blocks)
            error(block.where, block.offset, block.is_if ? "this IF has no IFEND" : "this LOOP has no LOOPEND");
    }

    void statement(Builder& b, const Where& w) {
        const auto& t = w.line->tokens;
        size_t pos = 0;
        if (t[0].is("*")) {
            label(b, w);
            return;
        }
        // A leading '!' compiles the command through the plain argument form, even for IF, LOOP,
        // ELSE and the others, so it opens, closes and patches no block.
        bool flat = t[0].is("!");
        if (flat) ++pos;
        int code;
        if (t[pos].kind == TokenKind::AtNumber) {
            // A command given as @number may use any code up to 255, even one the table does not
            // define.
            if (t[pos].number > 255) {
                fail_at(w, t[pos], "command codes go from 0 to 255");
                return;
            }
            code = int(t[pos].number);
        } else if (t[pos].kind == TokenKind::Name) {
            auto it = command_codes_->find(t[pos].text);
            if (it == command_codes_->end()) {
                fail_at(w, t[pos], "unknown command '" + t[pos].text + "'");
                return;
            }
            code = it->second;
        } else {
            fail_at(w, t[pos], "a command, a label or a declaration is expected");
            return;
        }
        ++pos;
        format::Instruction ins;
        ins.command = uint8_t(code);
        LineAnnotations la;
        bool ok = true;
        if (flat) {
            ok = arguments(b, w, t, pos, code, ins, la);
        } else {
            switch (code) {
            case codes::kIf:
            case codes::kElse:
            case codes::kLoop: ok = opening(b, w, t, pos, code, ins, la); break;
            case codes::kIfEnd:
            case codes::kLoopEnd: ok = closing(b, w, t, pos, code, la); break;
            case codes::kLet: ok = let(b, w, t, pos, ins, la); break;
            case codes::kGosub: ok = gosub(b, w, t, pos, ins, la); break;
            case codes::kReturn: ok = return_values(b, w, t, pos, ins, la); break;
            case codes::kTextWait: ok = text_wait(b, w, t, pos, ins, la); break;
            default: ok = arguments(b, w, t, pos, code, ins, la); break;
            }
        }
        if (!ok) return;
        if (la.line) b.line_offset = *la.line - w.line->number;
        if (la.flag) ins.flag = *la.flag;
        ins.line = w.line->number + b.line_offset;
        // ELSE, IFEND and LOOPEND are emitted by their own handlers, which patch the number
        // records of the block first.
        if (!flat && code == codes::kElse) {
            else_branch(b, w, t[0], ins);
            return;
        }
        if (!flat && (code == codes::kIfEnd || code == codes::kLoopEnd)) {
            close_block(b, w, t[0], code, ins);
            return;
        }
        emit(b, ins);
        // Recorded after emit, because emit clears explicit_ifskip.
        if (code == codes::kIfSkip) b.explicit_ifskip = b.code().size() - 1;
        if (!flat && (code == codes::kIf || code == codes::kLoop))
            b.blocks.push_back({code == codes::kIf, b.code().size() - 1, b.code().size() - 1, false, w, t[0].begin});
    }

    void emit(Builder& b, format::Instruction ins) {
        // Any emitted instruction clears the mark, so it can only stand for the most recent
        // instruction.
        b.code().push_back(std::move(ins));
        b.explicit_ifskip.reset();
    }

    // A number record whose number_field is later set to the index of an instruction in the
    // script.
    format::Argument number_record(uint8_t slot) {
        format::Argument a;
        a.slot = slot;
        a.type = number_record_type_;
        a.number_field = 0;
        return a;
    }

    bool opening(Builder& b, const Where& w, const std::vector<Token>& t, size_t& pos, int code,
                 format::Instruction& ins, LineAnnotations& la) {
        // An IF needs a condition. A LOOP without a count gets the constant -1. An ELSE without a
        // condition gets no arguments, which later marks it as the plain ELSE.
        if (t[pos].kind == TokenKind::End || t[pos].kind == TokenKind::Annotation) {
            if (code == codes::kIf) return fail_at(w, t[pos], "IF needs a condition");
            if (code == codes::kLoop) {
                format::Argument count;
                count.code = format::Expr::integer(-1);
                ins.arguments.push_back(count);
                ins.arguments.push_back(number_record(1));
            }
            return annotations(w, t, pos, nullptr, la) && expect_end(w, t, pos);
        }
        Operand value;
        if (!expression(w, t, pos, script_number(b), value)) return false;
        // A text is refused; Any is let through.
        if (value.type == StaticType::Str) return fail_at(w, t[0], "the condition or count is a number");
        ArgumentAnnotations aa;
        if (!annotations(w, t, pos, &aa, la) || !expect_end(w, t, pos)) return false;
        format::Argument a;
        a.slot = 0;
        a.type = aa.type.value_or(expression_type_of(value, false));
        a.code = format::Expr::from_bytes(value.code);
        ins.arguments.push_back(a);
        ins.arguments.push_back(number_record(1));
        // IF has slot 1 for its next branch and slot 2 for its IFEND. A conditional ELSE and a
        // LOOP have only slot 1, for the next branch or the LOOPEND.
        if (code == codes::kIf) ins.arguments.push_back(number_record(2));
        return true;
    }

    bool closing(Builder&, const Where& w, const std::vector<Token>& t, size_t& pos, int,
                 LineAnnotations& la) {
        return annotations(w, t, pos, nullptr, la) && expect_end(w, t, pos);
    }

    // Trace: IF c at 0, X at 1, then ELSE d emits IFSKIP at 2 and the ELSE at 3, and the IF's slot
    // 1 becomes 3. Then Y at 4, and a plain ELSE emits IFSKIP at 5 and the ELSE at 6, and record
    // 3's slot 1 becomes 6.
    void else_branch(Builder& b, const Where& w, const Token& at, format::Instruction& ins) {
        if (b.blocks.empty() || !b.blocks.back().is_if) {
            fail_at(w, at, "ELSE without IF");
            return;
        }
        Block& block = b.blocks.back();
        if (block.plain_else) {
            fail_at(w, at, "ELSE after the block's last ELSE");
            return;
        }
        // The branch before ends with an IFSKIP unless its last statement is one.
        if (!b.explicit_ifskip || *b.explicit_ifskip + 1 != b.code().size()) {
            format::Instruction skip;
            skip.command = codes::kIfSkip;
            skip.line = ins.line;
            emit(b, skip);
        }
        // The index the ELSE is about to take.
        uint32_t here = uint32_t(b.code().size());
        if (block.open_branch) b.code()[*block.open_branch].arguments[1].number_field = here;
        bool has_condition = !ins.arguments.empty();
        emit(b, ins);
        if (has_condition) block.open_branch = b.code().size() - 1;
        else {
            block.open_branch.reset();
            block.plain_else = true;
        }
    }

    // The block is copied before pop_back, since the reference would no longer be valid after it.
    void close_block(Builder& b, const Where& w, const Token& at, int code, format::Instruction& ins) {
        bool is_if = code == codes::kIfEnd;
        if (b.blocks.empty() || b.blocks.back().is_if != is_if) {
            fail_at(w, at, is_if ? "IFEND without IF" : "LOOPEND without LOOP");
            return;
        }
        Block block = b.blocks.back();
        b.blocks.pop_back();
        // The closing instruction's own index: for IF c, X, IFEND, the IF's slot 2 becomes 2.
        uint32_t here = uint32_t(b.code().size());
        b.code()[block.open].arguments[is_if ? 2 : 1].number_field = here;
        emit(b, ins);
    }

    int script_number(const Builder& b) const { return b.entry.script.number; }

    // The generic form: NAME=value, NAME:number, @slot=value, and a first value without a name
    // for slot 0.
    bool arguments(Builder& b, const Where& w, const std::vector<Token>& t, size_t& pos, int code,
                   format::Instruction& ins, LineAnnotations& la) {
        // def is null for a code past the table, such as @200. Then names cannot be looked up,
        // only @slot works, and the kind is 255, so no type checks are made.
        const std::vector<format::CommandDef>& defs = commands();
        const format::CommandDef* def = size_t(code) < defs.size() ? &defs[size_t(code)] : nullptr;
        if (!annotations(w, t, pos, nullptr, la)) return false;
        while (t[pos].kind != TokenKind::End) {
            format::Argument a;
            const Token& start = t[pos];
            // A name or @slot counts as an argument name only when ':' or an assignment operator
            // follows it. Otherwise the token starts a value, allowed only as the first argument,
            // in slot 0.
            bool named = (start.kind == TokenKind::Name || start.kind == TokenKind::AtNumber) &&
                         (t[pos + 1].is(":") || assignment_of(t[pos + 1]) >= 0);
            int slot = 0;
            if (named) {
                if (start.kind == TokenKind::AtNumber) {
                    if (start.number > 255) return fail_at(w, start, "slots go from 0 to 255");
                    slot = int(start.number);
                } else {
                    slot = slot_of(def, start.text);
                    if (slot < 0)
                        return fail_at(w, start, (def ? sjis_to_utf8(def->name) : "@" + std::to_string(code)) +
                                                     " has no argument '" + start.text + "'");
                }
                ++pos;
            } else if (!ins.arguments.empty()) {
                return fail_at(w, start, "NAME=value is expected");
            }
            a.slot = uint8_t(slot);
            ArgumentAnnotations aa;
            // NAME:number stores the number itself in the record, with no expression.
            if (named && t[pos].is(":")) {
                ++pos;
                int64_t v = 0;
                if (!ranged_integer(w, t, pos, INT32_MIN, UINT32_MAX, "the number", v)) return false;
                a.number_field = uint32_t(v);
                if (!annotations(w, t, pos, &aa, la)) return false;
                a.type = aa.type.value_or(number_record_type_);
                a.assignment = aa.assignment.value_or(0);
            } else {
                if (named) a.assignment = uint8_t(assignment_of(t[pos++]));
                Operand value;
                if (!expression(w, t, pos, script_number(b), value)) return false;
                // 255 stands for an unknown kind, which matches no check below.
                uint8_t kind = def && size_t(slot) < def->arguments.size() ? def->arguments[size_t(slot)].kind : 255;
                // A variable stands for itself where a command writes a result or reads an element.
                if (!value.is_variable && kind == format::kNumeric && value.type == StaticType::Str)
                    return fail_at(w, start, "this argument is a number, not a text (num() converts)");
                if (!value.is_variable && kind == format::kString &&
                    (value.type == StaticType::Int || value.type == StaticType::Real))
                    return fail_at(w, start, "this argument is a text, not a number (str() converts)");
                if (!annotations(w, t, pos, &aa, la)) return false;
                // The slot's kind lets expression_type_of choose a text or a number record type.
                a.type = aa.type.value_or(expression_type_of(value, kind == format::kString));
                if (aa.assignment) a.assignment = *aa.assignment;
                a.code = format::Expr::from_bytes(value.code);
            }
            ins.arguments.push_back(std::move(a));
            // The argument is pushed first, so the 256th argument is the one refused.
            if (ins.arguments.size() > kMaxArguments) return fail_at(w, start, "too many arguments");
            if (t[pos].is(",")) ++pos;
            else if (t[pos].kind != TokenKind::End) return fail_at(w, t[pos], "',' is expected");
        }
        return true;
    }

    // Gives the operator's index in kAssignmentOperators, which becomes the argument's assignment
    // byte, or -1.
    static int assignment_of(const Token& t) {
        if (t.kind != TokenKind::Punct) return -1;
        for (size_t k = 0; k < kAssignmentOperators.size(); ++k)
            if (t.text == kAssignmentOperators[k]) return int(k);
        return -1;
    }

    // Names are compared as exact UTF-8 strings, with case counting, and the first matching slot
    // wins.
    static int slot_of(const format::CommandDef* def, const std::string& name) {
        if (!def) return -1;
        for (size_t s = 0; s < def->arguments.size(); ++s)
            if (sjis_to_utf8(def->arguments[s].name) == name) return int(s);
        return -1;
    }

    // The target goes in slot 0 with the operator's index as its assignment byte, and the value
    // goes in slot 1.
    bool let(Builder& b, const Where& w, const std::vector<Token>& t, size_t& pos, format::Instruction& ins,
             LineAnnotations& la) {
        Operand target, value;
        const Token& start = t[pos];
        if (!expression(w, t, pos, script_number(b), target)) return false;
        if (!target.is_variable) return fail_at(w, start, "LET assigns to a variable");
        ArgumentAnnotations target_aa, value_aa;
        if (!annotations(w, t, pos, &target_aa, la)) return false;
        int op = assignment_of(t[pos]);
        if (op < 0) return fail_at(w, t[pos], "an assignment operator is expected");
        const Token& op_token = t[pos++];
        if (!expression(w, t, pos, script_number(b), value)) return false;
        if (!annotations(w, t, pos, &value_aa, la) || !expect_end(w, t, pos)) return false;
        StaticType target_type = static_type_of(target.variable_type);
        if (target_type == StaticType::Str && (value.type == StaticType::Int || value.type == StaticType::Real))
            return fail_at(w, op_token, "a text variable takes a text (str() converts)");
        // A value of type Any passes both checks.
        if ((target_type == StaticType::Int || target_type == StaticType::Real) && value.type == StaticType::Str)
            return fail_at(w, op_token, "a number variable takes a number (num() converts)");
        // Indices 0 and 1 are the operators that the message names, = and +=.
        if (target_type == StaticType::Str && op > 1)
            return fail_at(w, op_token, "a text variable takes only = and +=");
        format::Argument a, v;
        a.slot = 0;
        a.type = target_aa.type.value_or(target_record_type(target.variable_type));
        a.assignment = uint8_t(op);
        a.code = format::Expr::from_bytes(target.code);
        v.slot = 1;
        v.type = value_aa.type.value_or(expression_type_of(value, target_type == StaticType::Str));
        v.code = format::Expr::from_bytes(value.code);
        ins.arguments = {a, v};
        return true;
    }

    // A call parameter or return value at its position.
    bool position_value(Builder& b, const Where& w, const std::vector<Token>& t, size_t& pos, int position,
                        bool call, format::Instruction& ins, LineAnnotations& la) {
        // Positions count from 1. The value's slot depends on its position and its static type.
        if (position > kMaxCallPositions) return fail_at(w, t[pos], "at most 16 values");
        Operand value;
        if (!expression(w, t, pos, script_number(b), value)) return false;
        ArgumentAnnotations aa;
        if (!annotations(w, t, pos, &aa, la)) return false;
        format::Argument a;
        a.slot = uint8_t(call ? gosub_slot(position, value.type) : return_slot(position, value.type));
        a.type = aa.type.value_or(expression_type_of(value, value.type == StaticType::Str));
        a.code = format::Expr::from_bytes(value.code);
        ins.arguments.push_back(std::move(a));
        return true;
    }

    bool gosub(Builder& b, const Where& w, const std::vector<Token>& t, size_t& pos, format::Instruction& ins,
               LineAnnotations& la) {
        std::vector<LabelUse> uses;
        ExprScope scope{symbols_, script_number(b), &uses};
        ExprError e;
        Operand target;
        const Token& start = t[pos];
        // Only a unary operand is read for the target, so the '(' of the parameter list is left
        // unread.
        if (!parse_unary(t, pos, scope, target, e)) return fail(w, e.offset, e.message);
        for (auto& use : uses) label_uses_.push_back({use, w});
        if (target.type == StaticType::Int || target.type == StaticType::Real)
            return fail_at(w, start, "GOSUB calls a label: *NAME or a text");
        format::Argument label;
        label.type = expression_type_of(target, true);
        label.code = format::Expr::from_bytes(target.code);
        ins.arguments.push_back(label);
        int positions = 0;
        if (t[pos].is("(")) {
            ++pos;
            if (!t[pos].is(")")) {
                // An empty position, as in "GOSUB *L(a,,b)", adds no argument but still counts, so
                // that call has 3 positions.
                while (true) {
                    ++positions;
                    if (!t[pos].is(",") && !t[pos].is(")") &&
                        !position_value(b, w, t, pos, positions, true, ins, la))
                        return false;
                    if (t[pos].is(",")) {
                        ++pos;
                        continue;
                    }
                    if (t[pos].is(")")) break;
                    return fail_at(w, t[pos], "',' or ')' is expected");
                }
            }
            // Steps past the closing ')'.
            ++pos;
        }
        if (!annotations(w, t, pos, nullptr, la) || !expect_end(w, t, pos)) return false;
        // Catches the count when the positions beyond 16 are empty and position_value never ran
        // for them.
        if (positions > kMaxCallPositions) return fail_at(w, start, "at most 16 call parameters");
        // The instruction's flag carries the number of positions, empty ones included.
        ins.flag = uint8_t(positions);
        return true;
    }

    bool return_values(Builder& b, const Where& w, const std::vector<Token>& t, size_t& pos,
                       format::Instruction& ins, LineAnnotations& la) {
        int positions = 0;
        // "RETURN a,,b" counts 3 positions with nothing in the second, and "RETURN a," counts 2.
        if (t[pos].kind != TokenKind::End && t[pos].kind != TokenKind::Annotation) {
            while (true) {
                ++positions;
                bool empty = t[pos].is(",") || t[pos].kind == TokenKind::End || t[pos].kind == TokenKind::Annotation;
                if (!empty && !position_value(b, w, t, pos, positions, false, ins, la)) return false;
                if (!t[pos].is(",")) break;
                ++pos;
            }
        }
        if (!annotations(w, t, pos, nullptr, la) || !expect_end(w, t, pos)) return false;
        if (positions > kMaxCallPositions) return fail_at(w, t[0], "at most 16 return values");
        ins.flag = uint8_t(positions);
        return true;
    }

    bool text_wait(Builder& b, const Where& w, const std::vector<Token>& t, size_t& pos,
                   format::Instruction& ins, LineAnnotations& la) {
        if (!annotations(w, t, pos, nullptr, la) || !expect_end(w, t, pos)) return false;
        // The first eight bytes of the record identify the message: its number in the script.
        auto [first, second] = la.message ? *la.message : std::pair<uint32_t, uint32_t>{++b.messages, 0};
        format::Argument a;
        // The identifier is split into bytes, lowest first: message 258 gives slot 2, reserved 1,
        // type 0 and assignment 0.
        a.slot = uint8_t(first);
        a.reserved = uint8_t(first >> 8);
        a.type = uint8_t(first >> 16);
        a.assignment = uint8_t(first >> 24);
        a.number_field = second;
        ins.arguments.push_back(a);
        return true;
    }

    void label(Builder& b, const Where& w) {
        const auto& t = w.line->tokens;
        const Token& name = t[1];
        // The name must touch the '*' and be either a name or a text.
        if (name.begin != t[0].end || (name.kind != TokenKind::Name && name.kind != TokenKind::Text)) {
            fail_at(w, t[0], "a label name is expected right after *");
            return;
        }
        format::LabelDecl l;
        if (!name_or_text(w, name, l.name)) return;
        if (l.name.size() > 255) {
            fail_at(w, name, "a label name has at most 255 bytes");
            return;
        }
        // A label marks the index of the next instruction, in its own script.
        l.instruction = int32_t(b.code().size());
        l.script = b.entry.script.number;
        int if_depth = 0, loop_depth = 0;
        // Depths count the IF and LOOP blocks still open, capped at 255. @if, @loop, @at, @script
        // and @hash override them.
        for (const Block& block : b.blocks) (block.is_if ? if_depth : loop_depth)++;
        l.if_depth = uint8_t(std::min(if_depth, 255));
        l.loop_depth = uint8_t(std::min(loop_depth, 255));
        size_t pos = 2;
        while (t[pos].kind == TokenKind::Annotation) {
            Annotation a;
            if (!annotation(w, t, pos, a)) return;
            int64_t v = 0;
            if (a.name == "if" || a.name == "loop") {
                if (!annotation_number(w, a, 0, 255, v)) return;
                (a.name == "if" ? l.if_depth : l.loop_depth) = uint8_t(v);
            } else if (a.name == "at") {
                if (!annotation_number(w, a, INT32_MIN, INT32_MAX, v)) return;
                l.instruction = int32_t(v);
            } else if (a.name == "script") {
                if (!annotation_number(w, a, 0, 65535, v)) return;
                l.script = uint16_t(v);
            } else if (a.name == "hash") {
                if (!annotation_number(w, a, 0, UINT32_MAX, v)) return;
                l.hash = uint32_t(v);
            } else {
                fail(w, a.offset, "unknown annotation @" + a.name + " here");
                return;
            }
        }
        if (!expect_end(w, t, pos)) return;
        if (labels_.size() >= size_t(kMaxLabels)) {
            fail_at(w, name, "a game has at most " + std::to_string(kMaxLabels) + " labels");
            return;
        }
        // Label names share one set over all scripts, so a name may be defined only once in the
        // whole game.
        if (!label_names_.insert(l.name).second) {
            fail_at(w, name, "the label *" + sjis_to_utf8(l.name) + " is defined twice");
            return;
        }
        labels_.push_back(std::move(l));
    }

    void check_labels() {
        // Uses are compared with the Shift-JIS names of all labels only after every script is
        // compiled.
        for (const auto& [use, where] : label_uses_)
            if (!label_names_.count(use.name))
                error(where, use.offset, "unknown label *" + sjis_to_utf8(use.name));
    }

    // ---- the result ----

    CompileResult finish() {
        CompileResult result;
        result.diagnostics = std::move(diagnostics_);
        // Sorted by the order files were loaded, then by line and column; stable_sort keeps the
        // report order of errors at the same place.
        std::stable_sort(result.diagnostics.begin(), result.diagnostics.end(),
                         [this](const Diagnostic& a, const Diagnostic& b) {
                             if (a.file != b.file) return file_rank(a.file) < file_rank(b.file);
                             return a.line != b.line ? a.line < b.line : a.column < b.column;
                         });
        // Any diagnostic means no game is built.
        if (!result.diagnostics.empty()) return result;
        format::Game& g = result.game;
        g.config = config_;
        // The key passed to compile_game comes before the scramble_key directive, and "qmbin" is
        // used when neither is given.
        g.key = key_ ? *key_ : scramble_key_ ? *scramble_key_ : "qmbin";
        g.configuration_only = scripts_.empty();
        if (commands_changed_) g.commands = std::move(commands_);
        else g.commands = format::default_command_definitions();
        g.runtime_error_texts.assign(runtime_errors_.begin(), runtime_errors_.end());
        g.key_table = key_table_;
        g.error_texts = errors_;
        g.version = version_;
        g.summary_count = summary_count_;
        // Without summary highest=, the highest variable number is the largest declared one, or at
        // least 999.
        int32_t highest = 999;
        for (const auto& v : variables_) highest = std::max<int32_t>(highest, v.number);
        g.highest_variable = highest_.value_or(highest);
        for (ScriptEntry& e : scripts_) g.scripts.push_back(std::move(e.script));
        g.variables = std::move(variables_);
        g.labels = std::move(labels_);
        // The bucket table is stored only when a directive changed it, starting from the table
        // computed from the labels.
        if (!bucket_overrides_.empty() || empty_buckets_) {
            format::LabelBuckets buckets = format::label_buckets_of(format::sorted_labels(g.labels));
            if (empty_buckets_) {
                std::array<bool, 256> used{};
                // A label's bucket is the top byte of its hash; buckets that no label uses take
                // the "empty" value.
                for (const auto& l : g.labels) used[format::label_hash(l) >> 24] = true;
                for (size_t b = 0; b < 256; ++b)
                    if (!used[b]) buckets[b] = *empty_buckets_;
            }
            // Single bucket values are applied last, so they replace both the computed values and
            // the "empty" one.
            for (const auto& [b, v] : bucket_overrides_) buckets[size_t(b)] = v;
            g.label_buckets = buckets;
        }
        result.symbols = std::move(symbols_);
        return result;
    }

    // Files rank in load order, the game file first; a path that was never loaded ranks last.
    size_t file_rank(const std::string& path) const {
        for (size_t k = 0; k < files_.size(); ++k)
            if (files_[k].path == path) return k;
        return files_.size();
    }

    const SourceReader& read_;
    std::optional<std::string> key_, scramble_key_;
    std::vector<SourceFile> files_;
    std::vector<Diagnostic> diagnostics_;

    format::Configuration config_;
    // Both keep their empty default, with no line, until a config line sets the value.
    Place width_at_, height_at_; // where the configuration sets them
    // The game's own command table, once a directive changed it; the default one until then.
    std::vector<format::CommandDef> commands_;
    bool commands_changed_ = false;
    const std::vector<format::CommandDef>& commands() const {
        return commands_changed_ ? commands_ : format::default_command_definitions();
    }
    // Starts with the default texts; error and errors lines change or replace them.
    std::vector<std::pair<int32_t, std::string>> errors_ = default_error_texts();
    // The 37 runtime texts, numbered 0 to 36 by runtime_error, start as a copy of the defaults.
    std::array<std::string, 37> runtime_errors_ = [] {
        std::array<std::string, 37> texts;
        std::copy(default_runtime_error_texts().begin(), default_runtime_error_texts().end(), texts.begin());
        return texts;
    }();
    std::array<uint8_t, 256> key_table_ = default_key_table();
    std::map<int, int32_t> bucket_overrides_;
    std::optional<int32_t> empty_buckets_;
    bool default_system_variables_ = true;
    uint8_t number_record_type_ = 1;
    int32_t version_ = format::kFormatVersion, summary_count_ = 0;
    std::optional<int32_t> highest_;

    std::vector<ScriptEntry> scripts_;
    // Points at the empty own map until command_names picks the map to use.
    const CommandCodes* command_codes_ = &own_command_codes_;
    CommandCodes own_command_codes_;
    Symbols symbols_;
    std::vector<format::VariableDecl> variables_;
    // The next automatic variable number; declaration moves it past every pinned number.
    int next_number_ = kFirstVariable;
    std::vector<format::LabelDecl> labels_;
    // Every label name in the game, for the duplicate check and for check_labels.
    std::set<std::string> label_names_;
    std::vector<PendingLabelUse> label_uses_;
};

} // namespace

CompileResult compile_game(const SourceReader& read, const std::string& game_file,
                           const std::optional<std::string>& key) {
    // Each call uses a new Compiler, so one compilation keeps no state from another.
    return Compiler(read, key).run(game_file);
}

} // namespace qelmar::qmtool
