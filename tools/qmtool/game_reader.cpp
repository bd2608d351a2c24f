/*
 * Rebuilds the writer's game model from a compiled game, so that writing the model again gives a
 * game that behaves the same. game_files decides where files come from, a game folder or a packed
 * executable's appended pack, and returns a reader closure that keeps its file lookup alive
 * through a shared pointer. read_game pulls files through that reader in a fixed order: the
 * configuration, then the six script files, then each listed script's bytecode. read_script_files
 * decodes the six files into the model, read_bytecode unscrambles and decodes one script's code,
 * and compare_tag adds one note per file whose tag differs to the ReadResult.
 */
#include "qmtool/game_reader.h"

#include <array>
#include <cstdio>
#include <memory>
#include <set>

#include "common/hash.h"
#include "format/compiled_files.h"
#include "diagnostics/reporter.h"
#include "qmtool/language.h"
#include "resources/executable.h"
#include "resources/files.h"

namespace qelmar::qmtool {
namespace {

// The wording used for every file that fails to decode or lay out.
std::string truncated(const std::string& name) { return name + " is truncated or malformed"; }

// Notes a file whose tag is not the one compile writes (that of a file model as it starts).
void compare_tag(const std::string& name, const std::string& tag, const std::string& written,
                 std::vector<std::string>& differences) {
    // Equal tags add no note.
    if (tag == written) return;
    std::string shown;
    for (char c : tag) {
        char escaped[5];
        // Bytes outside printable ASCII are shown as \xHH, so a tag byte 0x01 appears as "\x01";
        // the 5-byte buffer holds those four characters and the terminator.
        std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(uint8_t(c)));
        shown += c >= 0x20 && c < 0x7F ? std::string(1, c) : escaped;
    }
    differences.push_back(name + " has the file tag '" + shown + "' where compile writes '" +
                          written + "' (the engine does not read it)");
}

// The files of a script game, each decoded into the game model; false when one is malformed
// (`error` may then say more than "truncated").
bool read_script_files(const std::vector<std::vector<uint8_t>>& files, format::Game& g,
                       ReadResult& result) {
    std::string& error = result.error;
    format::ErrorTextFile errors;
    format::CommandFile commands;
    format::Summary summary;
    format::ScriptList list;
    format::VariableFile variables;
    format::LabelFile labels;
    const char* names[] = {compiled_files::kErrorTexts, compiled_files::kCommands,
                           compiled_files::kSummary,    compiled_files::kScriptList,
                           compiled_files::kVariables,  compiled_files::kLabels};
    // All six files are decoded before any is checked, and the first failure in `names` order is
    // reported; `files` must be in this same order, which read_game's list keeps.
    bool decoded[] = {format::decode(files[0], errors),    format::decode(files[1], commands),
                      format::decode(files[2], summary),   format::decode(files[3], list),
                      format::decode(files[4], variables), format::decode(files[5], labels)};
    for (size_t k = 0; k < 6; ++k) {
        if (decoded[k]) continue;
        error = truncated(names[k]);
        return false;
    }
    const std::string tags[] = {errors.magic,  commands.magic,  summary.magic,
                                list.magic,    variables.magic, labels.magic};
    // A default-constructed file model carries the tag compile writes, so it is the reference for
    // each comparison.
    const std::string written[] = {format::ErrorTextFile{}.magic, format::CommandFile{}.magic,
                                   format::Summary{}.magic,       format::ScriptList{}.magic,
                                   format::VariableFile{}.magic,  format::LabelFile{}.magic};
    for (size_t k = 0; k < 6; ++k)
        compare_tag(names[k], tags[k], written[k], result.tag_differences);
    g.error_texts = std::move(errors.texts);
    g.commands = std::move(commands.commands);
    g.runtime_error_texts = std::move(commands.runtime_error_texts);
    g.key_table = commands.key_table;
    g.version = summary.version;
    g.highest_variable = summary.highest_variable;
    g.summary_count = summary.count;
    for (size_t k = 0; k < list.scripts.size(); ++k) {
        const format::ScriptListEntry& entry = list.scripts[k];
        // Script numbers are stored as uint16_t, so an entry such as -1 or 70000 fails the whole
        // read instead of being wrapped.
        if (entry.number < 0 || entry.number > 65535) {
            error = "script list entry " + std::to_string(k) + " has the number " +
                    std::to_string(entry.number) + ", which scripts cannot have";
            return false;
        }
        format::Script s;
        s.number = uint16_t(entry.number);
        s.path = entry.path;
        s.value = entry.value;
        g.scripts.push_back(std::move(s));
    }
    g.variables = std::move(variables.variables);
    // A stored hash that is the name's own is left to the writer to compute again.
    for (format::LabelDecl& l : labels.labels)
        if (l.hash == murmur2(l.name)) l.hash.reset();
    g.labels = std::move(labels.labels);
    // The engine reads the labels in file order; the writer sorts them by hash, which keeps this
    // order unless the file was not sorted (then the order cannot be carried).
    format::LabelBuckets buckets = labels.buckets;
    // Entry 0 is zeroed on both sides so that a difference there alone does not make the model
    // keep its own bucket table; label_buckets is set only when the stored table differs from the
    // one computed from the sorted labels.
    buckets[0] = 0; // the engine forces entry 0 to 0
    format::LabelBuckets computed = format::label_buckets_of(format::sorted_labels(g.labels));
    computed[0] = 0;
    if (buckets != computed) g.label_buckets = buckets;
    return true;
}

// `file` is taken by value because it is unscrambled in place; false when the layout cannot be
// read or the instructions do not decode. A tag note is added only once the layout reads.
bool read_bytecode(std::vector<uint8_t> file, const format::ScrambleKey& key, format::Script& s,
                   const std::string& name, std::vector<std::string>& tag_differences) {
    format::BytecodeLayout layout;
    if (!format::read_bytecode_layout(file, layout)) return false;
    compare_tag(name, layout.magic, format::BytecodeLayout{}.magic, tag_differences);
    // The layout, and so the tag, is read from the bytes before unscrambling; only then are the
    // bytes unscrambled and decoded into `s.code`.
    format::scramble_bytecode(file, layout, key);
    return format::decode_instructions(file, layout, s.code);
}

} // namespace

// The members of Lookup are built in declaration order, so `reporter` can refer to `run` and
// `files` to `reporter`. The shared pointer keeps all three alive for as long as any copy of the
// returned reader exists.
std::optional<GameFileReader> game_files(const std::filesystem::path& game, std::string& error) {
    struct Lookup {
        RunState run;
        diagnostics::Reporter reporter{run};
        resources::Files files{reporter};
    };
    auto lookup = std::make_shared<Lookup>();
    std::error_code ec;
    // The error_code overload makes a missing path count as "not a folder" instead of throwing.
    if (std::filesystem::is_directory(game, ec)) {
        lookup->files.set_game_folder(game);
    } else {
        auto found = resources::read_executable_resources(game);
        // Without readable resources or an appended offset, a default AppendedData is used;
        // anything without a pack gets the error below.
        auto appended = found && found->appended_offset
                            ? resources::read_appended_data(game, *found->appended_offset)
                            : resources::AppendedData{};
        if (!appended.packed) {
            error = "'" + game.string() + "' is neither a game folder nor a packed executable";
            return std::nullopt;
        }
        // A bare file name has an empty parent path, so the current folder "." is used.
        lookup->files.set_game_folder(game.parent_path().empty() ? "." : game.parent_path());
        lookup->files.set_packed_executable(game, game.string(), appended.pack_base);
    }
    // A pack that cannot be read has been reported; the other files are still found.
    lookup->files.survey_packs();
    return [lookup](std::string_view name) -> std::optional<std::vector<uint8_t>> {
        resources::LookupRecord record;
        // A failed lookup and a failed read are both reported to the caller as nullopt, the same
        // answer as a missing file.
        if (lookup->files.lookup(record, name, false) != resources::Found::Yes) return std::nullopt;
        std::vector<uint8_t> bytes;
        if (lookup->files.read(record, name, bytes) != resources::ReadOutcome::Ok) return std::nullopt;
        return bytes;
    };
}

ReadResult read_game(const GameFileReader& files, std::string_view key) {
    ReadResult result;
    format::Game g;
    g.key = std::string(key);
    g.commands.clear();
    auto config = files(compiled_files::kConfiguration);
    if (!config) {
        result.error = std::string("the game has no ") + compiled_files::kConfiguration;
        return result;
    }
    if (!format::decode(*config, g.config)) {
        result.error = truncated(compiled_files::kConfiguration);
        return result;
    }
    compare_tag(compiled_files::kConfiguration, g.config.magic, format::Configuration{}.magic,
                result.tag_differences);
    // The order must match `names` in read_script_files, which reads `loaded` by position.
    const char* script_files[] = {compiled_files::kErrorTexts, compiled_files::kCommands, compiled_files::kSummary, compiled_files::kScriptList, compiled_files::kVariables, compiled_files::kLabels};
    std::vector<std::vector<uint8_t>> loaded;
    std::vector<size_t> missing;
    for (size_t k = 0; k < std::size(script_files); ++k) {
        auto file = files(script_files[k]);
        if (!file) missing.push_back(k);
        // A missing file still gets an empty entry, so the positions in `loaded` stay aligned with
        // `script_files`.
        loaded.push_back(file ? std::move(*file) : std::vector<uint8_t>{});
    }
    // A game with none of the six files reads as configuration-only; one with only some of them is
    // an error that names the first one missing.
    if (missing.size() == std::size(script_files)) {
        g.configuration_only = true;
        result.game = std::move(g);
        return result;
    }
    if (!missing.empty()) {
        result.error = std::string("the game has no ") + script_files[missing[0]];
        return result;
    }
    if (!read_script_files(loaded, g, result)) return result;
    auto scramble = format::scramble_key_of(key);
    std::set<uint16_t> read_numbers;
    for (format::Script& s : g.scripts) {
        std::string name = compiled_files::script_file_name(s.number);
        // insert(...).second is false for a number seen before, so a script listed twice is read
        // once, and its later entries get has_bytecode false.
        auto file = read_numbers.insert(s.number).second ? files(name) : std::nullopt;
        s.has_bytecode = file.has_value();
        // A script without a file is kept with has_bytecode false. Unscrambling with the wrong key
        // yields bytes that fail to decode, which is why the message also names the key.
        if (file && !read_bytecode(std::move(*file), scramble, s, name, result.tag_differences)) {
            result.error = truncated(name) + " (or the key is not the game's)";
            return result;
        }
    }
    result.game = std::move(g);
    return result;
}

} // namespace qelmar::qmtool
