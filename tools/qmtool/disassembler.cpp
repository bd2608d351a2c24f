/*
 * Writes a compiled format::Game back out as source files and checks the result by compiling it
 * again. The output is a game file plus one file per script, unless a single file is requested.
 * For each render, Renderer makes every choice afresh from the game and a shared Literalness map:
 * command and slot names, file names, variable names and numbers, and label placement. It then
 * writes the configuration, tables, declarations, the script list and each script's code,
 * indenting its blocks. Every written line carries an Origin, so disassemble can trace compile
 * errors and compare_games differences back to a statement, make that statement more literal and
 * render again, for at most kRounds rounds.
 */
#include "qmtool/disassembler.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "common/sjis.h"
#include "qmtool/compiler.h"
#include "qmtool/decompile.h"
#include "qmtool/default_catalogue.h"
#include "qmtool/expression.h"
#include "qmtool/language.h"
#include "qmtool/lexer.h"
#include "qmtool/source_text.h"
#include "format/command_definitions.h"
#include "format/system_variables.h"

namespace qelmar::qmtool {
namespace {

// The most render-and-compile rounds disassemble tries before returning with the differences that
// remain.
constexpr int kRounds = 8;
// The highest literalness level; see Literalness.
constexpr int kMostLiteral = 2;
// The number of leading variable records left undeclared when the variables begin with the default
// system block.
constexpr int kSystemVariables = 548;
// Gaps between recorded source lines up to this size are reproduced with blank lines; larger ones
// get an @line pin instead.
constexpr int32_t kMostBlankLines = 8;

// What a line of the source stands for, so that a difference found after compiling it can be
// traced back to the statement that wrote it.
struct Origin {
    // Kind None marks lines such as headers and configuration, which no difference can be traced
    // to.
    enum class Kind { None, Instruction, Variable, Label } kind = Kind::None;
    int script = -1;
    int index = -1;
    // Orders by kind, then script, then index, so that Origin can key the map in Literalness.
    bool operator<(const Origin& o) const {
        return std::tie(kind, script, index) < std::tie(o.kind, o.script, o.index);
    }
};

// A source file being written; origins runs parallel to lines, with one Origin per line.
struct OutFile {
    std::string path;
    std::vector<std::string> lines;
    std::vector<Origin> origins;
    void add(std::string line, Origin origin = {}) {
        lines.push_back(std::move(line));
        origins.push_back(origin);
    }
    // The 1-based number that the next added line will get.
    int next_line() const { return int(lines.size()) + 1; }
};

// How literally each statement is written: 0 the readable form; 1 an instruction in the generic
// form, a declaration or label with every field pinned; 2 also every expression as {...} with
// its expression type.
class Literalness {
  public:
    // A statement that was never raised is at level 0.
    int of(const Origin& o) const {
        auto it = levels_.find(o);
        return it == levels_.end() ? 0 : it->second;
    }
    // Returns whether the level went up. None origins and statements already at kMostLiteral
    // cannot be raised, and that is what ends disassemble's rounds.
    bool raise(const Origin& o) {
        if (o.kind == Origin::Kind::None) return false;
        int& level = levels_[o];
        if (level >= kMostLiteral) return false;
        ++level;
        return true;
    }

  private:
    std::map<Origin, int> levels_;
};

// Instruction origins are keyed by the script's list position, as code() passes it, and by the
// instruction index.
Origin instruction_origin(int script, size_t n) { return {Origin::Kind::Instruction, script, int(n)}; }

// Formats a pin to append after a statement: pin("flag", 3) gives " @flag(3)".
std::string pin(const char* name, int64_t value) { return " @" + std::string(name) + "(" + std::to_string(value) + ")"; }

// An argument without a number field carries expression code.
bool is_code_record(const format::Argument& a) { return !a.number_field; }

// A block of the compiled code: IF ... ELSE ... IFEND or LOOP ... LOOPEND.
struct Block {
    // True for an IF block, false for a LOOP block.
    bool is_if = true;
    // Index of the IF or LOOP instruction.
    size_t open = 0;
    // Indexes of the block's ELSE instructions, in order.
    std::vector<size_t> elses;
    // Index of the closing IFEND or LOOPEND; empty when the block is never closed.
    std::optional<size_t> end;
    // Whether code() writes the block as indented structure rather than as flat instructions.
    bool structured = false;
};

// What an instruction is to the block that blocks_of assigns it to.
enum class Role { None, Open, Else, End };

// Renders the game once at the given literalness; disassemble makes a new Renderer for each round.
class Renderer {
  public:
    Renderer(const format::Game& g, bool single_file, const Literalness& literal)
        : g_(g), single_(single_file), literal_(literal) {}

    std::vector<OutFile> render() {
        files_.push_back({kGameFileName, {}, {}});
        // The order matters: variables are laid out after the script files are chosen, because
        // locals go into their script's file, and labels are placed once each script has a file.
        choose_number_record_type();
        name_commands();
        // Text literals in label slots may be written as *NAME only when their text is one of
        // these names.
        for (const auto& l : g_.labels) label_names_.insert(l.name);
        choose_script_files();
        lay_out_variables();
        place_labels();
        OutFile& game = files_[0];
        game.add("// A game disassembled by qmtool: the game file.");
        configuration(game);
        tables(game);
        declarations(game, 0);
        script_list(game);
        // A script file gets its header and its declarations before its code; in single-file mode
        // the code follows the game file's own declarations.
        for (size_t k = 0; k < g_.scripts.size(); ++k) {
            int file = script_file_[k];
            if (file < 0) continue;
            OutFile& out = files_[size_t(file)];
            if (file > 0) {
                out.add("// Script " + std::to_string(g_.scripts[k].number) + ".");
                declarations(out, file);
            }
            code(out, int(k));
        }
        return std::move(files_);
    }

  private:
    // ---- choices ----

    void choose_number_record_type() {
        // Counts the types of number-field arguments, leaving out TextWait, whose argument fields
        // hold a message number instead (see text_wait).
        std::map<uint8_t, size_t> counts;
        for (const auto& s : g_.scripts)
            for (const auto& ins : s.code)
                if (ins.command != codes::kTextWait)
                    for (const auto& a : ins.arguments)
                        if (a.number_field) ++counts[a.type];
        // The most frequent type wins; the strict comparison keeps the lowest type on a tie, and 1
        // when there are none. Arguments of this type are written without @type.
        number_record_type_ = 1;
        size_t best = 0;
        for (const auto& [type, count] : counts)
            if (count > best) {
                best = count;
                number_record_type_ = type;
            }
    }

    // Gives each of the 256 command codes its source name. That is the command's name when it is a
    // valid name token, belongs to the first command with that name and is no directive or scope
    // word; otherwise it is @code. For example, a later command repeating an earlier name at code
    // 12 becomes @12.
    void name_commands() {
        std::map<std::string, int> first;
        // emplace keeps the first index when a name repeats.
        for (size_t c = 0; c < g_.commands.size(); ++c) first.emplace(g_.commands[c].name, int(c));
        for (size_t c = 0; c < 256; ++c) {
            std::string text = "@" + std::to_string(c);
            if (c < g_.commands.size()) {
                auto token = name_token(g_.commands[c].name);
                if (token && first[g_.commands[c].name] == int(c) && !one_of(kDirectives, *token) &&
                    !one_of(kScopes, *token))
                    text = *token;
            }
            command_text_[c] = text;
        }
    }

    // A slot's argument name when it is a name token and no earlier slot of the command has the
    // same name; otherwise @slot.
    std::string slot_text(uint8_t command, uint8_t slot) const {
        if (command < g_.commands.size()) {
            const auto& args = g_.commands[command].arguments;
            if (slot < args.size()) {
                auto token = name_token(args[slot].name);
                bool first = true;
                for (size_t s = 0; s < slot; ++s)
                    if (args[s].name == args[slot].name) first = false;
                if (token && first) return *token;
            }
        }
        return "@" + std::to_string(slot);
    }

    // The argument kind of a slot, or 255 when the command or the slot is not defined.
    uint8_t slot_kind(uint8_t command, uint8_t slot) const {
        if (command < g_.commands.size() && slot < g_.commands[command].arguments.size())
            return g_.commands[command].arguments[slot].kind;
        return 255;
    }

    // A script path that can serve as the name of its source file.
    static std::optional<std::string> file_name_of(const std::string& sjis) {
        std::string utf8;
        for (size_t i = 0; i < sjis.size();) {
            size_t n = sjis_char_len(sjis, i);
            auto c = char_of_sjis(std::string_view(sjis).substr(i, n));
            // Rejects undecodable characters, control characters, DEL and the characters : * ? " <
            // > |; a non-ASCII character is checked as 'a', which matches none of them. A
            // backslash becomes '/'.
            if (!c || *c < 0x20 || *c == 0x7F || std::strchr(":*?\"<>|", int(*c < 0x80 ? *c : 'a')))
                return std::nullopt;
            append_utf8(utf8, *c == '\\' ? '/' : *c);
            i += n;
        }
        // The path must be non-empty, at most 200 bytes, relative, and free of empty, "." and ".."
        // components: a\b.qms gives a/b.qms, while a//b and ../b give none.
        if (utf8.empty() || utf8.size() > 200 || utf8[0] == '/') return std::nullopt;
        size_t start = 0;
        while (start <= utf8.size()) {
            size_t end = utf8.find('/', start);
            std::string part = utf8.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (part.empty() || part == "." || part == "..") return std::nullopt;
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return utf8;
    }

    void choose_script_files() {
        // Names already given, in lower case: no two files may differ only in case, and none may
        // be the folder of another.
        std::set<std::string> taken{kGameFileName};
        // Only ASCII letters are folded. With data taken, both data/x.qms and DATA are refused.
        auto take = [&](const std::string& name) {
            std::string lower = name;
            for (char& c : lower)
                if (c >= 'A' && c <= 'Z') c = char(c + 32);
            for (const std::string& t : taken)
                if (t == lower || t.rfind(lower + "/", 0) == 0 || lower.rfind(t + "/", 0) == 0) return false;
            taken.insert(lower);
            return true;
        };
        script_file_.assign(g_.scripts.size(), -1);
        for (size_t k = 0; k < g_.scripts.size(); ++k) {
            const format::Script& s = g_.scripts[k];
            // In single-file mode every script goes into the game file.
            if (single_) {
                script_file_[k] = 0;
                continue;
            }
            auto name = file_name_of(s.path);
            // A script whose path is no usable file name, or whose name is taken, gets
            // script<number>.qms with five digits, then _2, _3 and so on: number 7 tries
            // script00007.qms, then script00007_2.qms.
            for (int n = 1; !name || !take(*name); ++n) {
                char buf[48];
                std::snprintf(buf, sizeof buf, n == 1 ? "script%05u.qms" : "script%05u_%d.qms", unsigned(s.number), n);
                name = buf;
            }
            files_.push_back({*name, {}, {}});
            script_file_[k] = int(files_.size()) - 1;
        }
    }

    // The script number whose locals a file sees (-1: none).
    int script_of_file(int file) const {
        // The first script written into the file; in single-file mode, file 0 gives the first
        // script's number.
        for (size_t k = 0; k < script_file_.size(); ++k)
            if (script_file_[k] == file) return g_.scripts[k].number;
        return -1;
    }

    int file_of_script_number(int number) const {
        // The file of the first script with this number, or -1.
        for (size_t k = 0; k < g_.scripts.size(); ++k)
            if (g_.scripts[k].number == number && script_file_[k] >= 0) return script_file_[k];
        return -1;
    }

    // ---- variables ----

    static bool is_default_system_block(const std::vector<format::VariableDecl>& v) {
        // True when the records begin with the default system variables, each with its default
        // scope, kind, owner, number and type, no dimensions and zero values; a negative-zero real
        // or a non-empty text counts as a change. When true, those records are left out of the
        // source.
        const auto& defaults = format::default_system_variables();
        if (v.size() < defaults.size()) return false;
        for (size_t k = 0; k < defaults.size(); ++k) {
            const auto &x = v[k], &y = defaults[k];
            if (x.scope != y.scope || x.kind != y.kind || x.owner != y.owner || x.number != y.number ||
                x.type != y.type || !x.dims.empty() || x.integer != 0 || std::signbit(x.real) || x.real != 0 ||
                !x.text.bytes().empty())
                return false;
        }
        return true;
    }

    void lay_out_variables() {
        const auto& v = g_.variables;
        system_default_ = is_default_system_block(v);
        first_declared_ = system_default_ ? kSystemVariables : 0;
        // Locals at the end, grouped by script in list order, go into their scripts' files; all
        // the rest goes into the game file, in the order of the variable file.
        variable_file_.assign(v.size(), 0);
        if (!single_) {
            int last_file = INT32_MAX;
            // Walks back from the last record while the records are locals of a script with its
            // own file and the file indexes do not rise going backward; the first record that
            // fails ends the tail. Example: g, a local of A (file 1), a local of B (file 2) moves
            // both locals; with B's local before A's, only A's moves.
            for (size_t k = v.size(); k-- > first_declared_;) {
                int file = v[k].scope == 2 ? file_of_script_number(v[k].owner) : -1;
                if (file <= 0 || file > last_file) break;
                variable_file_[k] = file;
                last_file = file;
            }
        }
        // Names, declared in the order the compiler reads the files.
        std::vector<size_t> order;
        for (int file = 0; file < int(files_.size()); ++file)
            for (size_t k = first_declared_; k < v.size(); ++k)
                if (variable_file_[k] == file) order.push_back(k);
        names_.assign(v.size(), "");
        // counter is the number an unpinned declaration is taken to receive. A record with any
        // other number, or one that was raised, is pinned with @number, and the counter moves past
        // it: numbers 1000, 1001, 1005, 1006 pin only 1005.
        int counter = 1000;
        pinned_.assign(v.size(), false);
        for (size_t k : order) {
            const auto& r = v[k];
            // System-scope records take their system variable's name, or $number when it has none.
            if (r.scope == 3) {
                std::string system = system_variable_name(r.number);
                names_[k] = system.empty() ? "$" + std::to_string(r.number) : system;
                continue;
            }
            if (r.number == counter && literal_.of({Origin::Kind::Variable, -1, int(k)}) == 0) {
                ++counter;
            } else {
                pinned_[k] = true;
                counter = std::max(counter, int(r.number) + 1);
            }
            std::string base = (r.scope == 2 ? "l" : "g") + std::to_string(r.number);
            // Records of other scopes are written as globals with @scope.
            std::string name = base;
            // Records that share a number get suffixes, so the second g1000 becomes g1000_2;
            // locals are declared in their owner script's scope.
            for (int n = 2; !(r.scope == 2 ? symbols_.declare_local(r.owner, name, {r.number, r.type})
                                            : symbols_.declare_global(name, {r.number, r.type}));
                 ++n)
                name = base + "_" + std::to_string(n);
            names_[k] = name;
        }
        // Every record's type is registered by number, including the records of the leading system
        // block.
        for (const auto& r : v) symbols_.record_type(r.number, r.type);
    }

    void declarations(OutFile& out, int file) {
        const auto& v = g_.variables;
        // Only the game file states that the default system block is absent.
        if (file == 0 && !system_default_) out.add("system_variables none");
        int file_script = script_of_file(file);
        for (size_t k = first_declared_; k < v.size(); ++k) {
            if (variable_file_[k] != file) continue;
            Origin origin{Origin::Kind::Variable, -1, int(k)};
            out.add(declaration(v[k], names_[k], file_script, pinned_[k], literal_.of(origin)), origin);
        }
    }

    std::string declaration(const format::VariableDecl& v, const std::string& name, int file_script, bool pin_number,
                            int level) {
        // Scope 0 and unknown scopes are written as global and pinned with @scope; unknown types
        // are written as int and pinned with @type.
        static const char* scopes[] = {"global", "global", "local", "system"};
        static const char* types[] = {"int", "int", "real", "str"};
        bool known_type = v.type >= 1 && v.type <= 3;
        std::string text = std::string(v.scope <= 3 ? scopes[v.scope] : "global") + " " + types[known_type ? v.type : 0] +
                           " " + name;
        for (uint32_t d : v.dims) text += "[" + std::to_string(d) + "]";
        std::string pins;
        // Initial values are written only when they are not zero, and a real counts negative zero
        // as a value; a non-finite real is pinned as its 64-bit pattern in hex.
        if (v.type == 1 && v.integer != 0) text += " = " + std::to_string(v.integer);
        if (v.type == 2 && (v.real != 0 || std::signbit(v.real))) {
            if (std::isfinite(v.real)) {
                text += " = " + real_text(v.real);
            } else {
                int64_t bits;
                std::memcpy(&bits, &v.real, sizeof bits);
                char buf[32];
                std::snprintf(buf, sizeof buf, " @bits(0x%016" PRIX64 ")", uint64_t(bits));
                pins += buf;
            }
        }
        if (v.type == 3 && !v.text.bytes().empty()) {
            int script = v.scope == 2 ? v.owner : file_script;
            Operand operand;
            std::string value = expression(v.text.bytes(), script, level, false, operand);
            if (operand.type == StaticType::Int || operand.type == StaticType::Real) value = code_block_source(v.text.bytes());
            text += " = " + value;
        }
        if (!known_type) pins += pin("type", v.type);
        if (v.scope > 3 || v.scope == 0) pins += pin("scope", v.scope);
        // @number is pinned when the counter needed it or the declaration was raised. @owner is
        // pinned when a local's owner is not the file's script, when a non-local's owner is not 0,
        // or when a local was raised.
        if (pin_number || (level > 0 && v.scope != 3)) pins += pin("number", v.number);
        if (v.kind != 0) pins += pin("kind", v.kind);
        bool owner_follows = v.scope == 2 ? int(v.owner) == file_script : v.owner == 0;
        if (!owner_follows || (level > 0 && v.scope == 2)) pins += pin("owner", v.owner);
        return text + pins;
    }

    // ---- labels ----

    struct Placement {
        // Index into g_.scripts, not the script number.
        int script = -1; // list position
        size_t position = 0;
    };

    // A label goes to the script whose number it records: at its instruction index when that lies
    // within 0 to the code size, otherwise at the script's end. A label whose script has no file
    // goes to the end of the first script that has one. Labels sharing a position keep their list
    // order.
    void place_labels() {
        int fallback = -1;
        for (size_t k = 0; k < g_.scripts.size(); ++k)
            if (script_file_[k] >= 0 && fallback < 0) fallback = int(k);
        for (size_t l = 0; l < g_.labels.size(); ++l) {
            const auto& label = g_.labels[l];
            Placement p;
            for (size_t k = 0; k < g_.scripts.size() && p.script < 0; ++k)
                if (g_.scripts[k].number == label.script && script_file_[k] >= 0) p.script = int(k);
            if (p.script < 0) p.script = fallback;
            if (p.script < 0) continue;
            size_t count = g_.scripts[size_t(p.script)].code.size();
            bool inside = g_.scripts[size_t(p.script)].number == label.script && label.instruction >= 0 &&
                          size_t(label.instruction) <= count;
            p.position = inside ? size_t(label.instruction) : count;
            labels_at_[{p.script, p.position}].push_back(l);
        }
    }

    // Writes the labels placed before this position. It pins the if and loop depth, instruction
    // and script wherever they differ from the spot where the label is written, and pins all of
    // them once the label was raised; a stored hash is always pinned.
    void labels(OutFile& out, int script, size_t position, int if_depth, int loop_depth, const std::string& indent) {
        auto it = labels_at_.find({script, position});
        if (it == labels_at_.end()) return;
        for (size_t l : it->second) {
            const auto& label = g_.labels[l];
            Origin origin{Origin::Kind::Label, -1, int(l)};
            bool all = literal_.of(origin) > 0;
            auto token = name_token(label.name);
            std::string text = "*" + (token ? *token : quote_plain(label.name));
            if (all || label.if_depth != if_depth) text += pin("if", label.if_depth);
            if (all || label.loop_depth != loop_depth) text += pin("loop", label.loop_depth);
            if (all || label.instruction != int64_t(position)) text += pin("at", label.instruction);
            if (all || label.script != g_.scripts[size_t(script)].number) text += pin("script", label.script);
            if (label.hash) text += pin("hash", *label.hash);
            out.add(indent + text, origin);
        }
    }

    // ---- the game file ----

    void configuration(OutFile& out) {
        // The first config line is always written; the second lists only values that differ from a
        // default Configuration, with the stored options compared to 0.
        const format::Configuration& c = g_.config;
        const format::Configuration defaults;
        out.add("config width=" + std::to_string(c.width) + ", height=" + std::to_string(c.height) +
                ", title=" + quote_plain(c.title));
        std::vector<std::string> values;
        auto number = [&](const char* name, int32_t v, int32_t d) {
            if (v != d) values.push_back(std::string(name) + "=" + std::to_string(v));
        };
        number("show", c.show_at_first_frame, defaults.show_at_first_frame);
        number("frame_thread", c.frame_thread_mode, defaults.frame_thread_mode);
        number("debug", c.debug_mode, defaults.debug_mode);
        number("sound", c.sound_option, defaults.sound_option);
        number("window", c.window_option, defaults.window_option);
        number("window_creation", c.window_creation_option, defaults.window_creation_option);
        number("stored1", c.stored_options[0], 0);
        number("stored2", c.stored_options[1], 0);
        number("stored3", c.stored_options[2], 0);
        // Compares one range of file_source_options with the defaults: bytes 0 to 4 are
        // image_order, 5 and 6 sound_order, and 7 to 11 file_extra.
        auto bytes = [&](const char* name, size_t first, size_t count) {
            if (std::equal(c.file_source_options.begin() + long(first), c.file_source_options.begin() + long(first + count),
                           defaults.file_source_options.begin() + long(first)))
                return;
            std::string text = std::string(name) + "=(";
            for (size_t k = 0; k < count; ++k)
                text += (k ? ", " : "") + std::to_string(c.file_source_options[first + k]);
            values.push_back(text + ")");
        };
        bytes("image_order", 0, 5);
        bytes("sound_order", 5, 2);
        bytes("file_extra", 7, 5);
        if (!values.empty()) {
            std::string line = "config ";
            for (size_t k = 0; k < values.size(); ++k) line += (k ? ", " : "") + values[k];
            out.add(line);
        }
        // Nothing more is written here for a configuration-only game, and tables writes nothing
        // for it either.
        if (g_.configuration_only) return;
        if (g_.key != "qmbin") out.add("scramble_key " + quote_plain(g_.key));
        std::vector<std::string> summary;
        // highest is pinned only when it differs from the largest variable number, counting from
        // at least 999.
        int32_t highest = 999;
        for (const auto& v : g_.variables) highest = std::max<int32_t>(highest, v.number);
        if (g_.highest_variable != highest) summary.push_back("highest=" + std::to_string(g_.highest_variable));
        if (g_.summary_count != 0) summary.push_back("count=" + std::to_string(g_.summary_count));
        if (g_.version != format::kFormatVersion) summary.push_back("version=" + std::to_string(g_.version));
        if (!summary.empty()) {
            std::string line = "summary ";
            for (size_t k = 0; k < summary.size(); ++k) line += (k ? ", " : "") + summary[k];
            out.add(line);
        }
        if (number_record_type_ != 1) out.add("option number_record_type=" + std::to_string(number_record_type_));
    }

    static std::string name_or_quoted(const std::string& sjis) {
        auto token = name_token(sjis);
        return token ? *token : quote_plain(sjis);
    }

    // Writes command CODE NAME ARG:KIND:RANGE, with arguments separated by commas. The kind is
    // given whenever the kind or the range class is non-zero, so the range stays in third place;
    // unknown kinds are written as numbers.
    std::string command_definition(size_t code, const format::CommandDef& def) {
        std::string text = "command " + std::to_string(code) + " " + name_or_quoted(def.name);
        for (size_t s = 0; s < def.arguments.size(); ++s) {
            const auto& a = def.arguments[s];
            text += (s ? ", " : " ") + name_or_quoted(a.name);
            if (a.kind != 0 || a.range_class != 0)
                text += ":" + (a.kind < kKindNames.size() ? std::string(kKindNames[a.kind]) : std::to_string(a.kind));
            if (a.range_class != 0) text += ":" + std::to_string(a.range_class);
        }
        return text;
    }

    // Equal names, and arguments equal in name, kind and range class.
    static bool same_definition(const format::CommandDef& a, const format::CommandDef& b) {
        if (a.name != b.name || a.arguments.size() != b.arguments.size()) return false;
        for (size_t k = 0; k < a.arguments.size(); ++k)
            if (a.arguments[k].name != b.arguments[k].name || a.arguments[k].kind != b.arguments[k].kind ||
                a.arguments[k].range_class != b.arguments[k].range_class)
                return false;
        return true;
    }

    void tables(OutFile& out) {
        if (g_.configuration_only) return;
        // Command definitions.
        // The default table (cut to the game's number of commands) and the definitions that differ.
        const auto& defaults = format::default_command_definitions();
        size_t same = 0;
        for (size_t c = 0; c < std::min(defaults.size(), g_.commands.size()); ++c)
            same += same_definition(g_.commands[c], defaults[c]);
        // The default table is the base when at least half of the game's commands match it by
        // position, for example 5 of 10; then only the differing commands are written, plus the
        // count when it differs. Otherwise commands none precedes the list.
        bool from_defaults = same * 2 >= g_.commands.size();
        if (!from_defaults) out.add("commands none");
        else if (g_.commands.size() != defaults.size()) out.add("commands " + std::to_string(g_.commands.size()));
        for (size_t c = 0; c < g_.commands.size(); ++c) {
            const format::CommandDef empty;
            const format::CommandDef& base = from_defaults && c < defaults.size() ? defaults[c] : empty;
            // Without defaults, the last command is always written, even when its definition
            // equals an empty one.
            bool last = !from_defaults && c + 1 == g_.commands.size();
            if (!same_definition(g_.commands[c], base) || last) out.add(command_definition(c, g_.commands[c]));
        }
        // Error texts: the default catalogue with texts replaced and added, else all of them.
        const auto& errors = g_.error_texts;
        const auto& default_errors = default_error_texts();
        // The catalogue counts as extended when the game's list starts with the default codes in
        // order; then only replaced texts and added entries are written. Otherwise errors none is
        // written, followed by every entry.
        bool extends = errors.size() >= default_errors.size();
        for (size_t k = 0; extends && k < default_errors.size(); ++k)
            extends = errors[k].first == default_errors[k].first;
        if (!extends) out.add("errors none");
        for (size_t k = 0; k < errors.size(); ++k) {
            if (extends && k < default_errors.size() && errors[k].second == default_errors[k].second) continue;
            out.add("error " + std::to_string(errors[k].first) + " " + quote_plain(errors[k].second));
        }
        // Runtime error texts and the key table.
        const auto& runtime = default_runtime_error_texts();
        for (size_t k = 0; k < runtime.size(); ++k) {
            // A runtime text the game lacks compares as empty.
            std::string text = k < g_.runtime_error_texts.size() ? g_.runtime_error_texts[k] : "";
            if (text != runtime[k]) out.add("runtime_error " + std::to_string(k) + " " + quote_plain(text));
        }
        auto keys = default_key_table();
        // Key table entries are written only where they differ from the default.
        pairs(out, "keytable", [&](size_t k) -> std::optional<int64_t> {
            if (k < 256 && g_.key_table[k] != keys[k]) return g_.key_table[k];
            return std::nullopt;
        });
        if (g_.label_buckets) {
            // The starts of the buckets that no label's hash starts are often one value.
            const format::LabelBuckets& buckets = *g_.label_buckets;
            // computed is what label_buckets_of gives for the sorted labels; only stored starts
            // that differ from it are written. A bucket counts as used when some label hash has
            // its index as the top byte.
            auto computed = format::label_buckets_of(format::sorted_labels(g_.labels));
            std::array<bool, 256> used{};
            for (const auto& l : g_.labels) used[format::label_hash(l) >> 24] = true;
            std::map<int32_t, int> empty_values;
            for (size_t b = 1; b < 256; ++b)
                if (!used[b] && buckets[b] != computed[b]) ++empty_values[buckets[b]];
            // The most frequent differing value among unused buckets is written once as empty=,
            // and computed takes that value for every unused bucket, so only the exceptions remain
            // as pairs. max_element keeps the first maximum, so a tie goes to the smallest value.
            if (!empty_values.empty()) {
                auto most = std::max_element(empty_values.begin(), empty_values.end(),
                                             [](const auto& a, const auto& b) { return a.second < b.second; });
                out.add("label_buckets empty=" + std::to_string(most->first));
                for (size_t b = 0; b < 256; ++b)
                    if (!used[b]) computed[b] = most->first;
            }
            pairs(out, "label_buckets", [&](size_t k) -> std::optional<int64_t> {
                // Bucket 0 is never written as a pair.
                if (k > 0 && k < 256 && buckets[k] != computed[k]) return buckets[k];
                return std::nullopt;
            });
        }
    }

    // Writes directive k=v pairs for the indexes that value accepts, 16 per line, as in keytable
    // 3=5, 9=1.
    template <class F> void pairs(OutFile& out, const char* directive, F&& value) {
        std::string line;
        int on_line = 0;
        for (size_t k = 0; k < 256; ++k) {
            auto v = value(k);
            if (!v) continue;
            line += (on_line ? ", " : std::string(directive) + " ") + std::to_string(k) + "=" + std::to_string(*v);
            if (++on_line == 16) {
                out.add(line);
                line.clear();
                on_line = 0;
            }
        }
        if (on_line) out.add(line);
    }

    // In single-file mode each script is named by @path. Otherwise it is named by its path when
    // file_name_of gives exactly its file's name, or else by the file name converted to Shift-JIS
    // with the real path as @path. Pins follow for a number unlike the list position, a non-zero
    // value and a script without bytecode.
    void script_list(OutFile& out) {
        for (size_t k = 0; k < g_.scripts.size(); ++k) {
            const format::Script& s = g_.scripts[k];
            int file = script_file_[k];
            std::string text = "script";
            if (single_) {
                text += " @path(" + quote_plain(s.path) + ")";
            } else {
                const std::string& name = files_[size_t(file)].path;
                if (file_name_of(s.path) == name) text += " " + quote_plain(s.path);
                else text += " " + quote_plain(utf8_to_sjis(name)) + " @path(" + quote_plain(s.path) + ")";
            }
            if (s.number != k) text += pin("number", s.number);
            if (s.value != 0) text += pin("value", s.value);
            if (!s.has_bytecode) text += " @nofile";
            out.add(text);
        }
    }

    // ---- code ----

    std::string expression(const std::vector<uint8_t>& code, int script, int level, bool label_context, Operand& operand) {
        if (level >= kMostLiteral) {
            std::string raw = code_block_source(code);
            operand = {};
            operand.code = code;
            return raw;
        }
        // Text literals become *NAME only in label contexts.
        DecompileScope scope{symbols_, script, label_context ? &label_names_ : nullptr};
        return expression_source(code, scope, operand);
    }

    // The command and slot pairs whose text literals may be written as label references.
    static bool label_slot(uint8_t command, uint8_t slot) {
        return (command == 43 && slot == 0) || (command == codes::kGosub && slot == 0) ||
               (command == 53 && slot == 0) || (command == 93 && slot == 34);
    }

    // Pins the record's expression type when it differs from what the written expression gives,
    // and always at the top literalness.
    std::string type_pin(uint8_t actual, uint8_t expected, int level) {
        return actual != expected || level >= kMostLiteral ? pin("type", actual) : "";
    }

    // A condition or a count: a number (a text would not compile there).
    std::string number_expression(const format::Argument& a, int script, int level) {
        Operand operand;
        std::string text = expression(a.code.bytes(), script, level, false, operand);
        if (operand.type == StaticType::Str) {
            text = code_block_source(a.code.bytes());
            operand = {};
        }
        return text + type_pin(a.type, expression_type_of(operand, false), level);
    }

    std::string generic_arguments(const format::Instruction& ins, int script, int level) {
        std::string text;
        for (size_t k = 0; k < ins.arguments.size(); ++k) {
            const format::Argument& a = ins.arguments[k];
            // The first argument, when it is slot 0 set with "=", goes without its name.
            bool positional = k == 0 && a.slot == 0 && a.assignment == 0 && is_code_record(a);
            text += (k ? ", " : " ") + (positional ? "" : slot_text(ins.command, a.slot));
            // Number-field arguments are written as slot:value; @type is left out when the type is
            // the common one chosen for the game.
            if (a.number_field) {
                text += ":" + std::to_string(*a.number_field);
                if (a.type != number_record_type_ || level >= kMostLiteral) text += pin("type", a.type);
                if (a.assignment != 0) text += pin("assign", a.assignment);
                continue;
            }
            uint8_t kind = slot_kind(ins.command, a.slot);
            Operand operand;
            std::string value = expression(a.code.bytes(), script, level, label_slot(ins.command, a.slot), operand);
            // A non-variable value of the wrong static type for the slot's kind (a text in a
            // numeric slot, a number in a string slot) is written as {...}, which keeps the bytes
            // as they are.
            if (!operand.is_variable &&
                ((kind == format::kNumeric && operand.type == StaticType::Str) ||
                 (kind == format::kString && (operand.type == StaticType::Int || operand.type == StaticType::Real)))) {
                value = code_block_source(a.code.bytes());
                operand = {};
            }
            if (!positional)
                text += a.assignment < kAssignmentOperators.size() ? kAssignmentOperators[a.assignment] : "=";
            text += value + type_pin(a.type, expression_type_of(operand, kind == format::kString), level);
            // An assignment code past the operator table is written as = and pinned.
            if (a.assignment >= kAssignmentOperators.size()) text += pin("assign", a.assignment);
        }
        return text;
    }

    std::optional<std::string> let(const format::Instruction& ins, int script) {
        if (ins.arguments.size() != 2) return std::nullopt;
        const auto &t = ins.arguments[0], &v = ins.arguments[1];
        if (!is_code_record(t) || !is_code_record(v) || t.slot != 0 || v.slot != 1 || v.assignment != 0 ||
            t.assignment >= kAssignmentOperators.size())
            return std::nullopt;
        Operand target, value;
        std::string target_text = expression(t.code.bytes(), script, 0, false, target);
        std::string value_text = expression(v.code.bytes(), script, 0, false, value);
        if (!target.is_variable) return std::nullopt;
        StaticType type = static_type_of(target.variable_type);
        bool numbers = type == StaticType::Int || type == StaticType::Real;
        bool value_number = value.type == StaticType::Int || value.type == StaticType::Real;
        if ((type == StaticType::Str && (value_number || t.assignment > 1)) || (numbers && value.type == StaticType::Str))
            return std::nullopt;
        return command_text_[ins.command] + " " + target_text + type_pin(t.type, target_record_type(target.variable_type), 0) +
               " " + std::string(kAssignmentOperators[t.assignment]) + " " + value_text +
               type_pin(v.type, expression_type_of(value, type == StaticType::Str), 0);
    }

    // GOSUB's parameters or RETURN's values, by position: the text and the number of positions.
    std::optional<std::pair<std::string, int>> positions(const format::Instruction& ins, size_t first, bool call,
                                                         int script) {
        std::map<int, std::string> values;
        int last = 0;
        for (size_t k = first; k < ins.arguments.size(); ++k) {
            const format::Argument& a = ins.arguments[k];
            if (!is_code_record(a) || a.assignment != 0) return std::nullopt;
            // Maps a slot to its 1-based position. For a call, slots 1 to 16, 17 to 32 and from 33
            // lose 0, 16 or 32; for a return, slots 0 to 15, 16 to 31 and from 32 gain 1 or lose
            // 15 or 31. Example: call slot 18 is position 2.
            int p = call ? (a.slot >= 1 && a.slot <= 16 ? a.slot : a.slot >= 17 && a.slot <= 32 ? a.slot - 16 : a.slot - 32)
                         : (a.slot <= 15 ? a.slot + 1 : a.slot <= 31 ? a.slot - 15 : a.slot - 31);
            // Positions must strictly rise, and the slot that gosub_slot or return_slot picks for
            // the position and the value's type must be the recorded slot; otherwise the sugar
            // could not reproduce the instruction.
            if (p <= last || p > kMaxCallPositions) return std::nullopt;
            Operand operand;
            std::string text = expression(a.code.bytes(), script, 0, false, operand);
            if ((call ? gosub_slot(p, operand.type) : return_slot(p, operand.type)) != a.slot) return std::nullopt;
            values[p] = text + type_pin(a.type, expression_type_of(operand, operand.type == StaticType::Str), 0);
            last = p;
        }
        std::string text;
        // Missing positions are left empty: values at positions 1 and 3 give a, , c.
        for (int p = 1; p <= last; ++p) text += (p > 1 ? ", " : "") + (values.count(p) ? values[p] : "");
        return std::make_pair(text, last);
    }

    std::optional<std::string> gosub(const format::Instruction& ins, int script) {
        if (ins.arguments.empty() || !is_code_record(ins.arguments[0]) || ins.arguments[0].slot != 0) return std::nullopt;
        auto params = positions(ins, 1, true, script);
        if (!params) return std::nullopt;
        Operand operand;
        std::string target = expression(ins.arguments[0].code.bytes(), script, 0, true, operand);
        if (operand.type == StaticType::Int || operand.type == StaticType::Real) target = code_block_source(ins.arguments[0].code.bytes());
        // A target that is not a single unary expression is parenthesized, so the parameter list
        // written after it applies to the whole target.
        if (!is_unary(target, script)) target = "(" + target + ")";
        std::string text = command_text_[ins.command] + " " + target;
        if (params->second > 0) text += "(" + params->first + ")";
        // flag is pinned when it is not the number of positions written.
        if (ins.flag != params->second) text += pin("flag", ins.flag);
        return text;
    }

    std::optional<std::string> return_values(const format::Instruction& ins, int script) {
        auto values = positions(ins, 0, false, script);
        if (!values) return std::nullopt;
        std::string text = command_text_[ins.command];
        if (values->second > 0) text += " " + values->first;
        if (ins.flag != values->second) text += pin("flag", ins.flag);
        return text;
    }

    // Whether the text parses as one unary expression that uses every token.
    bool is_unary(const std::string& text, int script) {
        std::vector<Token> tokens;
        LexError lex;
        if (!tokenize(text, tokens, lex)) return false;
        size_t pos = 0;
        Operand out;
        ExprError e;
        std::vector<LabelUse> uses;
        return parse_unary(tokens, pos, {symbols_, script, &uses}, out, e) && tokens[pos].kind == TokenKind::End;
    }

    std::optional<std::string> text_wait(const format::Instruction& ins, uint32_t& messages) {
        if (ins.arguments.size() != 1 || !ins.arguments[0].number_field) return std::nullopt;
        const format::Argument& a = ins.arguments[0];
        // A TextWait argument packs a 32-bit message number into slot (low byte), reserved, type
        // and assignment (high byte). A number that follows the previous one and has value 0 is
        // written bare and advances messages; any other is pinned with @message.
        uint32_t first = a.slot | uint32_t(a.reserved) << 8 | uint32_t(a.type) << 16 | uint32_t(a.assignment) << 24;
        std::string text = command_text_[ins.command];
        if (first == messages + 1 && *a.number_field == 0) ++messages;
        else text += " @message(" + std::to_string(first) + ", " + std::to_string(*a.number_field) + ")";
        return text;
    }

    // Pairs IF with its ELSEs and IFEND, and LOOP with LOOPEND, using a stack of open blocks. An
    // ELSE, IFEND or LOOPEND that does not match the innermost open block keeps Role None, and a
    // block that is never closed keeps an empty end. roles gives each instruction its block index
    // and role.
    std::vector<Block> blocks_of(const std::vector<format::Instruction>& code, std::vector<std::pair<int, Role>>& roles) {
        std::vector<Block> blocks;
        std::vector<size_t> open;
        roles.assign(code.size(), {-1, Role::None});
        for (size_t n = 0; n < code.size(); ++n) {
            uint8_t c = code[n].command;
            bool top_if = !open.empty() && blocks[open.back()].is_if;
            bool top_loop = !open.empty() && !blocks[open.back()].is_if;
            if (c == codes::kIf || c == codes::kLoop) {
                blocks.push_back({c == codes::kIf, n, {}, std::nullopt, false});
                open.push_back(blocks.size() - 1);
                roles[n] = {int(open.back()), Role::Open};
            } else if (c == codes::kElse && top_if) {
                blocks[open.back()].elses.push_back(n);
                roles[n] = {int(open.back()), Role::Else};
            } else if ((c == codes::kIfEnd && top_if) || (c == codes::kLoopEnd && top_loop)) {
                blocks[open.back()].end = n;
                roles[n] = {int(open.back()), Role::End};
                open.pop_back();
            }
        }
        return blocks;
    }

    // A number-field argument in the given slot with the common type, assignment 0 and the given
    // value.
    bool number_record(const format::Argument& a, uint8_t slot, size_t value) const {
        return a.number_field && a.slot == slot && a.type == number_record_type_ && a.assignment == 0 &&
               *a.number_field == value;
    }
    static bool condition_record(const format::Argument& a) {
        return is_code_record(a) && a.slot == 0 && a.assignment == 0;
    }

    // A block is written structured only when its bare form implies every field. The closing
    // instruction must have no arguments, the open, end and ELSE instructions must not be raised,
    // and the jump targets must sit in the expected slots. Example: IF at 2, ELSE at 5 and IFEND
    // at 8 need condition, 1:5, 2:8 on the IF, and the ELSE needs an IfSkip at 4.
    bool structurable(const std::vector<format::Instruction>& code, const Block& b, int script) const {
        if (!b.end || code[*b.end].arguments.size() != 0) return false;
        auto plain = [&](size_t n) { return literal_.of(instruction_origin(script, n)) == 0; };
        if (!plain(b.open) || !plain(*b.end)) return false;
        const auto& open = code[b.open].arguments;
        if (!b.is_if) return open.size() == 2 && condition_record(open[0]) && number_record(open[1], 1, *b.end);
        if (open.size() != 3 || !condition_record(open[0]) ||
            !number_record(open[1], 1, b.elses.empty() ? 0 : b.elses[0]) || !number_record(open[2], 2, *b.end))
            return false;
        for (size_t i = 0; i < b.elses.size(); ++i) {
            size_t e = b.elses[i];
            const auto& args = code[e].arguments;
            bool last = i + 1 == b.elses.size();
            // Each ELSE must follow an IfSkip that is not the block's opening instruction.
            if (!plain(e) || e == 0 || code[e - 1].command != codes::kIfSkip || e - 1 == b.open) return false;
            if (args.empty()) {
                // An ELSE without a condition may only be the last one.
                if (!last) return false;
            } else if (args.size() != 2 || !condition_record(args[0]) ||
                       !number_record(args[1], 1, last ? 0 : b.elses[i + 1])) {
                return false;
            }
        }
        return true;
    }

    void code(OutFile& out, int k) {
        const format::Script& s = g_.scripts[size_t(k)];
        const auto& code = s.code;
        int script = s.number;
        std::vector<std::pair<int, Role>> roles;
        std::vector<Block> blocks = blocks_of(code, roles);
        // The IfSkip before each ELSE of a structured block is left out when the bare ELSE implies
        // it: no arguments, flag 0, the same line as the ELSE, no label placed at the ELSE and not
        // raised.
        std::vector<bool> implicit_skip(code.size(), false);
        for (Block& b : blocks) {
            b.structured = structurable(code, b, k);
            if (!b.structured) continue;
            for (size_t e : b.elses) {
                const format::Instruction& skip = code[e - 1];
                implicit_skip[e - 1] = skip.arguments.empty() && skip.flag == 0 &&
                                       skip.line.value_or(0) == code[e].line.value_or(0) &&
                                       !labels_at_.count({k, e}) &&
                                       literal_.of(instruction_origin(k, e - 1)) == 0;
            }
        }
        int depth = 0, if_depth = 0, loop_depth = 0;
        int32_t offset = 0;
        uint32_t messages = 0;
        // Runs one step past the end so that labels placed after the last instruction are written.
        for (size_t n = 0; n <= code.size(); ++n) {
            if (n < code.size() && !implicit_skip[n]) {
                // Blank lines bring a statement to its own line when it is a little further down,
                // as the source it was compiled from had them.
                auto at = labels_at_.find({k, n});
                int32_t expected = out.next_line() + offset + int32_t(at == labels_at_.end() ? 0 : at->second.size());
                int32_t gap = code[n].line.value_or(int32_t(n) + 1) - expected;
                for (int32_t blank = 0; gap > 0 && gap <= kMostBlankLines && blank < gap; ++blank) out.add("");
            }
            labels(out, k, n, if_depth, loop_depth, std::string(size_t(depth) * 4, ' '));
            if (n == code.size() || implicit_skip[n]) continue;
            const format::Instruction& ins = code[n];
            auto [block, role] = roles[n];
            bool structured = block >= 0 && blocks[size_t(block)].structured;
            int level = literal_.of(instruction_origin(k, n));
            // ELSE and the closing instruction sit one level out from their block's body.
            int indent = depth - (structured && (role == Role::Else || role == Role::End) ? 1 : 0);
            std::string text = statement(ins, script, level, structured ? role : Role::None, messages);
            int line = out.next_line();
            int32_t original = ins.line.value_or(int32_t(n) + 1);
            if (original != int32_t(line) + offset) {
                text += pin("line", original);
                offset = original - line;
            }
            out.add(std::string(size_t(std::max(indent, 0)) * 4, ' ') + text, instruction_origin(k, n));
            // Depths change only after the line is written, so the opening instruction stays at
            // the outer indentation, and the labels' expected if and loop depths follow the
            // blocks.
            if (structured && role == Role::Open) {
                ++depth;
                ++(blocks[size_t(block)].is_if ? if_depth : loop_depth);
            } else if (structured && role == Role::End) {
                --depth;
                --(blocks[size_t(block)].is_if ? if_depth : loop_depth);
            }
        }
    }

    std::string statement(const format::Instruction& ins, int script, int level, Role role, uint32_t& messages) {
        const std::string& name = command_text_[ins.command];
        std::string flag = ins.flag != 0 ? pin("flag", ins.flag) : "";
        // Block roles arrive only for structured blocks; their instructions get keyword forms, and
        // all others fall through.
        switch (role) {
        case Role::Open:
            // A LOOP whose condition is the integer -1 with expression type 1 is written without a
            // condition.
            if (ins.command == codes::kLoop && ins.arguments[0].code.bytes() == format::Expr::integer(-1).bytes() &&
                ins.arguments[0].type == 1)
                return name + flag;
            return name + " " + number_expression(ins.arguments[0], script, level) + flag;
        case Role::Else:
            if (ins.arguments.empty()) return name + flag;
            return name + " " + number_expression(ins.arguments[0], script, level) + flag;
        case Role::End: return name + flag;
        case Role::None: break;
        }
        // Sugar is tried only at level 0. GOSUB and RETURN add their own flag pins; the other
        // sugars get the generic one.
        if (level == 0) {
            std::optional<std::string> sugar;
            switch (ins.command) {
            case codes::kLet: sugar = let(ins, script); break;
            case codes::kGosub: return gosub(ins, script).value_or(flat(ins, script, level));
            case codes::kReturn: return return_values(ins, script).value_or(flat(ins, script, level));
            case codes::kTextWait: sugar = text_wait(ins, messages); break;
            default: break;
            }
            if (sugar) return *sugar + flag;
        }
        return flat(ins, script, level);
    }

    std::string flat(const format::Instruction& ins, int script, int level) {
        static constexpr uint8_t kSpecial[] = {codes::kIf, codes::kElse, codes::kIfEnd, codes::kLoop, codes::kLoopEnd,
                                               codes::kLet, codes::kGosub, codes::kReturn, codes::kTextWait};
        // In the generic form, commands that have their own statement syntax get a ! in front of
        // their name.
        bool special = std::find(std::begin(kSpecial), std::end(kSpecial), ins.command) != std::end(kSpecial);
        return (special ? "!" : "") + command_text_[ins.command] + generic_arguments(ins, script, level) +
               (ins.flag != 0 ? pin("flag", ins.flag) : "");
    }

    const format::Game& g_;
    bool single_;
    const Literalness& literal_;
    std::vector<OutFile> files_;
    uint8_t number_record_type_ = 1;
    // Source name of each command code, filled by name_commands.
    std::array<std::string, 256> command_text_;
    std::set<std::string> label_names_;
    // File index of each script by list position.
    std::vector<int> script_file_;
    bool system_default_ = true;
    size_t first_declared_ = 0;
    // File of each variable record; 0 is the game file.
    std::vector<int> variable_file_;
    std::vector<std::string> names_;
    std::vector<bool> pinned_;
    Symbols symbols_;
    // Labels by (script list position, instruction index), in label list order.
    std::map<std::pair<int, size_t>, std::vector<size_t>> labels_at_;
};

// Joins each file's lines, ending every one with a newline.
std::vector<SourceFileText> texts_of(const std::vector<OutFile>& files) {
    std::vector<SourceFileText> out;
    for (const OutFile& f : files) {
        std::string text;
        for (const std::string& line : f.lines) text += line + "\n";
        out.push_back({f.path, text});
    }
    return out;
}

} // namespace

DisassembleResult disassemble(const format::Game& game, bool single_file) {
    // Single-file output is used only for games with at most one script.
    single_file = single_file && game.scripts.size() <= 1;
    Literalness literal;
    DisassembleResult result;
    // Each round renders with the current literalness, compiles the texts through a reader over
    // the rendered files with the game's key, and compares the result.
    for (int round = 0; round < kRounds; ++round) {
        std::vector<OutFile> files = Renderer(game, single_file, literal).render();
        result.files = texts_of(files);
        result.differences.clear();
        std::map<std::string, std::string> by_path;
        for (const auto& f : result.files) by_path[f.path] = f.text;
        auto compiled = compile_game(
            [&](const std::string& path) -> std::optional<std::string> {
                auto it = by_path.find(path);
                if (it == by_path.end()) return std::nullopt;
                return it->second;
            },
            kGameFileName, game.key);
        bool raised = false;
        auto raise_line = [&](const std::string& path, int line) {
            for (const OutFile& f : files)
                if (f.path == path && line >= 1 && size_t(line) <= f.origins.size())
                    raised = literal.raise(f.origins[size_t(line - 1)]) || raised;
        };
        // Compile errors are traced through their line's origin; a line with no origin raises
        // nothing.
        if (!compiled.ok()) {
            for (const Diagnostic& d : compiled.diagnostics) {
                result.differences.push_back("the source does not compile: " + to_string(d));
                raise_line(d.file, d.line);
            }
        } else {
            for (const Difference& d : compare_games(game, compiled.game)) {
                result.differences.push_back(d.message);
                switch (d.kind) {
                case Difference::Kind::Instruction:
                    raised = literal.raise(instruction_origin(d.script, size_t(d.index))) || raised;
                    break;
                case Difference::Kind::Variable:
                    raised = literal.raise({Origin::Kind::Variable, -1, d.index}) || raised;
                    break;
                case Difference::Kind::Label: raised = literal.raise({Origin::Kind::Label, -1, d.index}) || raised; break;
                // Game-level differences have no statement to raise.
                case Difference::Kind::Game: break;
                }
            }
        }
        // Stops when the output matches or nothing more could be raised; after the last round, the
        // result keeps that round's files and remaining differences.
        if (result.differences.empty() || !raised) break;
    }
    return result;
}

} // namespace qelmar::qmtool
