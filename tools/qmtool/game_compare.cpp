// Comparing two games field by field, as the engine reads them.
#include <cstring>

#include "common/sjis.h"
#include "qmtool/disassembler.h"
#include "qmtool/language.h"

namespace qelmar::qmtool {
namespace {

// Drops what the engine never reads, so that equal games compare equal.
format::Game normalized(const format::Game& g) {
    // Works on a copy with a fixed key. The runtime error texts are padded or cut to the standard
    // count, so extra or missing trailing entries do not show up as a difference.
    format::Game n = g;
    n.key = "qmbin";
    n.config.magic = format::Configuration().magic; // the engine does not read file tags
    n.runtime_error_texts.resize(format::kRuntimeErrorTextCount);
    for (auto& s : n.scripts) {
        // Leftover instructions in a script without bytecode are ignored.
        if (!s.has_bytecode) s.code.clear(); // not written
        for (auto& ins : s.code) {
            for (size_t k = 0; k < ins.arguments.size(); ++k) {
                auto& a = ins.arguments[k];
                // GOSUB's label records get these two bytes at load time.
                if (ins.command == codes::kGosub && a.slot == 0) a.type = a.assignment = 0;
                // The reserved byte is zeroed everywhere except on the first argument of a text
                // wait, where it is kept and therefore compared.
                if (!(ins.command == codes::kTextWait && k == 0)) a.reserved = 0;
            }
        }
    }
    // The bucket table is the stored one, or is rebuilt from the sorted labels. A game without a
    // stored table then matches a game whose stored table agrees with its labels.
    format::LabelBuckets buckets =
        n.label_buckets ? *n.label_buckets : format::label_buckets_of(format::sorted_labels(n.labels));
    buckets[0] = 0; // the engine forces entry 0 to 0
    n.label_buckets = buckets;
    return n;
}

bool same_argument(const format::Argument& x, const format::Argument& y) {
    return x.slot == y.slot && x.type == y.type && x.assignment == y.assignment &&
           x.reserved == y.reserved && x.number_field == y.number_field &&
           (x.number_field || x.code.bytes() == y.code.bytes());
}

bool same_instruction(const format::Instruction& x, const format::Instruction& y) {
    if (x.command != y.command || x.flag != y.flag || x.line.value_or(0) != y.line.value_or(0) ||
        x.arguments.size() != y.arguments.size())
        return false;
    for (size_t k = 0; k < x.arguments.size(); ++k)
        if (!same_argument(x.arguments[k], y.arguments[k])) return false;
    return true;
}

bool same_variable(const format::VariableDecl& x, const format::VariableDecl& y) {
    if (x.scope != y.scope || x.kind != y.kind || x.owner != y.owner || x.number != y.number ||
        x.type != y.type || x.dims != y.dims)
        return false;
    switch (x.type) {
    case 1: return x.integer == y.integer;
    // Reals are compared bit for bit, so 0.0 differs from -0.0 and identical NaNs are equal.
    case 2: return std::memcmp(&x.real, &y.real, sizeof x.real) == 0;
    case 3: return x.text.bytes() == y.text.bytes();
    default: return true;
    }
}

bool same_label(const format::LabelDecl& x, const format::LabelDecl& y) {
    return x.name == y.name && format::label_hash(x) == format::label_hash(y) &&
           x.instruction == y.instruction && x.script == y.script && x.if_depth == y.if_depth &&
           x.loop_depth == y.loop_depth;
}

} // namespace

std::vector<Difference> compare_games(const format::Game& original, const format::Game& other) {
    using Kind = Difference::Kind;
    std::vector<Difference> out;
    format::Game a = normalized(original), b = normalized(other);
    auto game = [&](std::string message) { out.push_back({Kind::Game, -1, -1, std::move(message)}); };
    // If only one game has scripts, nothing else is comparable, so comparison stops here.
    if (a.configuration_only != b.configuration_only) {
        game(a.configuration_only ? "the game has only its configuration" : "the game has scripts");
        return out;
    }
    // The four whole files are compared as encoded bytes, which covers every field they carry
    // without listing them here.
    auto files_a = format::encode_game(a), files_b = format::encode_game(b);
    const std::pair<const char*, const char*> whole_files[] = {
        {"qmbin/qmcfg.qbn", "the configuration"},
        {"qmbin/qme.qbn", "the error texts"},
        {"qmbin/qmc.qbn", "the command definitions, runtime error texts or key table"},
        {"qmbin/qmt.qbn", "the script summary (version, highest variable number, count)"},
    };
    for (const auto& [file, what] : whole_files)
        if (files_a[file] != files_b[file]) game(std::string(what) + " differ");
    if (a.configuration_only) return out;

    if (a.scripts.size() != b.scripts.size()) {
        game("the script list has " + std::to_string(b.scripts.size()) + " entries instead of " +
             std::to_string(a.scripts.size()));
    } else {
        for (size_t k = 0; k < a.scripts.size(); ++k) {
            const format::Script &x = a.scripts[k], &y = b.scripts[k];
            std::string which = "script " + std::to_string(x.number) + " (" + sjis_to_utf8(x.path) + ")";
            // A script whose list entry differs gets one message, and its code is skipped.
            if (x.number != y.number || x.path != y.path || x.value != y.value || x.has_bytecode != y.has_bytecode) {
                game("the script list entry of " + which + " differs");
                continue;
            }
            // When both scripts have the same length, every differing instruction is reported.
            // When the lengths differ, only the first difference is reported, because an inserted
            // or dropped instruction would make every later pair differ. If the common part all
            // matches, the length difference is reported at index count. For example, 10 against
            // 11 instructions with all 10 equal gives a single difference at index 10.
            size_t count = std::min(x.code.size(), y.code.size());
            bool shifted = x.code.size() != y.code.size(), found = false;
            for (size_t n = 0; n < count && !(shifted && found); ++n) {
                if (same_instruction(x.code[n], y.code[n])) continue;
                out.push_back({Kind::Instruction, int(k), int(n),
                               which + ": instruction " + std::to_string(n) + " differs"});
                found = true;
            }
            if (shifted && !found)
                out.push_back({Kind::Instruction, int(k), int(count),
                               which + " has " + std::to_string(y.code.size()) + " instructions instead of " +
                                   std::to_string(x.code.size())});
        }
    }

    // A count mismatch is reported once, and the common prefix is still compared record by record.
    if (a.variables.size() != b.variables.size())
        game("the variable file has " + std::to_string(b.variables.size()) + " records instead of " +
             std::to_string(a.variables.size()));
    for (size_t k = 0; k < std::min(a.variables.size(), b.variables.size()); ++k)
        if (!same_variable(a.variables[k], b.variables[k]))
            out.push_back({Kind::Variable, -1, int(k),
                           "variable record " + std::to_string(k) + " (number " +
                               std::to_string(a.variables[k].number) + ") differs"});

    // Labels are compared in sorted order, so their order in the label list does not matter. The
    // reported index is the label's position in the first game's own list, found by pointer
    // subtraction.
    auto sorted_a = format::sorted_labels(a.labels), sorted_b = format::sorted_labels(b.labels);
    if (sorted_a.size() != sorted_b.size()) {
        game("the label file has " + std::to_string(sorted_b.size()) + " labels instead of " +
             std::to_string(sorted_a.size()));
    } else {
        for (size_t k = 0; k < sorted_a.size(); ++k)
            if (!same_label(*sorted_a[k], *sorted_b[k]))
                out.push_back({Kind::Label, -1, int(sorted_a[k] - a.labels.data()),
                               "label *" + sjis_to_utf8(sorted_a[k]->name) + " differs"});
    }
    // Both tables come from normalized, so entry 0 never causes a difference here.
    if (a.label_buckets != b.label_buckets) game("the label bucket table differs");
    return out;
}

} // namespace qelmar::qmtool
