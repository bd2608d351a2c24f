/*
 * Loads the compiled game files into the Runtime and turns each script's bytecode into
 * per-instruction tables. load_scripts sets the scramble key, reads the shared files in a fixed
 * order (error texts, commands, summary, script list, variable records), fills global variables,
 * reads labels and points the SYSTEM thread at the label SYSTEM_START. load_script loads one
 * script once, checks that its argument records stay inside their section, picks a handler per
 * instruction, patches constant GOTO and GOSUB label names to label numbers, and fills that
 * script's own variables. Failures are reported through rt.reporter, and the file helpers return
 * false so that checks chain with ||.
 */
#include "script/loader.h"

#include <algorithm>

#include "common/hash.h"
#include "diagnostics/reporter.h"
#include "format/compiled_files.h"
#include "resources/files.h"
#include "script/dispatch.h"
#include "script/report.h"
#include "script/runtime.h"

namespace qelmar::script {
namespace {

// Finds and reads a compiled file. `report_missing`: a missing file is reported (104060, or
// 901040 when its pack cannot be opened).
bool read_compiled(Runtime& rt, std::string_view name, std::vector<uint8_t>& out,
                   bool report_missing) {
    resources::LookupRecord record;
    resources::Found found = rt.files.lookup(record, name, false);
    // Any outcome other than Yes counts as missing. A pack that cannot be opened picks the other
    // error number.
    if (found != resources::Found::Yes) {
        if (report_missing)
            rt.reporter.report(found == resources::Found::PackUnreadable ? 901040 : 104060, true,
                               nullptr, {std::string(name)});
        return false;
    }
    // The file was found, so report_missing no longer applies; only an Ok read counts as success.
    return rt.files.read(record, name, out) == resources::ReadOutcome::Ok;
}

// A file whose structure is broken (truncated, counts past its end, oversized tables).
bool malformed(Runtime& rt, std::string_view name) {
    rt.reporter.report(104010, true, nullptr, {std::string(name)});
    // Always returns false, so callers can write `return malformed(...)` or `decode(...) ||
    // malformed(...)`.
    return false;
}

// Reads and decodes one of the files every game has; false after a report.
template <class File> bool load_file(Runtime& rt, const char* name, File& file, bool report_missing = true) {
    std::vector<uint8_t> bytes;
    if (!read_compiled(rt, name, bytes, report_missing)) return false;
    return format::decode(bytes, file) || malformed(rt, name);
}

bool load_error_texts(Runtime& rt) {
    format::ErrorTextFile file;
    if (!load_file(rt, compiled_files::kErrorTexts, file)) return false;
    if (file.texts.size() > size_t(format::kMaxErrorTexts))
        return malformed(rt, compiled_files::kErrorTexts);
    rt.reporter.set_catalogue(std::move(file.texts));
    return true;
}

bool load_command_definitions(Runtime& rt) {
    format::CommandFile file;
    if (!load_file(rt, compiled_files::kCommands, file)) return false;
    int count = int(file.commands.size());
    if (count > format::kMaxCommands) return malformed(rt, compiled_files::kCommands);
    rt.commands = std::move(file.commands);
    // The table is padded to at least kCommandCount entries, while defined_commands keeps the
    // decoded count. load_script sends any code at or above that count to the fallback handler.
    rt.commands.resize(size_t(std::max(count, kCommandCount)));
    rt.defined_commands = count;
    rt.runtime_error_texts = std::move(file.runtime_error_texts);
    rt.key_table = file.key_table;
    return true;
}

bool load_summary(Runtime& rt) {
    format::Summary file;
    if (!load_file(rt, compiled_files::kSummary, file)) return false;
    if (file.version != format::kFormatVersion) {
        rt.reporter.report(105000, true, nullptr);
        return false;
    }
    // The variable store is sized highest_variable + 1, so numbers 0 through highest are valid;
    // for example, 9 gives 10 variables.
    if (file.highest_variable < 0 || file.highest_variable > format::kMaxVariableNumber)
        return malformed(rt, compiled_files::kSummary);
    rt.variables.reset(size_t(file.highest_variable) + 1);
    rt.summary_count = file.count;
    return true;
}

bool load_script_list(Runtime& rt) {
    format::ScriptList file;
    if (!load_file(rt, compiled_files::kScriptList, file)) return false;
    size_t count = file.scripts.size();
    if (count > size_t(format::kMaxScripts)) return malformed(rt, compiled_files::kScriptList);
    // All loaded scripts are dropped; each entry stays null until load_script fills it.
    rt.scripts.clear();
    rt.scripts.resize(count);
    rt.script_paths.assign(count, std::string());
    rt.script_values.assign(count, 0);
    for (size_t k = 0; k < count; ++k) {
        const format::ScriptListEntry& entry = file.scripts[k];
        // A number equal to the count would index past the table as well.
        if (entry.number < 0 || size_t(entry.number) >= count) {
            rt.reporter.report(901030, true, nullptr);
            return false;
        }
        // Paths are stored by the entry's own number, but values by list position k. A duplicate
        // number overwrites an earlier path and leaves some number with an empty path. The path is
        // cut at its first NUL, and a path without one is kept whole.
        rt.script_paths[size_t(entry.number)] = entry.path.substr(0, entry.path.find('\0'));
        rt.script_values[k] = entry.value;
    }
    return true;
}

// The variable records are walked again for every script that is loaded.
bool load_variable_file(Runtime& rt) {
    format::VariableFile file;
    if (!load_file(rt, compiled_files::kVariables, file)) return false;
    for (const format::VariableDecl& v : file.variables)
        if (v.dims.size() > size_t(format::kMaxDimensions))
            return malformed(rt, compiled_files::kVariables);
    rt.variable_records = std::move(file.variables);
    return true;
}

bool load_labels(Runtime& rt) {
    format::LabelFile file;
    // A missing labels file is not reported, but load_scripts still fails on it.
    if (!load_file(rt, compiled_files::kLabels, file, false)) return false;
    int32_t count = int32_t(file.labels.size());
    if (count > format::kMaxLabels) return malformed(rt, compiled_files::kLabels);
    // A start outside the table would begin the scan outside it.
    for (size_t b = 0; b < rt.label_buckets.size(); ++b)
        rt.label_buckets[b] = std::clamp(file.buckets[b], 0, count);
    rt.label_buckets[0] = 0;
    rt.labels.assign(size_t(count), Label{});
    for (size_t k = 0; k < size_t(count); ++k) {
        const format::LabelDecl& decl = file.labels[k];
        Label& label = rt.labels[k];
        label.name = decl.name.substr(0, decl.name.find('\0'));
        // find_label compares this against murmur2 of the searched name, so both must hash the
        // same way for a label to be found.
        label.hash = format::label_hash(decl);
        label.instruction = decl.instruction;
        label.script = decl.script;
        label.if_depth = decl.if_depth;
        label.loop_depth = decl.loop_depth;
    }
    return true;
}

// Resolves the constant label names of GOTO and GOSUB instructions once, at load time.
void resolve_labels(Runtime& rt, LoadedScript& s) {
    EvaluatorState& eval = rt.eval;
    std::string name;
    // Evaluates a record as text with load_time set. Any variable operation then fails and sets
    // not_constant, so only names built purely from constants resolve.
    auto constant_text = [&](ArgumentRecord rec) {
        eval.not_constant = false;
        bool ok = evaluate(rt, s.code(rec), EvalMode::Text);
        // A top entry with text slot 0 is a number, not a text. Slot numbers are 1-based, hence
        // the - 1 below.
        if (!ok || eval.not_constant || eval.top < 1 || !eval.stack[size_t(eval.top - 1)].text)
            return false;
        name = eval.slots[eval.stack[size_t(eval.top - 1)].text - 1];
        return true;
    };
    // Stays set for the whole scan and is cleared afterwards, so run-time evaluations can use
    // variables again.
    eval.load_time = true;
    for (int32_t n = 0; n < s.instruction_count; ++n) {
        if (s.argument_counts[size_t(n)] == 0) continue;
        auto command = format::Command(s.commands[size_t(n)]);
        if (command == format::Command::Goto) {
            ArgumentRecord rec = s.argument(n, 0);
            if (!constant_text(rec)) continue;
            int label = find_label(rt, name);
            // For a known name, the record is patched in the loaded file buffer at byte offset 4;
            // for example, label 5 is stored as 0x10000005. An unknown or non-constant name leaves
            // the record unchanged.
            if (label >= 0) store_le32(const_cast<uint8_t*>(rec.p) + 4, 0x10000000u + uint32_t(label));
        } else if (command == format::Command::Gosub) {
            for (int a = 0; a < s.argument_counts[size_t(n)]; ++a) {
                ArgumentRecord rec = s.argument(n, a);
                // Only records whose slot is 0 are treated as label names.
                if (rec.slot() != 0) continue;
                uint8_t* bytes = const_cast<uint8_t*>(rec.p);
                // Bytes 2 and 3 are cleared before evaluation, so a name that does not resolve
                // leaves zero there.
                bytes[2] = bytes[3] = 0;
                if (!constant_text(rec)) continue;
                int label = find_label(rt, name);
                if (label >= 0) store_le16(bytes + 2, uint16_t(label));
            }
        }
    }
    eval.load_time = false;
    eval.not_constant = false;
}

// Fills every variable record that `selected(scope, owner, type, kind)` picks.
template <class Select> int fill_variables(Runtime& rt, Select selected_record) {
    std::string text;
    text.reserve(kTextSize);
    for (const format::VariableDecl& record : rt.variable_records) {
        uint16_t number = record.number;
        // Every record's variable must exist, even if the selector skips it; a single bad number
        // aborts the whole fill with 900070.
        if (!rt.variables.exists(number)) {
            rt.reporter.report(900070, true, nullptr);
            return -1;
        }
        if (!selected_record(record.scope, record.owner, record.type, record.kind)) continue;
        Variable& v = rt.variables.at(number);
        v.kind = record.kind;
        v.dimension_count = int8_t(record.dims.size());
        // The dimensions are zeroed first, so entries past the record's own count stay 0.
        v.dimensions.fill(0);
        for (size_t d = 0; d < record.dims.size(); ++d) v.dimensions[d] = int32_t(record.dims[d]);
        int error = 0;
        switch (record.type) {
        case kInteger: error = rt.variables.fill_integer(number, record.integer); break;
        case kReal: error = rt.variables.fill_real(number, record.real); break;
        case kString:
            // The initial text is expression code; a failed evaluation has been reported.
            if (eval_text(rt, record.text.bytes(), text, false) < 0 && rt.run.quit) return -1;
            error = rt.variables.fill_text(number, text);
            break;
        // Other types get only their type set; no value is filled.
        default: v.type = record.type; break;
        }
        if (error) {
            // 101100 is reported with kMaxElements as its argument; other errors are reported with
            // 0.
            rt.reporter.report(error, true, nullptr, {error == 101100 ? int64_t(kMaxElements) : 0});
            return -1;
        }
    }
    return 0;
}

} // namespace

void create_thread_tree(Runtime& rt) {
    ObjectTree& tree = rt.threads;
    // The unnamed folder and the SYSTEM leaf both carry a ThreadRecord. load_scripts looks up the
    // SYSTEM leaf and fails without it.
    ObjectNode& folder = tree.add_child(tree.root(), "", true, 100);
    folder.payload = std::make_unique<ThreadRecord>();
    ObjectNode& system = tree.add_child(tree.root(), "SYSTEM", false, 100);
    auto record = std::make_unique<ThreadRecord>();
    record->system = true;
    system.payload = std::move(record);
}

int find_label(const Runtime& rt, std::string_view name) {
    uint32_t h = murmur2(name);
    // The scan starts at the bucket for the hash's top byte and runs to the end of the table, not
    // just to the end of that bucket; the first match on both hash and name wins. For example, h =
    // 0x2A000001 starts at bucket 0x2A.
    for (size_t k = size_t(rt.label_buckets[h >> 24]); k < rt.labels.size(); ++k) {
        const Label& label = rt.labels[k];
        if (label.hash == h && label.name == name) return int(k);
    }
    return -1;
}

int initialize_variables(Runtime& rt, int key) {
    // Key -1 selects scope 1 and scope 3 records (the global fill); a script number selects scope
    // 2 records owned by that script.
    return fill_variables(rt, [key](uint8_t scope, uint16_t owner, uint8_t, uint8_t) {
        return (key == -1 && (scope == 1 || scope == 3)) || (key == owner && scope == 2);
    });
}

int reset_global_variables(Runtime& rt, const std::array<std::array<bool, 5>, 4>& on) {
    return fill_variables(rt, [&on](uint8_t scope, uint16_t, uint8_t type, uint8_t kind) {
        // Type and kind are range-checked before indexing `on`, so the index stays inside its 4 by
        // 5 bounds.
        return scope == 1 && type >= 1 && type <= 3 && kind >= 1 && kind <= 4 && on[type][kind];
    });
}

bool load_script(Runtime& rt, uint16_t number) {
    // An out-of-range number fails without a report.
    if (number >= rt.scripts.size()) return false;
    if (rt.scripts[number]) return true;
    auto script = std::make_unique<LoadedScript>();
    std::string name = compiled_files::script_file_name(number);
    LoadedScript& s = *script;
    if (!read_compiled(rt, name, s.file, false)) {
        // The record stays empty: a later jump into the script reports the missing file.
        return false;
    }
    format::BytecodeLayout layout;
    if (!format::read_bytecode_layout(s.file, layout)) return malformed(rt, name);
    // The sections are descrambled in place with the key load_scripts derived, so that key must be
    // set before any script loads.
    format::scramble_bytecode(s.file, layout, rt.scramble_key);
    int32_t count = layout.instruction_count;
    s.expressions = layout.offsets[2];
    s.expressions_size = size_t(layout.sizes[2]);
    s.lines = layout.offsets[3];
    s.instruction_count = count;

    // Every instruction's argument records must lie in section 2. (Their code is bounded when it
    // is used: IF, ELSE and LOOP records carry instruction numbers in their length fields.)
    s.commands.resize(size_t(count));
    s.flags.resize(size_t(count));
    s.argument_counts.resize(size_t(count));
    s.first_argument.resize(size_t(count));
    size_t arguments = layout.offsets[1];
    for (int32_t n = 0; n < count; ++n) {
        // Each instruction is 4 bytes: command code, argument count and flags.
        const uint8_t* instruction = s.file.data() + layout.offsets[0] + size_t(n) * 4;
        s.commands[size_t(n)] = instruction[0];
        s.argument_counts[size_t(n)] = instruction[1];
        s.flags[size_t(n)] = instruction[2];
        s.first_argument[size_t(n)] = uint32_t(arguments);
        // Argument records are laid out back to back from section 1. For example, an instruction
        // with 3 arguments moves the offset by 3 * kArgumentRecordSize. Running past the start of
        // section 2 marks the file as malformed.
        arguments += size_t(instruction[1]) * format::kArgumentRecordSize;
        if (arguments > layout.offsets[2]) return malformed(rt, name);
    }
    // Every instruction gets the paused-wait handler in set 0 and its command's handler in set 1.
    for (auto& handlers : s.handlers) handlers.resize(size_t(count));
    for (int32_t n = 0; n < count; ++n) {
        s.handlers[0][size_t(n)] = rt.command_table.paused_wait();
        int code = s.commands[size_t(n)];
        s.handlers[1][size_t(n)] = code < rt.defined_commands ? rt.command_table.handler(code)
                                                              : rt.command_table.fallback();
    }
    // The script is stored before label resolution and variable filling, so it stays loaded even
    // if the variable fill fails.
    rt.scripts[number] = std::move(script);
    resolve_labels(rt, s);
    return initialize_variables(rt, number) == 0;
}

int load_scripts(Runtime& rt, std::string_view key_string) {
    // Set before any script is read, because load_script descrambles with this key.
    rt.scramble_key = format::scramble_key_of(key_string);
    // A game folder whose qmbin holds nothing but the configuration is a game without scripts:
    // it shows its window and no thread runs.
    bool any = false;
    for (const char* name : {compiled_files::kErrorTexts, compiled_files::kCommands,
                             compiled_files::kSummary, compiled_files::kScriptList,
                             compiled_files::kVariables, compiled_files::kLabels}) {
        resources::LookupRecord record;
        // Any outcome other than No, including an unreadable pack, counts as present, so the later
        // loads report the problem.
        any = any || rt.files.lookup(record, name, false) != resources::Found::No;
    }
    // Returns 0 (success) when no file is present; every other failure below returns 1.
    if (!any) return 0;
    if (!load_error_texts(rt) || !load_command_definitions(rt) || !load_summary(rt) ||
        !load_script_list(rt) || !load_variable_file(rt))
        return 1;
    // Marked loaded before variable filling, so this flag is already set even if a later step
    // fails.
    rt.scripts_loaded = true;
    if (initialize_variables(rt, -1) != 0) return 1;
    if (!load_labels(rt)) return 1;
    int start = find_label(rt, "SYSTEM_START");
    // A missing SYSTEM_START returns 1 without a report here.
    if (start < 0) return 1;
    ObjectNode* node = rt.threads.find("SYSTEM", NodeKind::Leaf);
    if (!node) return 1;
    ThreadRecord& t = *node->payload_as<ThreadRecord>();
    const Label& label = rt.labels[size_t(start)];
    t.instruction_pointer = label.instruction;
    // Both depths are capped at kMaxDepth - 1 so they stay within the thread's depth range.
    t.if_depth = int8_t(std::min<int>(label.if_depth, kMaxDepth - 1));
    t.loop_depth = int8_t(std::min<int>(label.loop_depth, kMaxDepth - 1));
    if (!enter_script(rt, t, label.script, true)) return 1;
    return 0;
}

} // namespace qelmar::script
