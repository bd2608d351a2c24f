/*
 * Implements the compile and disasm subcommands. compile reads source through a callback rooted at
 * the source folder and hands it to compile_game. It then writes each encoded game file atomically
 * under the game folder and removes compiled files in qmbin that it did not write. disasm finds
 * and reads a compiled game with an optional key, disassembles it, and writes the source to
 * standard output or into a folder, warning about whatever cannot be carried exactly. Both
 * commands parse their options with split_arguments and exit with 2 for misuse and 1 for failure.
 */
#include "qmtool/script_commands.h"

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <system_error>

#include "common/sjis.h"
#include "platform/atomic_file.h"
#include "qmtool/compiler.h"
#include "qmtool/disassembler.h"
#include "qmtool/game_reader.h"

namespace qelmar::qmtool {
namespace fs = std::filesystem;

namespace {

// Takes a std::string, so the error text from split_arguments can be passed as it is.
int usage_error(const char* command, const std::string& message) {
    std::fprintf(stderr, "qmtool %s: %s\nTry 'qmtool %s --help'.\n", command, message.c_str(), command);
    return 2;
}

int failure(const char* command, const std::string& message) {
    std::fprintf(stderr, "qmtool %s: %s\n", command, message.c_str());
    return 1;
}

// Positional arguments and the --key option.
bool split_arguments(const Args& args, std::vector<std::string>& positional, std::optional<std::string>& key,
                     std::string& error) {
    // Both "--key K" and "--key=K" are accepted, and the last one given wins. A lone "-" is
    // positional; any other argument starting with "-" is an unknown option.
    for (size_t k = 0; k < args.size(); ++k) {
        if (args[k] == "--key") {
            if (k + 1 >= args.size()) {
                error = "--key needs a key string";
                return false;
            }
            key = args[++k];
        } else if (args[k].rfind("--key=", 0) == 0) {
            // substr(6) drops the six characters of "--key=".
            key = args[k].substr(6);
        } else if (args[k].size() > 1 && args[k][0] == '-') {
            error = "unknown option '" + args[k] + "'";
            return false;
        } else {
            positional.push_back(args[k]);
        }
    }
    return true;
}

std::optional<std::string> read_text_file(const fs::path& path) {
    // The file is read whole in binary, so its bytes and line endings reach the compiler
    // unchanged; a file that cannot be opened gives nullopt.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    // The stream is checked after the copy; a read error other than reaching the end gives
    // nullopt.
    if (!in && !in.eof()) return std::nullopt;
    return text.str();
}

// The compiled files of "qmbin" that a compile writes or leaves out.
bool is_compiled_file_name(const std::string& name) {
    // Matches the whole name, ignoring case. QMT00012.qbn and qmcfg.qbn match; qmt123.qbn and
    // notes.qbn do not.
    static const std::regex pattern("(qmcfg|qme|qmc|qmt|qmt_list|qmv|qml|qmt[0-9]{5})\\.qbn",
                                    std::regex::icase);
    return std::regex_match(name, pattern);
}

int compile_command(const Args& args) {
    std::vector<std::string> positional;
    std::optional<std::string> key;
    std::string error;
    if (!split_arguments(args, positional, key, error)) return usage_error("compile", error);
    if (positional.size() != 2) return usage_error("compile", "a source and a game folder are needed");
    fs::path source = positional[0], game = positional[1];
    std::error_code ec;
    fs::path base = source;
    std::string game_file = kGameFileName;
    // A source that is not a folder is taken as the game file itself, and its folder becomes the
    // base for every file the game reads. So src/main.qms gives base src and game file main.qms; a
    // folder uses kGameFileName inside it.
    if (!fs::is_directory(source, ec)) {
        base = source.parent_path();
        game_file = source.filename().string();
    }
    // compile_game reads every file through this callback, with paths relative to base.
    auto read = [&](const std::string& path) { return read_text_file(base / path); };
    CompileResult result = compile_game(read, game_file, key);
    if (!result.ok()) {
        // d is a copy, so its file can be rebased onto base for the message without changing
        // result.
        for (Diagnostic d : result.diagnostics) {
            d.file = (base / d.file).string();
            std::fprintf(stderr, "%s\n", to_string(d).c_str());
        }
        // A failed compile returns before qmbin is created or touched.
        return 1;
    }
    fs::path folder = game / "qmbin";
    // The error of create_directories is ignored; the is_directory check below decides.
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) return failure("compile", "cannot create the folder '" + folder.string() + "'");
    auto files = format::encode_game(result.game);
    std::set<std::string> written;
    for (const auto& [name, bytes] : files) {
        // Names from encode_game are taken relative to the game folder itself, not to qmbin.
        fs::path path = game / name;
        // Files are written one by one, and a failure returns at once, leaving the files written
        // before it in place.
        if (!platform::write_file_atomically(path, bytes))
            return failure("compile", "cannot write '" + path.string() + "'");
        // Only the file name is recorded, the same form that the folder listing below compares
        // against.
        written.insert(path.filename().string());
    }
    // Compiled files of an earlier compile that this game does not have would still be read.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        // Only regular files that match the compiled-name pattern and were not written now are
        // removed. Other files in qmbin are left alone, and removal errors are ignored.
        if (entry.is_regular_file(ec) && is_compiled_file_name(name) && !written.count(name))
            fs::remove(entry.path(), ec);
    }
    return 0;
}

int disasm_command(const Args& args) {
    std::vector<std::string> positional;
    std::optional<std::string> key;
    std::string error;
    if (!split_arguments(args, positional, key, error)) return usage_error("disasm", error);
    // One positional argument writes to standard output; a second one names the output folder.
    if (positional.empty() || positional.size() > 2)
        return usage_error("disasm", "a game folder (and a source folder) are needed");
    std::error_code ec;
    auto files = game_files(positional[0], error);
    if (!files) return failure("disasm", error);
    // Without --key the key string qmbin is used.
    ReadResult read = read_game(*files, key.value_or("qmbin"));
    if (!read.game) return failure("disasm", read.error);
    bool to_stdout = positional.size() == 1;
    // Standard output takes a single file, so a game with more than one script needs a folder.
    if (to_stdout && read.game->scripts.size() > 1)
        return failure("disasm", "the game has " + std::to_string(read.game->scripts.size()) +
                                     " scripts: give a source folder to write them into");
    DisassembleResult result = disassemble(*read.game, to_stdout);
    // Warnings are printed before any source is written and do not change the exit status.
    for (const std::string& d : read.tag_differences)
        std::fprintf(stderr, "qmtool disasm: warning: the source does not carry this: %s\n",
                     d.c_str());
    for (const std::string& d : result.differences)
        std::fprintf(stderr, "qmtool disasm: warning: the source does not carry this exactly: %s\n", d.c_str());
    if (to_stdout) {
        // With to_stdout, result.files[0] is the text that is printed.
        std::fwrite(result.files[0].text.data(), 1, result.files[0].text.size(), stdout);
        return 0;
    }
    fs::path folder = positional[1];
    for (const SourceFileText& file : result.files) {
        // u8path reads file.path as UTF-8, so non-ASCII names reach the file system as they were
        // meant.
        fs::path path = folder / fs::u8path(file.path);
        // Parent folders are made as needed; a failure shows up when the write fails.
        fs::create_directories(path.parent_path(), ec);
        if (!platform::write_file_atomically(path, file.text))
            return failure("disasm", "cannot write '" + path.string() + "'");
    }
    return 0;
}

} // namespace

const Subcommand kCompileCommand = {
    "compile", "compile script source into a game's qmbin folder",
    "Usage: qmtool compile SRC GAME_DIR [--key K]\n"
    "Compiles the game whose source is SRC into GAME_DIR/qmbin, the compiled files that\n"
    "'qelmar GAME_DIR' runs. SRC is a source folder (its game file is game.qms) or a game\n"
    "file. The language is described in docs/script-language.md.\n\n"
    "Every error is reported as FILE:LINE:COLUMN: MESSAGE; when there is one, nothing is\n"
    "written and the exit status is 1. Compiled files of an earlier compile that the game no\n"
    "longer has are removed from GAME_DIR/qmbin.\n\n"
    "Options:\n"
    "  --key K   the key string of the scramble key (default: the game's scramble_key, else\n"
    "            qmbin); the engine must be started with the same key\n",
    compile_command,
};

const Subcommand kDisasmCommand = {
    "disasm", "turn a compiled game back into script source",
    "Usage: qmtool disasm GAME [SRC_DIR] [--key K]\n"
    "Reads the compiled game GAME (a game folder, with its qmbin folder or its packs, or a\n"
    "packed executable) and writes source files into SRC_DIR that 'qmtool compile' turns\n"
    "into the same game: the same bytecode, labels, variables, command definitions, error\n"
    "texts, key table and configuration. Without SRC_DIR a game with one script is written\n"
    "to standard output as one file.\n\n"
    "The disassembler compiles what it writes and compares the result with the game; where\n"
    "a field that the engine reads cannot be carried exactly it says so on standard error,\n"
    "and so it does for a file whose tag (its first four bytes) is not the one compile\n"
    "writes. Other bytes that the engine does not read are not compared.\n\n"
    "Options:\n"
    "  --key K   the key string of the game's scramble key (default qmbin)\n",
    disasm_command,
};

} // namespace qelmar::qmtool
