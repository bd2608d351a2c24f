/*
 * Turns a compiled game into its binary files and reads them back. Each file type has one field
 * list, templated on the stream, so the same tag, padding, value and count calls drive BinaryOut
 * when encoding and BinaryIn when decoding. Script bytecode is built separately: four sections
 * (instruction records, argument records, expression bytes, line numbers) follow a header and are
 * XOR-scrambled with a key derived from the key string. encode_game gathers every file into a map
 * by name, and write_game writes that map to disk.
 */
#include "format/compiled_files.h"

#include <algorithm>
#include <fstream>

#include "common/hash.h"
#include "common/serializer.h"
#include "format/system_variables.h"

namespace qelmar::format {
namespace {

// ---- The field lists: one per file, walked by BinaryOut and BinaryIn ----

template <class Io, class F> void fields(Io& io, F& c) {
    // Configuration uses this generic overload; the other file types bind to the more specialized
    // overloads below, which overload resolution prefers.
    io.tag(c.magic);
    io.zeros(12);
    io.value(c.width);
    io.value(c.height);
    io.value(c.show_at_first_frame);
    io.array(c.file_source_options);
    io.value(c.frame_thread_mode);
    io.value(c.debug_mode);
    io.value(c.sound_option);
    io.value(c.window_option);
    io.value(c.window_creation_option);
    io.array(c.stored_options);
    io.zeros(4);
    io.template sized_text<uint16_t>(c.title);
}

template <class Io, class F> void error_text_fields(Io& io, F& f) {
    io.tag(f.magic);
    io.zeros(4);
    io.template count<int32_t>(f.texts, 5);
    io.zeros(4);
    for (auto& [code, text] : f.texts) {
        io.value(code);
        io.cstring(text);
        // Stops at the first failed record instead of walking the remaining entries with a stream
        // that has already failed.
        if (!io.ok()) return;
    }
}

template <class Io, class F> void command_fields(Io& io, F& f) {
    io.tag(f.magic);
    io.zeros(4);
    io.template count<int32_t>(f.commands, 2);
    io.zeros(4);
    for (auto& def : f.commands) {
        io.cstring(def.name);
        io.template counted<uint8_t>(def.arguments, 3, [&](auto& arg) {
            io.cstring(arg.name);
            io.value(arg.kind);
            io.value(arg.range_class);
        });
        if (!io.ok()) return;
    }
    // No count is stored, so exactly as many texts are written or read as the vector holds; this
    // is why decode presizes it and encode_game resizes it to kRuntimeErrorTextCount.
    for (auto& text : f.runtime_error_texts) io.cstring(text);
    io.array(f.key_table);
}

template <class Io, class F> void summary_fields(Io& io, F& f) {
    io.tag(f.magic);
    io.value(f.version);
    io.value(f.highest_variable);
    io.value(f.count);
}

template <class Io, class F> void script_list_fields(Io& io, F& f) {
    io.tag(f.magic);
    io.zeros(4);
    io.template counted<int32_t>(f.scripts, 28, [&](auto& s) {
        io.value(s.number);
        io.template sized_text<int32_t>(s.path);
        io.zeros(16);
        io.value(s.value);
    });
}

template <class Io, class F> void variable_fields(Io& io, F& f) {
    io.tag(f.magic);
    io.zeros(4);
    io.template counted<uint16_t>(f.variables, 8, [&](auto& v) {
        io.value(v.scope);
        io.value(v.kind);
        io.value(v.owner);
        io.value(v.number);
        io.value(v.type);
        io.template counted<uint8_t>(v.dims, 4, [&](auto& d) { io.value(d); });
        // Only types 1, 2 and 3 carry an initial value (integer, real, or text with a 16-bit
        // length); any other type stores none.
        if (v.type == 1) io.value(v.integer);
        else if (v.type == 2) io.value(v.real);
        else if (v.type == 3) io.template sized_bytes<uint16_t>(v.text.bytes());
    });
}

template <class Io, class F> void label_fields(Io& io, F& f) {
    io.tag(f.magic);
    io.zeros(4);
    // The count comes before the bucket table, the labels after it.
    io.template count<int32_t>(f.labels, 13);
    io.array(f.buckets);
    for (auto& l : f.labels) {
        io.template sized_text<uint8_t>(l.name);
        // Writing stores the label's saved hash or the murmur2 of its name. Reading first computes
        // a hash from the name just read, then overwrites it with the file's value and keeps that
        // value, so a hash that differs from murmur2 survives a round trip.
        uint32_t hash = label_hash(l);
        io.value(hash);
        if constexpr (Io::reading) l.hash = hash;
        io.value(l.instruction);
        io.value(l.script);
        io.value(l.if_depth);
        io.value(l.loop_depth);
        if (!io.ok()) return;
    }
}

// The header of a bytecode file holds the instruction count and the byte sizes of the four
// sections, which follow the header in that order.
template <class Io, class F> void bytecode_header_fields(Io& io, F& layout) {
    io.tag(layout.magic);
    io.zeros(4);
    io.value(layout.instruction_count);
    io.array(layout.sizes);
    io.zeros(4);
}

// The overloads of `fields` by file.
template <class Io> void fields(Io& io, ErrorTextFile& f) { error_text_fields(io, f); }
template <class Io> void fields(Io& io, const ErrorTextFile& f) { error_text_fields(io, f); }
template <class Io> void fields(Io& io, CommandFile& f) { command_fields(io, f); }
template <class Io> void fields(Io& io, const CommandFile& f) { command_fields(io, f); }
template <class Io> void fields(Io& io, Summary& f) { summary_fields(io, f); }
template <class Io> void fields(Io& io, const Summary& f) { summary_fields(io, f); }
template <class Io> void fields(Io& io, ScriptList& f) { script_list_fields(io, f); }
template <class Io> void fields(Io& io, const ScriptList& f) { script_list_fields(io, f); }
template <class Io> void fields(Io& io, VariableFile& f) { variable_fields(io, f); }
template <class Io> void fields(Io& io, const VariableFile& f) { variable_fields(io, f); }
template <class Io> void fields(Io& io, LabelFile& f) { label_fields(io, f); }
template <class Io> void fields(Io& io, const LabelFile& f) { label_fields(io, f); }

template <class F> std::vector<uint8_t> encode_fields(const F& file) {
    BinaryOut out;
    fields(out, file);
    return std::move(out.data());
}

template <class F> bool decode_fields(std::span<const uint8_t> bytes, F& file) {
    BinaryIn in(bytes);
    fields(in, file);
    return in.ok();
}

} // namespace

// A stored hash takes precedence over murmur2 of the name, so labels read back keep the file's
// value.
uint32_t label_hash(const LabelDecl& label) { return label.hash ? *label.hash : murmur2(label.name); }

std::vector<const LabelDecl*> sorted_labels(const std::vector<LabelDecl>& labels) {
    std::vector<const LabelDecl*> sorted;
    for (const auto& l : labels) sorted.push_back(&l);
    std::stable_sort(sorted.begin(), sorted.end(), [](const LabelDecl* a, const LabelDecl* b) {
        return label_hash(*a) < label_hash(*b);
    });
    return sorted;
}

// Requires labels sorted by hash. buckets[b] is the index of the first label whose hash is at
// least b << 24, meaning its top byte is b or higher. Example: top bytes 01, 01, 03 give
// buckets[0] = buckets[1] = 0, buckets[2] = buckets[3] = 2, and 3 for every bucket from 4 up.
LabelBuckets label_buckets_of(const std::vector<const LabelDecl*>& sorted) {
    LabelBuckets buckets{};
    for (int b = 255; b >= 0; --b) {
        auto it = std::lower_bound(sorted.begin(), sorted.end(), uint32_t(b) << 24,
                                   [](const LabelDecl* l, uint32_t h) { return label_hash(*l) < h; });
        buckets[size_t(b)] = int32_t(it - sorted.begin());
    }
    return buckets;
}

LabelFile label_file_of(const std::vector<LabelDecl>& labels,
                        const std::optional<LabelBuckets>& buckets) {
    LabelFile file;
    auto sorted = sorted_labels(labels);
    // Buckets given by the caller are written unchanged; otherwise they are computed from the
    // sorted labels.
    file.buckets = buckets ? *buckets : label_buckets_of(sorted);
    for (const LabelDecl* l : sorted) file.labels.push_back(*l);
    return file;
}

ScrambleKey scramble_key_of(std::string_view key_string) {
    uint32_t crc = crc32(key_string);
    // The four key bytes are the crc32 value, most significant byte first.
    return {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
}

void scramble_section(uint8_t* data, size_t size, const ScrambleKey& key) {
    // XOR with the key repeating every four bytes, counted from the section's own start, so
    // applying it twice with the same key restores the bytes.
    for (size_t i = 0; i < size; ++i) data[i] ^= key[i & 3];
}

bool read_bytecode_layout(std::span<const uint8_t> file, BytecodeLayout& layout) {
    BinaryIn in(file);
    bytecode_header_fields(in, layout);
    if (!in.ok() || layout.instruction_count < 0) return false;
    // Sizes are summed in 64 bits so they can't wrap. The header and all sections must fit in the
    // file, and sections 0 and 3 need 4 bytes per instruction: 10 instructions need at least 40
    // bytes in each.
    uint64_t total = kBytecodeHeaderSize;
    for (int32_t size : layout.sizes) {
        if (size < 0) return false;
        total += uint64_t(size);
    }
    const auto& sizes = layout.sizes;
    uint64_t count = uint64_t(layout.instruction_count);
    if (total > file.size() || uint64_t(sizes[0]) < count * 4 || uint64_t(sizes[3]) < count * 4)
        return false;
    layout.offsets[0] = kBytecodeHeaderSize;
    for (size_t k = 1; k < 4; ++k) layout.offsets[k] = layout.offsets[k - 1] + size_t(sizes[k - 1]);
    return true;
}

void scramble_bytecode(std::vector<uint8_t>& file, const BytecodeLayout& layout,
                       const ScrambleKey& key) {
    for (size_t k = 0; k < 4; ++k)
        scramble_section(file.data() + layout.offsets[k], size_t(layout.sizes[k]), key);
}

// Tells whether argument number record (its position in the instruction, not its slot) stores a
// plain number in its length field instead of pointing at expression bytes. This holds for records
// 1 and 2 of IF, record 1 of ELSE and LOOP, and record 0 of TEXTWAIT.
bool is_number_record(uint8_t command, size_t record) {
    switch (Command(command)) {
    case Command::If: return record == 1 || record == 2;
    case Command::Else:
    case Command::Loop: return record == 1;
    case Command::TextWait: return record == 0;
    default: return false;
    }
}

// Reads bytes as they are, so a file from encode_bytecode must first pass through
// scramble_bytecode with the same key. Instruction records are 4 bytes (command, argument count,
// flag, unused), and their argument records are taken one after another from section 1 across all
// instructions. Instructions are appended to code; on failure, those decoded so far stay there.
bool decode_instructions(std::span<const uint8_t> file, const BytecodeLayout& layout,
                         std::vector<Instruction>& code) {
    const auto& offsets = layout.offsets;
    size_t argument = offsets[1];
    for (int32_t n = 0; n < layout.instruction_count; ++n) {
        const uint8_t* p = file.data() + offsets[0] + size_t(n) * 4;
        Instruction ins;
        ins.command = p[0];
        ins.flag = p[2];
        ins.line = int32_t(load_le32(file.data() + offsets[3] + size_t(n) * 4));
        for (size_t a = 0; a < p[1]; ++a, argument += kArgumentRecordSize) {
            if (argument + kArgumentRecordSize > offsets[2]) return false;
            const uint8_t* rec = file.data() + argument;
            Argument arg;
            arg.slot = rec[0];
            arg.type = rec[2];
            arg.assignment = rec[3];
            uint32_t length = load_le32(rec + 4), offset = load_le32(rec + 8);
            if (is_number_record(ins.command, a)) {
                arg.number_field = length;
                if (Command(ins.command) == Command::TextWait) arg.reserved = rec[1];
            } else {
                // The expression's bytes must lie within section 2; the offset is relative to that
                // section's start.
                if (uint64_t(offset) + length > uint64_t(layout.sizes[2])) return false;
                const uint8_t* bytes = file.data() + offsets[2] + offset;
                arg.code = Expr::from_bytes({bytes, bytes + length});
            }
            ins.arguments.push_back(std::move(arg));
        }
        code.push_back(std::move(ins));
    }
    return true;
}

std::vector<uint8_t> encode(const Configuration& f) { return encode_fields(f); }
std::vector<uint8_t> encode(const ErrorTextFile& f) { return encode_fields(f); }
std::vector<uint8_t> encode(const CommandFile& f) { return encode_fields(f); }
std::vector<uint8_t> encode(const Summary& f) { return encode_fields(f); }
std::vector<uint8_t> encode(const ScriptList& f) { return encode_fields(f); }
std::vector<uint8_t> encode(const VariableFile& f) { return encode_fields(f); }
std::vector<uint8_t> encode(const LabelFile& f) { return encode_fields(f); }

bool decode(std::span<const uint8_t> b, Configuration& f) { return decode_fields(b, f); }
bool decode(std::span<const uint8_t> b, ErrorTextFile& f) { return decode_fields(b, f); }
bool decode(std::span<const uint8_t> b, CommandFile& f) {
    // The runtime error texts carry no count in the file, so the vector is sized first to tell the
    // reader how many to read.
    f.runtime_error_texts.assign(kRuntimeErrorTextCount, std::string());
    return decode_fields(b, f);
}
bool decode(std::span<const uint8_t> b, Summary& f) { return decode_fields(b, f); }
bool decode(std::span<const uint8_t> b, ScriptList& f) { return decode_fields(b, f); }
bool decode(std::span<const uint8_t> b, VariableFile& f) { return decode_fields(b, f); }
bool decode(std::span<const uint8_t> b, LabelFile& f) { return decode_fields(b, f); }

std::vector<uint8_t> encode_bytecode(const Script& script, std::string_view key_string) {
    ByteWriter instructions, arguments, expressions, lines;
    for (size_t n = 0; n < script.code.size(); ++n) {
        const Instruction& ins = script.code[n];
        instructions.u8(ins.command);
        instructions.u8(uint8_t(ins.arguments.size()));
        instructions.u8(ins.flag);
        instructions.u8(0);
        for (const Argument& a : ins.arguments) {
            arguments.u8(a.slot);
            arguments.u8(a.reserved);
            arguments.u8(a.type);
            arguments.u8(a.assignment);
            // Encoding goes by whether number_field is set, while decoding goes by
            // is_number_record, so number_field must be set on exactly the records that function
            // names for a round trip to match.
            if (a.number_field) {
                arguments.u32(*a.number_field);
                arguments.u32(0);
            } else {
                arguments.u32(uint32_t(a.code.bytes().size()));
                // The offset is the expression's start within section 2, which equals the number
                // of bytes written there so far.
                arguments.u32(uint32_t(expressions.size()));
                expressions.bytes(a.code.bytes());
            }
        }
        // Without a stored line, instruction n gets line n + 1.
        lines.i32(ins.line ? *ins.line : int32_t(n) + 1);
    }
    BytecodeLayout layout;
    layout.instruction_count = int32_t(script.code.size());
    ByteWriter* sections[4] = {&instructions, &arguments, &expressions, &lines};
    for (size_t k = 0; k < 4; ++k) layout.sizes[k] = int32_t(sections[k]->size());
    BinaryOut out;
    bytecode_header_fields(out, layout);
    std::vector<uint8_t>& file = out.data();
    for (ByteWriter* section : sections) file.insert(file.end(), section->data().begin(), section->data().end());
    layout.offsets[0] = kBytecodeHeaderSize;
    for (size_t k = 1; k < 4; ++k) layout.offsets[k] = layout.offsets[k - 1] + size_t(layout.sizes[k - 1]);
    scramble_bytecode(file, layout, scramble_key_of(key_string));
    return std::move(file);
}

// Appends one scope-3 declaration per system variable, numbered from 0 and typed from
// system_variable; existing variables are not cleared.
void declare_system_variables(Game& game) {
    for (int32_t n = 0; n < kSystemVariableCount; ++n) {
        VariableDecl v;
        v.scope = 3;
        v.number = uint16_t(n);
        v.type = uint8_t(system_variable(n).type);
        game.variables.push_back(v);
    }
}

const std::vector<VariableDecl>& default_system_variables() {
    static const std::vector<VariableDecl> variables = [] {
        Game g;
        declare_system_variables(g);
        return g.variables;
    }();
    return variables;
}

std::map<std::string, std::vector<uint8_t>> encode_game(const Game& game) {
    std::map<std::string, std::vector<uint8_t>> files;
    auto slashes = [](std::string name) {
        std::replace(name.begin(), name.end(), '\\', '/');
        return name;
    };
    int32_t highest = game.highest_variable;
    // A negative highest_variable means it is derived: the largest variable number, but never
    // below 999. Numbers up to 1500 give 1500; numbers all below 999 give 999.
    if (highest < 0) {
        highest = 999;
        for (const auto& v : game.variables) highest = std::max<int32_t>(highest, v.number);
    }
    files[slashes(compiled_files::kConfiguration)] = encode(game.config);
    if (game.configuration_only) return files;
    files[slashes(compiled_files::kErrorTexts)] = encode(ErrorTextFile{"QMEF", game.error_texts});
    CommandFile commands{"QMCF", game.commands, game.runtime_error_texts, game.key_table};
    // Pads with empty texts or truncates so that exactly kRuntimeErrorTextCount are written,
    // matching what decode reads back.
    commands.runtime_error_texts.resize(kRuntimeErrorTextCount);
    files[slashes(compiled_files::kCommands)] = encode(commands);
    files[slashes(compiled_files::kSummary)] =
        encode(Summary{"QMTF", game.version, highest, game.summary_count});
    ScriptList list;
    for (const Script& s : game.scripts) list.scripts.push_back({s.number, s.path, s.value});
    files[slashes(compiled_files::kScriptList)] = encode(list);
    files[slashes(compiled_files::kVariables)] = encode(VariableFile{"QMVF", game.variables});
    files[slashes(compiled_files::kLabels)] = encode(label_file_of(game.labels, game.label_buckets));
    // Every script is listed, but only scripts with bytecode get a bytecode file, scrambled with
    // the game key.
    for (const auto& s : game.scripts)
        if (s.has_bytecode)
            files[slashes(compiled_files::script_file_name(s.number))] = encode_bytecode(s, game.key);
    return files;
}

bool write_game(const Game& game, const std::filesystem::path& folder) {
    std::error_code ec;
    // A failure here is not reported directly; it shows up as a failed write below.
    std::filesystem::create_directories(folder / "qmbin", ec);
    // Files are written in key order, and writing stops at the first failure, leaving earlier
    // files in place.
    for (const auto& [name, bytes] : encode_game(game)) {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) return false;
    }
    return true;
}

} // namespace qelmar::format
