#include "qmtool/game_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <span>

#include "common/byte_reader.h"
#include "common/compiled_file_names.h"
#include "common/hash.h"
#include "diagnostics/reporter.h"
#include "qmtool/language.h"
#include "resources/executable.h"
#include "resources/files.h"

namespace qelmar::qmtool {
namespace {

std::string truncated(const char* name) { return std::string(name) + " is truncated or malformed"; }

// A count read from a file, checked against the bytes left: each entry takes at least
// `min_entry` bytes, so a larger count cannot be real.
bool plausible(const ByteReader& r, int64_t count, size_t min_entry) {
    return count >= 0 && uint64_t(count) <= r.remaining() / min_entry;
}

bool read_config(const std::vector<uint8_t>& file, writer::ConfigSpec& c) {
    ByteReader r(file);
    r.seek(16);
    c.width = r.i32();
    c.height = r.i32();
    c.show_at_first_frame = r.i32();
    auto options = r.bytes(12);
    if (r.ok()) std::copy(options.begin(), options.end(), c.file_source_options.begin());
    c.frame_thread_mode = r.i32();
    c.debug_mode = r.i32();
    c.sound_option = r.i32();
    c.window_option = r.i32();
    c.window_creation_option = r.i32();
    for (auto& v : c.stored_options) v = r.i32();
    r.skip(4);
    c.title = r.text(r.u16());
    return r.ok();
}

bool read_errors(const std::vector<uint8_t>& file, writer::Game& g) {
    ByteReader r(file);
    r.seek(8);
    int32_t count = r.i32();
    r.skip(4);
    if (!r.ok() || !plausible(r, count, 5)) return false;
    for (int32_t k = 0; k < count; ++k) {
        int32_t code = r.i32();
        std::string_view text = r.cstring();
        if (!r.ok()) return false;
        g.error_texts.emplace_back(code, std::string(text));
    }
    return true;
}

bool read_commands(const std::vector<uint8_t>& file, writer::Game& g) {
    ByteReader r(file);
    r.seek(8);
    int32_t count = r.i32();
    r.skip(4);
    if (!r.ok() || !plausible(r, count, 2)) return false;
    for (int32_t k = 0; k < count; ++k) {
        writer::CommandDef def;
        def.name = r.cstring();
        uint8_t arguments = r.u8();
        for (int a = 0; a < arguments && r.ok(); ++a) {
            writer::ArgumentDef arg;
            arg.name = r.cstring();
            arg.kind = r.u8();
            arg.range_class = r.u8();
            def.arguments.push_back(std::move(arg));
        }
        if (!r.ok()) return false;
        g.commands.push_back(std::move(def));
    }
    for (int k = 0; k < 37; ++k) g.runtime_error_texts.emplace_back(r.cstring());
    auto keys = r.bytes(256);
    if (!r.ok()) return false;
    std::copy(keys.begin(), keys.end(), g.key_table.begin());
    return true;
}

bool read_summary(const std::vector<uint8_t>& file, writer::Game& g) {
    ByteReader r(file);
    r.seek(4);
    g.version = r.i32();
    g.highest_variable = r.i32();
    g.summary_count = r.i32();
    return r.ok();
}

bool read_list(const std::vector<uint8_t>& file, writer::Game& g, std::string& error) {
    ByteReader r(file);
    r.seek(8);
    int32_t count = r.i32();
    if (!r.ok() || !plausible(r, count, 28)) return false;
    for (int32_t k = 0; k < count; ++k) {
        int32_t number = r.i32();
        int32_t length = r.i32();
        if (!r.ok() || length < 0) return false;
        writer::Script s;
        s.path = r.text(size_t(length));
        r.skip(16);
        s.value = r.i32();
        if (!r.ok()) return false;
        if (number < 0 || number > 65535) {
            error = "script list entry " + std::to_string(k) + " has the number " +
                    std::to_string(number) + ", which scripts cannot have";
            return false;
        }
        s.number = uint16_t(number);
        g.scripts.push_back(std::move(s));
    }
    return true;
}

bool read_variables(const std::vector<uint8_t>& file, writer::Game& g) {
    ByteReader r(file);
    r.seek(8);
    uint16_t count = r.u16();
    for (int k = 0; k < count && r.ok(); ++k) {
        writer::VariableDecl v;
        v.scope = r.u8();
        v.kind = r.u8();
        v.owner = r.u16();
        v.number = r.u16();
        v.type = r.u8();
        uint8_t dims = r.u8();
        if (!plausible(r, dims, 4)) return false;
        for (int d = 0; d < dims; ++d) v.dims.push_back(r.u32());
        if (v.type == 1) v.integer = r.i64();
        else if (v.type == 2) v.real = r.f64();
        else if (v.type == 3) {
            auto code = r.bytes(r.u16());
            v.text = writer::Expr::from_bytes({code.begin(), code.end()});
        }
        g.variables.push_back(std::move(v));
    }
    return r.ok();
}

bool read_labels(const std::vector<uint8_t>& file, writer::Game& g) {
    ByteReader r(file);
    r.seek(8);
    int32_t count = r.i32();
    writer::LabelBuckets buckets;
    for (auto& b : buckets) b = r.i32();
    if (!r.ok() || !plausible(r, count, 13)) return false;
    for (int32_t k = 0; k < count; ++k) {
        writer::LabelDecl l;
        l.name = r.text(r.u8());
        uint32_t hash = r.u32();
        l.instruction = r.i32();
        l.script = r.u16();
        l.if_depth = r.u8();
        l.loop_depth = r.u8();
        if (!r.ok()) return false;
        if (hash != murmur2(l.name)) l.hash = hash;
        g.labels.push_back(std::move(l));
    }
    // The engine reads the labels in file order; the writer sorts them by hash, which keeps this
    // order unless the file was not sorted (then the order cannot be carried).
    buckets[0] = 0; // the engine forces entry 0 to 0
    writer::LabelBuckets computed = writer::label_buckets_of(writer::sorted_labels(g.labels));
    computed[0] = 0;
    if (buckets != computed) g.label_buckets = buckets;
    return true;
}

bool read_bytecode(std::vector<uint8_t> file, const std::array<uint8_t, 4>& key, writer::Script& s) {
    ByteReader r(file);
    r.seek(8);
    int32_t count = r.i32();
    int32_t sizes[4];
    for (auto& size : sizes) size = r.i32();
    if (!r.ok() || count < 0) return false;
    uint64_t total = 32;
    for (int32_t size : sizes) {
        if (size < 0) return false;
        total += uint64_t(size);
    }
    if (total > file.size() || uint64_t(sizes[0]) < uint64_t(count) * 4 ||
        uint64_t(sizes[3]) < uint64_t(count) * 4)
        return false;
    size_t section[4] = {32, 0, 0, 0};
    for (int k = 1; k < 4; ++k) section[k] = section[k - 1] + size_t(sizes[k - 1]);
    for (int k = 0; k < 4; ++k)
        for (size_t i = 0; i < size_t(sizes[k]); ++i) file[section[k] + i] ^= key[i & 3];
    size_t argument = section[1];
    for (int32_t n = 0; n < count; ++n) {
        const uint8_t* p = file.data() + 32 + size_t(n) * 4;
        writer::Instruction ins;
        ins.command = p[0];
        ins.flag = p[2];
        ins.line = int32_t(load_le32(file.data() + section[3] + size_t(n) * 4));
        for (size_t a = 0; a < p[1]; ++a, argument += 12) {
            if (argument + 12 > section[2]) return false;
            const uint8_t* rec = file.data() + argument;
            writer::Argument arg;
            arg.slot = rec[0];
            arg.type = rec[2];
            arg.assignment = rec[3];
            uint32_t length = load_le32(rec + 4), offset = load_le32(rec + 8);
            if (is_number_record(ins.command, a)) {
                arg.number_field = length;
                if (ins.command == codes::kTextWait) arg.reserved = rec[1];
            } else {
                if (uint64_t(offset) + length > uint64_t(sizes[2])) return false;
                const uint8_t* code = file.data() + section[2] + offset;
                arg.code = writer::Expr::from_bytes({code, code + length});
            }
            ins.arguments.push_back(std::move(arg));
        }
        s.code.push_back(std::move(ins));
    }
    return true;
}

// The bytes before the first field the engine reads (its magic and padding) as compile writes them,
// by file: they are the same for every game.
const std::map<std::string, std::vector<uint8_t>>& written_heads() {
    static const auto heads = [] {
        auto head = [](std::vector<uint8_t> file, size_t n) {
            file.resize(n);
            return file;
        };
        std::map<std::string, std::vector<uint8_t>> h;
        h[compiled_files::kConfiguration] = head(writer::write_config({}), 16);
        h[compiled_files::kErrorTexts] = head(writer::write_error_texts({}), 8);
        h[compiled_files::kCommands] = head(writer::write_command_definitions({}, {}, {}), 8);
        h[compiled_files::kSummary] = head(writer::write_summary(0, 0, 0), 4);
        h[compiled_files::kScriptList] = head(writer::write_script_list({}), 8);
        h[compiled_files::kVariables] = head(writer::write_variables({}), 8);
        h[compiled_files::kLabels] = head(writer::write_labels({}), 8);
        h["bytecode"] = head(writer::write_bytecode({}, ""), 8);
        return h;
    }();
    return heads;
}

std::string hex(std::span<const uint8_t> bytes) {
    std::string out;
    for (uint8_t b : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, out.empty() ? "%02X" : " %02X", b);
        out += digits;
    }
    return out;
}

// Notes `file` when it begins otherwise than compile writes `kind` ("bytecode" for the scripts).
void compare_head(const std::string& name, const std::string& kind, const std::vector<uint8_t>& file,
                  std::vector<std::string>& differences) {
    const std::vector<uint8_t>& written = written_heads().at(kind);
    std::span<const uint8_t> head(file.data(), std::min(file.size(), written.size()));
    if (std::equal(head.begin(), head.end(), written.begin(), written.end())) return;
    differences.push_back(name + " begins with " + hex(head) + " where compile writes " + hex(written) +
                          " (bytes the engine does not read)");
}

std::array<uint8_t, 4> key_of(std::string_view key_string) {
    uint32_t crc = crc32(key_string);
    return {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
}

} // namespace

bool is_number_record(uint8_t command, size_t record) {
    switch (command) {
    case codes::kIf: return record == 1 || record == 2;
    case codes::kElse:
    case codes::kLoop: return record == 1;
    case codes::kTextWait: return record == 0;
    default: return false;
    }
}

std::optional<GameFileReader> game_files(const std::filesystem::path& game, std::string& error) {
    struct Lookup {
        uint8_t quit = 0;
        diagnostics::Reporter reporter{quit};
        resources::Files files{reporter};
    };
    auto lookup = std::make_shared<Lookup>();
    std::error_code ec;
    if (std::filesystem::is_directory(game, ec)) {
        lookup->files.set_game_folder(game);
    } else {
        auto found = resources::read_executable_resources(game);
        auto appended = found && found->appended_offset
                            ? resources::read_appended_data(game, *found->appended_offset)
                            : resources::AppendedData{};
        if (!appended.packed) {
            error = "'" + game.string() + "' is neither a game folder nor a packed executable";
            return std::nullopt;
        }
        lookup->files.set_game_folder(game.parent_path().empty() ? "." : game.parent_path());
        lookup->files.set_packed_executable(game, game.string(), appended.pack_base);
    }
    // A pack that cannot be read has been reported; the other files are still found.
    lookup->files.survey_packs();
    return [lookup](std::string_view name) -> std::optional<std::vector<uint8_t>> {
        resources::LookupRecord record;
        if (lookup->files.lookup(record, name, false) <= 0) return std::nullopt;
        std::vector<uint8_t> bytes;
        if (lookup->files.read(record, name, bytes) != 0) return std::nullopt;
        return bytes;
    };
}

ReadResult read_game(const GameFileReader& files, std::string_view key) {
    ReadResult result;
    writer::Game g;
    g.key = std::string(key);
    g.commands.clear();
    auto config = files(compiled_files::kConfiguration);
    if (!config) {
        result.error = std::string("the game has no ") + compiled_files::kConfiguration;
        return result;
    }
    if (!read_config(*config, g.config)) {
        result.error = truncated(compiled_files::kConfiguration);
        return result;
    }
    compare_head(compiled_files::kConfiguration, compiled_files::kConfiguration, *config,
                 result.unread_differences);
    const char* script_files[] = {compiled_files::kErrorTexts, compiled_files::kCommands, compiled_files::kSummary, compiled_files::kScriptList, compiled_files::kVariables, compiled_files::kLabels};
    std::vector<std::optional<std::vector<uint8_t>>> loaded;
    bool any = false;
    for (const char* name : script_files) {
        loaded.push_back(files(name));
        any = any || loaded.back().has_value();
    }
    if (!any) {
        g.configuration_only = true;
        result.game = std::move(g);
        return result;
    }
    for (size_t k = 0; k < loaded.size(); ++k) {
        if (!loaded[k]) {
            result.error = std::string("the game has no ") + script_files[k];
            return result;
        }
    }
    using Read = bool (*)(const std::vector<uint8_t>&, writer::Game&);
    const Read readers[] = {read_errors, read_commands, read_summary, nullptr, read_variables, read_labels};
    for (size_t k = 0; k < loaded.size(); ++k) {
        bool ok = readers[k] ? readers[k](*loaded[k], g) : read_list(*loaded[k], g, result.error);
        if (!ok) {
            if (result.error.empty()) result.error = truncated(script_files[k]);
            return result;
        }
        compare_head(script_files[k], script_files[k], *loaded[k], result.unread_differences);
    }
    auto scramble = key_of(key);
    std::set<uint16_t> read_numbers;
    for (writer::Script& s : g.scripts) {
        char name[32];
        std::snprintf(name, sizeof name, "qmbin\\qmt%05d.qbn", s.number);
        auto file = read_numbers.insert(s.number).second ? files(name) : std::nullopt;
        s.has_bytecode = file.has_value();
        if (file) compare_head(name, "bytecode", *file, result.unread_differences);
        if (file && !read_bytecode(std::move(*file), scramble, s)) {
            result.error = truncated(name) + " (or the key is not the game's)";
            return result;
        }
    }
    result.game = std::move(g);
    return result;
}

} // namespace qelmar::qmtool
