#include "script/loader.h"

#include <cstdio>

#include "app/engine.h"
#include "common/compiled_file_limits.h"
#include "common/compiled_file_names.h"
#include "common/hash.h"
#include "script/dispatch.h"
#include "script/report.h"

namespace qelmar::script {
namespace {

using compiled_files::kMaxCommands, compiled_files::kMaxErrorTexts, compiled_files::kMaxLabels,
    compiled_files::kMaxScripts, compiled_files::kMaxVariableNumber;

// Finds and reads a compiled file. `report_missing`: a missing file is reported (104060, or
// 901040 when its pack cannot be opened).
bool read_compiled(Engine& e, std::string_view name, std::vector<uint8_t>& out,
                   bool report_missing) {
    resources::LookupRecord record;
    int found = e.files.lookup(record, name, false);
    if (found <= 0) {
        if (report_missing)
            e.reporter.report(found == -2 ? 901040 : 104060, true, nullptr, {std::string(name)});
        return false;
    }
    return e.files.read(record, name, out) == 0;
}

// A file whose structure is broken (truncated, counts past its end, oversized tables).
bool malformed(Engine& e, std::string_view name) {
    e.reporter.report(104010, true, nullptr, {std::string(name)});
    return false;
}

bool load_error_texts(Engine& e) {
    Runtime& rt = e.script;
    if (!read_compiled(e, compiled_files::kErrorTexts, rt.error_file, true)) return false;
    ByteReader r(rt.error_file);
    r.seek(8);
    int32_t count = r.i32();
    r.skip(4);
    if (!r.ok() || count < 0 || count > kMaxErrorTexts) return malformed(e, compiled_files::kErrorTexts);
    std::vector<std::pair<int32_t, std::string>> entries;
    for (int32_t k = 0; k < count; ++k) {
        int32_t code = r.i32();
        std::string_view text = r.cstring();
        if (!r.ok()) return malformed(e, compiled_files::kErrorTexts);
        entries.emplace_back(code, std::string(text));
    }
    e.reporter.set_catalogue(std::move(entries));
    return true;
}

bool load_command_definitions(Engine& e) {
    Runtime& rt = e.script;
    std::vector<uint8_t> file;
    if (!read_compiled(e, compiled_files::kCommands, file, true)) return false;
    ByteReader r(file);
    r.seek(8);
    int32_t count = r.i32();
    r.skip(4);
    if (!r.ok() || count < 0 || count > kMaxCommands) return malformed(e, compiled_files::kCommands);
    rt.commands.assign(size_t(std::max(count, kCommandCount)), CommandDefinition{});
    for (int32_t k = 0; k < count; ++k) {
        CommandDefinition& def = rt.commands[size_t(k)];
        def.name = r.cstring();
        uint8_t arguments = r.u8();
        for (int a = 0; a < arguments && r.ok(); ++a) {
            ArgumentDefinition arg;
            arg.name = r.cstring();
            arg.kind = r.u8();
            arg.range_class = r.u8();
            def.arguments.push_back(std::move(arg));
        }
        if (!r.ok()) return malformed(e, compiled_files::kCommands);
    }
    rt.runtime_error_texts.clear();
    for (int k = 0; k < 37; ++k) rt.runtime_error_texts.emplace_back(r.cstring());
    auto keys = r.bytes(256);
    if (!r.ok()) return malformed(e, compiled_files::kCommands);
    std::copy(keys.begin(), keys.end(), rt.key_table.begin());
    install_command_handlers(e, count);
    return true;
}

bool load_summary(Engine& e) {
    std::vector<uint8_t> file;
    if (!read_compiled(e, compiled_files::kSummary, file, true)) return false;
    ByteReader r(file);
    r.seek(4);
    int32_t version = r.i32();
    int32_t highest = r.i32();
    int32_t count = r.i32();
    if (!r.ok()) return malformed(e, compiled_files::kSummary);
    if (version != kScriptVersion) {
        e.reporter.report(105000, true, nullptr);
        return false;
    }
    if (highest < 0 || highest > kMaxVariableNumber) return malformed(e, compiled_files::kSummary);
    e.script.variables.reset(size_t(highest) + 1);
    e.script.summary_count = count;
    return true;
}

bool load_script_list(Engine& e) {
    Runtime& rt = e.script;
    std::vector<uint8_t> file;
    if (!read_compiled(e, compiled_files::kScriptList, file, true)) return false;
    ByteReader r(file);
    r.seek(8);
    int32_t count = r.i32();
    if (!r.ok() || count < 0 || count > kMaxScripts) return malformed(e, compiled_files::kScriptList);
    rt.scripts.clear();
    rt.scripts.resize(size_t(count));
    rt.script_paths.assign(size_t(count), std::string());
    rt.script_values.assign(size_t(count), 0);
    for (int32_t k = 0; k < count; ++k) {
        int32_t number = r.i32();
        int32_t length = r.i32();
        if (!r.ok() || length < 0) return malformed(e, compiled_files::kScriptList);
        std::string_view path = r.text(size_t(length));
        r.skip(16);
        int32_t value = r.i32();
        if (!r.ok()) return malformed(e, compiled_files::kScriptList);
        // A number equal to the count would index past the table as well.
        if (number < 0 || number >= count) {
            e.reporter.report(901030, true, nullptr);
            return false;
        }
        rt.script_paths[size_t(number)] = std::string(path.substr(0, path.find('\0')));
        rt.script_values[size_t(k)] = value;
    }
    return true;
}

// The variable file is walked again for every script that is loaded: its structure is checked
// once here so that later walks can trust it.
bool load_variable_file(Engine& e) {
    Runtime& rt = e.script;
    if (!read_compiled(e, compiled_files::kVariables, rt.variable_file, true)) return false;
    ByteReader r(rt.variable_file);
    r.seek(8);
    uint16_t count = r.u16();
    for (int k = 0; k < count && r.ok(); ++k) {
        r.skip(6);
        uint8_t type = r.u8();
        uint8_t dims = r.u8();
        if (dims > compiled_files::kMaxDimensions) return malformed(e, compiled_files::kVariables);
        r.skip(size_t(dims) * 4);
        if (type == kInteger || type == kReal) r.skip(8);
        else if (type == kString) r.skip(r.u16());
    }
    if (!r.ok()) return malformed(e, compiled_files::kVariables);
    return true;
}

bool load_labels(Engine& e) {
    Runtime& rt = e.script;
    std::vector<uint8_t> file;
    if (!read_compiled(e, compiled_files::kLabels, file, false)) return false;
    ByteReader r(file);
    r.seek(8);
    int32_t count = r.i32();
    if (!r.ok() || count < 0 || count > kMaxLabels) return malformed(e, compiled_files::kLabels);
    for (auto& start : rt.label_buckets) {
        // A start outside the table would begin the scan outside it.
        start = std::clamp(r.i32(), 0, count);
    }
    rt.label_buckets[0] = 0;
    rt.labels.assign(size_t(count), Label{});
    for (Label& label : rt.labels) {
        uint8_t length = r.u8();
        label.name = r.text(length);
        label.hash = r.u32();
        label.instruction = r.i32();
        label.script = r.u16();
        label.if_depth = r.u8();
        label.loop_depth = r.u8();
        if (!r.ok()) return malformed(e, compiled_files::kLabels);
        label.name = label.name.substr(0, label.name.find('\0'));
    }
    return true;
}

// Resolves the constant label names of GOTO and GOSUB instructions once, at load time.
void resolve_labels(Engine& e, LoadedScript& s) {
    EvaluatorState& eval = e.script.eval;
    std::string name;
    auto constant_text = [&](ArgumentRecord rec) {
        eval.not_constant = false;
        bool ok = evaluate(e, s.code(rec), EvalMode::Text);
        if (!ok || eval.not_constant || eval.top < 1 || !eval.stack[size_t(eval.top - 1)].text)
            return false;
        name = eval.slots[eval.stack[size_t(eval.top - 1)].text - 1];
        return true;
    };
    eval.load_time = true;
    for (int32_t n = 0; n < s.instruction_count; ++n) {
        if (s.argument_counts[size_t(n)] == 0) continue;
        if (s.commands[size_t(n)] == kGotoCommand) {
            ArgumentRecord rec = s.argument(n, 0);
            if (!constant_text(rec)) continue;
            int label = find_label(e, name);
            if (label >= 0) store_le32(const_cast<uint8_t*>(rec.p) + 4, 0x10000000u + uint32_t(label));
        } else if (s.commands[size_t(n)] == kGosubCommand) {
            for (int a = 0; a < s.argument_counts[size_t(n)]; ++a) {
                ArgumentRecord rec = s.argument(n, a);
                if (rec.slot() != 0) continue;
                uint8_t* bytes = const_cast<uint8_t*>(rec.p);
                bytes[2] = bytes[3] = 0;
                if (!constant_text(rec)) continue;
                int label = find_label(e, name);
                if (label >= 0) store_le16(bytes + 2, uint16_t(label));
            }
        }
    }
    eval.load_time = false;
    eval.not_constant = false;
}

} // namespace

std::array<uint8_t, 4> scramble_key_of(std::string_view key_string) {
    uint32_t crc = crc32(key_string);
    return {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
}

void scramble_section(uint8_t* data, size_t size, const std::array<uint8_t, 4>& key) {
    for (size_t i = 0; i < size; ++i) data[i] ^= key[i & 3];
}

std::string script_file_name(uint16_t number) {
    char name[32];
    std::snprintf(name, sizeof name, "qmbin\\qmt%05d.qbn", number);
    return name;
}

void create_thread_tree(Engine& e) {
    ObjectTree& tree = e.script.threads;
    ObjectNode& folder = tree.add_child(tree.root(), "", true, 100);
    folder.payload = std::make_unique<ThreadRecord>();
    ObjectNode& system = tree.add_child(tree.root(), "SYSTEM", false, 100);
    auto record = std::make_unique<ThreadRecord>();
    record->system = true;
    system.payload = std::move(record);
}

int find_label(Engine& e, std::string_view name) {
    const Runtime& rt = e.script;
    uint32_t h = murmur2(name);
    for (size_t k = size_t(rt.label_buckets[h >> 24]); k < rt.labels.size(); ++k) {
        const Label& label = rt.labels[k];
        if (label.hash == h && label.name == name) return int(k);
    }
    return -1;
}

namespace {

// Walks the variable file and fills every record that `selected(scope, owner, type, kind)` picks.
template <class Select> int fill_variables(Engine& e, Select selected_record) {
    Runtime& rt = e.script;
    ByteReader r(rt.variable_file);
    r.seek(8);
    uint16_t count = r.u16();
    std::string text;
    text.reserve(kTextSize);
    for (int k = 0; k < count; ++k) {
        uint8_t scope = r.u8();
        uint8_t kind = r.u8();
        uint16_t owner = r.u16();
        uint16_t number = r.u16();
        uint8_t type = r.u8();
        uint8_t dims = r.u8();
        if (!rt.variables.exists(number)) {
            e.reporter.report(900070, true, nullptr);
            return -1;
        }
        bool selected = selected_record(scope, owner, type, kind);
        Variable& v = rt.variables.at(number);
        if (selected) {
            v.kind = kind;
            v.dimension_count = int8_t(dims);
            v.dimensions.fill(0);
        }
        for (int d = 0; d < dims; ++d) {
            uint32_t size = r.u32();
            if (selected) v.dimensions[size_t(d)] = int32_t(size);
        }
        int error = 0;
        switch (type) {
        case kInteger: {
            int64_t value = r.i64();
            if (selected) error = rt.variables.fill_integer(number, value);
            break;
        }
        case kReal: {
            double value = r.f64();
            if (selected) error = rt.variables.fill_real(number, value);
            break;
        }
        case kString: {
            auto code = r.bytes(r.u16());
            if (!selected) break;
            // The initial text is expression code; a failed evaluation has been reported.
            if (eval_text(e, code, text, false) < 0 && e.shell.quit) return -1;
            error = rt.variables.fill_text(number, text);
            break;
        }
        default:
            if (selected) v.type = type;
            break;
        }
        if (error) {
            e.reporter.report(error, true, nullptr, {error == 101100 ? int64_t(kMaxElements) : 0});
            return -1;
        }
    }
    return 0;
}

} // namespace

int initialize_variables(Engine& e, int key) {
    return fill_variables(e, [key](uint8_t scope, uint16_t owner, uint8_t, uint8_t) {
        return (key == -1 && (scope == 1 || scope == 3)) || (key == owner && scope == 2);
    });
}

int reset_global_variables(Engine& e, const std::array<std::array<bool, 5>, 4>& on) {
    return fill_variables(e, [&on](uint8_t scope, uint16_t, uint8_t type, uint8_t kind) {
        return scope == 1 && type >= 1 && type <= 3 && kind >= 1 && kind <= 4 && on[type][kind];
    });
}

bool load_script(Engine& e, uint16_t number) {
    Runtime& rt = e.script;
    if (number >= rt.scripts.size()) return false;
    if (rt.scripts[number]) return true;
    auto script = std::make_unique<LoadedScript>();
    std::string name = script_file_name(number);
    LoadedScript& s = *script;
    if (!read_compiled(e, name, s.file, false)) {
        // The record stays empty: a later jump into the script reports the missing file.
        return false;
    }
    ByteReader r(s.file);
    r.seek(8);
    int32_t count = r.i32();
    int32_t sizes[4];
    for (auto& size : sizes) size = r.i32();
    if (!r.ok() || count < 0) return malformed(e, name);
    uint64_t total = 32;
    for (int32_t size : sizes) {
        if (size < 0) return malformed(e, name);
        total += uint64_t(size);
    }
    if (total > s.file.size() || uint64_t(sizes[0]) < uint64_t(count) * 4 ||
        uint64_t(sizes[3]) < uint64_t(count) * 4)
        return malformed(e, name);
    size_t section[4];
    section[0] = 32;
    for (int k = 1; k < 4; ++k) section[k] = section[k - 1] + size_t(sizes[k - 1]);
    for (int k = 0; k < 4; ++k) scramble_section(s.file.data() + section[k], size_t(sizes[k]), rt.scramble_key);
    s.expressions = section[2];
    s.expressions_size = size_t(sizes[2]);
    s.lines = section[3];
    s.instruction_count = count;

    // Every instruction's argument records must lie in section 2. (Their code is bounded when it
    // is used: IF, ELSE and LOOP records carry instruction numbers in their length fields.)
    s.commands.resize(size_t(count));
    s.flags.resize(size_t(count));
    s.argument_counts.resize(size_t(count));
    s.first_argument.resize(size_t(count));
    size_t arguments = section[1];
    for (int32_t n = 0; n < count; ++n) {
        const uint8_t* instruction = s.file.data() + 32 + size_t(n) * 4;
        s.commands[size_t(n)] = instruction[0];
        s.argument_counts[size_t(n)] = instruction[1];
        s.flags[size_t(n)] = instruction[2];
        s.first_argument[size_t(n)] = uint32_t(arguments);
        arguments += size_t(instruction[1]) * 12;
        if (arguments > section[2]) return malformed(e, name);
    }
    for (auto& handlers : s.handlers) handlers.resize(size_t(count));
    for (int32_t n = 0; n < count; ++n) {
        s.handlers[0][size_t(n)] = paused_wait_handler;
        uint8_t code = s.commands[size_t(n)];
        s.handlers[1][size_t(n)] = code < kCommandCount ? rt.command_table[code] : undefined_command;
    }
    rt.scripts[number] = std::move(script);
    resolve_labels(e, s);
    return initialize_variables(e, number) == 0;
}

int load_scripts(Engine& e) {
    Runtime& rt = e.script;
    rt.scramble_key = scramble_key_of(e.options.key);
    // A game folder whose qmbin holds nothing but the configuration is a game without scripts:
    // it shows its window and no thread runs.
    bool any = false;
    for (const char* name :
         {compiled_files::kErrorTexts, compiled_files::kCommands, compiled_files::kSummary, compiled_files::kScriptList, compiled_files::kVariables, compiled_files::kLabels}) {
        resources::LookupRecord record;
        any = any || e.files.lookup(record, name, false) != 0;
    }
    if (!any) return 0;
    if (!load_error_texts(e) || !load_command_definitions(e) || !load_summary(e) ||
        !load_script_list(e) || !load_variable_file(e))
        return 1;
    rt.scripts_loaded = true;
    if (initialize_variables(e, -1) != 0) return 1;
    if (!load_labels(e)) return 1;
    int start = find_label(e, "SYSTEM_START");
    if (start < 0) return 1;
    ObjectNode* node = rt.threads.find("SYSTEM", NodeKind::Leaf);
    if (!node) return 1;
    ThreadRecord& t = *node->payload_as<ThreadRecord>();
    const Label& label = rt.labels[size_t(start)];
    t.instruction_pointer = label.instruction;
    t.if_depth = int8_t(std::min<int>(label.if_depth, kMaxDepth - 1));
    t.loop_depth = int8_t(std::min<int>(label.loop_depth, kMaxDepth - 1));
    if (!enter_script(e, t, label.script, true)) return 1;
    return 0;
}

} // namespace qelmar::script
