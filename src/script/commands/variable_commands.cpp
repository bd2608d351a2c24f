/*
 * Implements the variable commands INT, REAL, STR, LET, VAROP and VARINFO, binds them to their
 * command numbers, and converts Shift-JIS text between full-width and half-width forms.
 * Declarations and LET evaluate the current instruction's argument records. The evaluator's shared
 * state in rt.eval (declaration_mode, ref, declared sizes, scratch) carries the named variable and
 * its sizes back to them. VAROP and VARINFO instead fetch a parameter area and test which slots
 * were given. Values go through the Variables store's fill, read and write calls, or straight into
 * a Variable's typed arrays after a v.has check.
 */
#include "script/commands/variable_commands.h"

#include <cmath>
#include <cstdio>

#include "engine/engine.h"
#include "common/numbers.h"
#include "common/sjis.h"
#include "script/loader.h"
#include "script/report.h"
#include "script/system_variables.h"

namespace qelmar::script {
namespace {

using format::Command;

// The variable number and element number that a reference parameter names.
struct Target {
    int32_t number;
    int64_t element;
};

// Callers check p.given(slot) first; the slot's reference is read as stored.
Target target_of(const ParameterArea& p, int slot) {
    const VariableReference& r = p.at(slot).ref;
    return {r.number, r.element};
}

// The fill of a declaration or a whole-variable assignment failed: report its limit.
int report_fill(Engine& e, int error) {
    // Only 101100 gets an argument, kMaxElements, so its message can name the element limit; any
    // other code is reported without arguments.
    return error == 101100 ? report_here(e.script, error, {kMaxElements}) : report_here(e.script, error);
}

// INT, REAL and STR: the first record names the variable and, through its indexes, the sizes of
// its dimensions; the second gives the value of every element.
template <uint8_t Type> int declare(Engine& e) {
    // The command whose parameters fetch_parameters checks is chosen by the template type: Int,
    // Real or Str.
    constexpr Command command = Type == kInteger ? Command::Int : Type == kReal ? Command::Real : Command::Str;
    Runtime& rt = e.script;
    // A non-zero result stops the command with -1; the operands below come from the instruction's
    // argument records, not from rt.params.
    if (fetch_parameters(e.script, command) != 0) return -1;
    const LoadedScript& s = *rt.current.thread->script;
    int32_t n = rt.current.instruction;
    // A declaration with no argument records does nothing.
    if (rt.current.argument_count < 1) return 0;
    // With declaration_mode on, the evaluator records the first record's variable in rt.eval.ref
    // and its top-level indexes in rt.eval.declared instead of reading an element. The flag is
    // cleared at once so later evaluations index normally.
    rt.eval.declaration_mode = true;
    eval_integer(e.script, s.code(s.argument(n, 0)));
    rt.eval.declaration_mode = false;
    // A failed evaluation is seen through e.run.quit, and rt.eval.ref is used only when it is
    // clear.
    if (e.run.quit) return -1;
    int32_t number = rt.eval.ref.number;
    // A number the store does not hold is reported as 108010 with that number.
    if (!rt.variables.exists(number)) return report_here(e.script, 108010, {number});
    Variable& v = rt.variables.at(number);
    // Dimensions past the declared count are zeroed, so element_of later sees size 0 for them.
    v.dimension_count = int8_t(rt.eval.declared_count);
    v.dimensions.fill(0);
    // Each size keeps only its low 32 bits through the casts: a declared 0x100000005 becomes 5,
    // and -1 stays -1 as an int32_t.
    for (int k = 0; k < rt.eval.declared_count; ++k)
        v.dimensions[size_t(k)] = int32_t(uint32_t(uint64_t(rt.eval.declared[size_t(k)])));
    // Without a second record the value is 0, 0.0 or an empty text.
    bool has_value = rt.current.argument_count >= 2;
    ArgumentRecord value = has_value ? s.argument(n, 1) : ArgumentRecord{nullptr};
    int error = 0;
    if constexpr (Type == kInteger) {
        // The value expression's own type chooses integer or real arithmetic; a non-zero code from
        // the fill goes to report_fill.
        int64_t x = has_value ? eval_number_of_type(e.script, s.code(value), value.expression_type()) : 0;
        if (e.run.quit) return -1;
        error = rt.variables.fill_integer(number, x);
    } else if constexpr (Type == kReal) {
        double x = has_value ? eval_real_of_type(e.script, s.code(value), value.expression_type()) : 0;
        if (e.run.quit) return -1;
        error = rt.variables.fill_real(number, x);
    } else {
        // fill_text gets its own copy of the scratch text, which later evaluations reuse.
        std::string& text = rt.eval.scratch;
        text.clear();
        if (has_value) eval_text(e.script, s.code(value), text, false);
        if (e.run.quit) return -1;
        error = rt.variables.fill_text(number, std::string(text));
    }
    return error ? report_fill(e, error) : 0;
}

// LET's operators: those of every numeric parameter, then remainder and the bitwise ones.
int64_t integer_operation(uint8_t op, int64_t current, int64_t v) {
    // Operator 5 is remainder, and a zero divisor leaves the current value unchanged. Operators 6
    // to 8 are and, or and xor, so op 6 on 12 and 10 gives 8. Every other code goes to
    // apply_operator.
    switch (op) {
    case 5: return v == 0 ? current : wrap_rem(current, v);
    case 6: return current & v;
    case 7: return current | v;
    case 8: return current ^ v;
    default: return apply_operator(op, current, v);
    }
}

// Remainder and the bitwise operators work on both values truncated to integers: op 7 on 7.9 and
// 1.2 gives 7 | 1 = 7. Division or remainder by zero keeps the current value, and op 0 or any
// unlisted code assigns v.
double real_operation(uint8_t op, double current, double v) {
    int64_t a = truncate_to_int64(current), b = truncate_to_int64(v);
    switch (op) {
    case 1: return current + v;
    case 2: return current - v;
    case 3: return current * v;
    case 4: return v == 0 ? current : current / v;
    case 5: return b == 0 ? current : double(wrap_rem(a, b));
    case 6: return double(a & b);
    case 7: return double(a | b);
    case 8: return double(a ^ b);
    default: return v;
    }
}

// Evaluates the first record only to locate the target and takes the assignment operator from that
// record's header. It then evaluates the second record in the arithmetic the target's type needs
// and applies the operator to one element.
int let(Engine& e) {
    Runtime& rt = e.script;
    const LoadedScript& s = *rt.current.thread->script;
    int32_t n = rt.current.instruction;
    // Fewer than two records assign nothing.
    if (rt.current.argument_count < 2) return 0;
    ArgumentRecord target = s.argument(n, 0), value = s.argument(n, 1);
    // The value is discarded; only the reference the evaluation leaves in rt.eval.ref is kept.
    eval_number_of_type(e.script, s.code(target), target.expression_type());
    if (e.run.quit) return -1;
    VariableReference ref = rt.eval.ref;
    uint8_t op = target.assignment();
    auto code = s.code(value);
    uint8_t type = value.expression_type();

    // Numbers below kFirstScriptVariable are system variables. Only integer and text ones are
    // written, through the system-variable table, and the operator is not applied. A refused
    // write, or a real or unknown type, reports 101150.
    if (ref.number < kFirstScriptVariable) {
        if (ref.reference_only) return 0;
        // The single element number is passed as a one-entry index list.
        SystemAccess at{ref.number, {&ref.element, 1}};
        uint8_t declared = rt.variables.exists(ref.number) ? rt.variables.at(ref.number).type : 0;
        bool written = false;
        if (declared == kInteger) {
            int64_t x = eval_number_of_type(e.script, code, type);
            if (e.run.quit) return -1;
            written = rt.system_variables.write_integer(&e, at, x);
        } else if (declared == kString) {
            std::string& text = rt.eval.scratch;
            eval_text_of_type(e.script, code, type, text);
            if (e.run.quit) return -1;
            written = rt.system_variables.write_text(&e, at, text);
        }
        return written ? 0 : report_here(e.script, 101150);
    }

    Variable& v = rt.variables.at(ref.number);
    // A whole-variable reference fills every element with the value and ignores the operator.
    if (ref.reference_only) {
        int error = 0;
        if (v.type == kInteger) {
            int64_t x = eval_number_of_type(e.script, code, type);
            if (e.run.quit) return -1;
            error = rt.variables.fill_integer(ref.number, x);
        } else if (v.type == kReal) {
            double x = eval_real_of_type(e.script, code, type);
            if (e.run.quit) return -1;
            error = rt.variables.fill_real(ref.number, x);
        } else if (v.type == kString) {
            std::string text;
            eval_text_of_type(e.script, code, type, text);
            if (e.run.quit) return -1;
            error = rt.variables.fill_text(ref.number, text);
        } else {
            // A variable of any other type reports 101140.
            return report_here(e.script, 101140);
        }
        return error ? report_fill(e, error) : 0;
    }

    // The value is evaluated even when the element is outside the variable; the write is then
    // skipped without an error.
    int64_t element = ref.element;
    switch (v.type) {
    case kInteger: {
        int64_t x = eval_number_of_type(e.script, code, type);
        if (e.run.quit) return -1;
        if (v.has(element))
            v.integers[size_t(element)] = integer_operation(op, v.integers[size_t(element)], x);
        return 0;
    }
    case kReal: {
        double x = eval_real_of_type(e.script, code, type);
        if (e.run.quit) return -1;
        if (v.has(element)) v.reals[size_t(element)] = real_operation(op, v.reals[size_t(element)], x);
        return 0;
    }
    case kString: {
        // Text accepts only operator 0 (assign) and 1 (append); any other code reports 101140.
        if (op > 1) return report_here(e.script, 101140);
        std::string& text = rt.eval.scratch;
        eval_text_of_type(e.script, code, type, text);
        if (e.run.quit) return -1;
        if (!v.has(element)) return 0;
        std::string& current = v.texts[size_t(element)];
        // Worked case for the cut below: if kTextSize is 4096 and current holds 4090 bytes, only
        // 4095 - 4090 = 5 bytes of text are appended; at 4095 bytes or more nothing is added.
        if (op == 0) current.assign(text);
        // Appending works in a 4096-byte area: the joined text is cut at its end.
        else current.append(text.substr(0, kTextSize - 1 - std::min(current.size(), kTextSize - 1)));
        return 0;
    }
    default: return report_here(e.script, 101140);
    }
}

// ---- VAROP ----

// The 63 half-width katakana (0xA1 to 0xDF) and their full-width forms.
constexpr char16_t kFullKatakana[63] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB,
    0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1,
    0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5,
    0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9,
    0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C,
};

// A code above 255 is written as two bytes, high byte first, so 0xB3DE becomes 0xB3 then 0xDE; a
// smaller code is written as one byte.
void append_code(std::string& out, int code) {
    if (code >= 256) out.push_back(char(code >> 8));
    out.push_back(char(code & 0xFF));
}

} // namespace

// Walks the text one Shift-JIS character at a time and only converts single bytes: a space,
// printable ASCII by offset from U+FF01 (0x41 gives U+FF21), and bytes 0xA1 to 0xDF through
// kFullKatakana. Each is then encoded with the SJIS table.
std::string to_full_width(std::string_view text) {
    const SjisTable& t = SjisTable::get();
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t len = sjis_char_len(text, i);
        uint8_t c = uint8_t(text[i]);
        int code = -1;
        if (len == 1) {
            if (c == 0x20) code = t.encode(u'\u3000');
            else if (c > 0x20 && c < 0x7F) code = t.encode(char16_t(0xFF01 + (c - 0x21)));
            else if (c >= 0xA1 && c <= 0xDF) code = t.encode(kFullKatakana[c - 0xA1]);
        }
        // Double-byte characters, unmapped bytes and encodings below 256 keep code below 256 and
        // are copied unchanged.
        if (code >= 256) append_code(out, code);
        else out.append(text.substr(i, len));
        i += len;
    }
    return out;
}

// Only double-byte characters are converted. The pair is decoded to a code point and tried in
// order as the ideographic space, full-width ASCII, a kFullKatakana entry, a voiced or semi-voiced
// katakana, then U+30F4. The first match wins, and everything else is copied as it is.
std::string to_half_width(std::string_view text) {
    const SjisTable& t = SjisTable::get();
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t len = sjis_char_len(text, i);
        if (len == 2) {
            char16_t u = t.pair(uint8_t(text[i]), uint8_t(text[i + 1]));
            int code = -1;
            if (u == 0x3000) code = 0x20;
            else if (u >= 0xFF01 && u <= 0xFF5E) code = 0x21 + (u - 0xFF01);
            // The table position k gives the half-width byte 0xA1 + k, reversing the lookup in
            // to_full_width.
            for (int k = 0; k < 63 && code < 0; ++k)
                if (kFullKatakana[k] == u) code = 0xA1 + k;
            // Voiced and semi-voiced katakana become the base letter and its mark.
            static constexpr char16_t kVoiced[] = {
                0x30AC, 0x30AE, 0x30B0, 0x30B2, 0x30B4, 0x30B6, 0x30B8, 0x30BA, 0x30BC, 0x30BE,
                0x30C0, 0x30C2, 0x30C5, 0x30C7, 0x30C9, 0x30D0, 0x30D3, 0x30D6, 0x30D9, 0x30DC};
            static constexpr char16_t kSemiVoiced[] = {0x30D1, 0x30D4, 0x30D7, 0x30DA, 0x30DD};
            auto base_of = [](char16_t full) {
                for (int k = 0; k < 63; ++k)
                    if (kFullKatakana[k] == full) return 0xA1 + k;
                return -1;
            };
            // A voiced letter's base is the code point one below it, and a semi-voiced letter's is
            // two below. The base's half-width byte becomes the high byte and 0xDE or 0xDF the low
            // byte, so append_code writes two single-byte characters.
            for (char16_t v : kVoiced)
                if (code < 0 && u == v) code = base_of(char16_t(u - 1)) << 8 | 0xDE;
            for (char16_t v : kSemiVoiced)
                if (code < 0 && u == v) code = base_of(char16_t(u - 2)) << 8 | 0xDF;
            if (code < 0 && u == 0x30F4) code = 0xB3DE; // ヴ
            // A match consumes both bytes; otherwise the pair falls through and is copied.
            if (code >= 0) {
                append_code(out, code);
                i += 2;
                continue;
            }
        }
        out.append(text.substr(i, len));
        i += len;
    }
    return out;
}

namespace {

// Changes case in place. Single-byte ASCII letters move by 32, and double-byte characters with
// lead byte 0x82 have their trail byte moved by 0x21 between the ranges 0x81-0x9A and 0x60-0x79.
// The length never changes, so the loop's offsets stay valid.
void upper_full(std::string& s, bool upper) {
    for (size_t i = 0; i < s.size(); i += sjis_char_len(s, i)) {
        if (sjis_char_len(s, i) == 2) {
            uint8_t lead = uint8_t(s[i]), trail = uint8_t(s[i + 1]);
            if (lead == 0x82 && upper && trail >= 0x81 && trail <= 0x9A) s[i + 1] = char(trail - 0x21);
            if (lead == 0x82 && !upper && trail >= 0x60 && trail <= 0x79) s[i + 1] = char(trail + 0x21);
        } else if (upper && s[i] >= 'a' && s[i] <= 'z') {
            s[i] = char(s[i] - 32);
        } else if (!upper && s[i] >= 'A' && s[i] <= 'Z') {
            s[i] = char(s[i] + 32);
        }
    }
}

// Byte offset of character `index` (counting double-byte characters once), or npos.
size_t char_offset(std::string_view s, int64_t index) {
    // With a two-byte character followed by "ab", index 2 gives offset 3, and index 3 gives
    // s.size(). npos comes only when the walk runs out before index characters.
    size_t i = 0;
    for (int64_t k = 0; k < index; ++k) {
        if (i >= s.size()) return std::string_view::npos;
        i += sjis_char_len(s, i);
    }
    return i;
}

// Shows the text as Shift-JIS in a message box with an empty caption and returns -1, which callers
// pass on to stop the command.
int message(Engine& e, const char* text) {
    e.reporter.message_box("", utf8_to_sjis(text));
    return -1;
}

// Resize, insert and delete work on one-dimensional arrays.
bool one_dimensional(Engine& e, const Variable& v, const char* text) {
    if (v.dimension_count == 1) return true;
    message(e, text);
    return false;
}

// Variables of any other type are left untouched here and in move_element.
void clear_element(Variable& v, size_t k) {
    if (v.type == kInteger) v.integers[k] = 0;
    else if (v.type == kReal) v.reals[k] = 0;
    else if (v.type == kString) v.texts[k].clear();
}

void move_element(Variable& v, size_t to, size_t from) {
    if (v.type == kInteger) v.integers[to] = v.integers[from];
    else if (v.type == kReal) v.reals[to] = v.reals[from];
    else if (v.type == kString) v.texts[to] = v.texts[from];
}

// The new size is the operator applied to the current first dimension with value: with an adding
// operator, size 10 and value 5 give 15. Sizes below 1 show a message, sizes above kMaxElements
// report 101100, and an unchanged size does nothing.
int resize(Engine& e, Variable& v, uint8_t op, int64_t value) {
    if (!one_dimensional(e, v, "配列サイズを変更しようとしましたが、この変数は１次元配列ではありません。"))
        return -1;
    int64_t size = apply_operator(op, v.dimensions[0], value);
    if (size < 1) return message(e, "変更後の配列サイズが不正です。");
    if (size > kMaxElements) return report_here(e.script, 101100, {kMaxElements});
    if (size == v.element_count) return 0;
    // Growing adds zeros or empty texts; shrinking drops the tail.
    if (v.type == kInteger) v.integers.resize(size_t(size), 0);
    else if (v.type == kReal) v.reals.resize(size_t(size), 0);
    else if (v.type == kString) v.texts.resize(size_t(size));
    v.dimensions[0] = int32_t(size);
    v.element_count = size;
    return 0;
}

// Slot 0 names the source and slot 1 the destination; without slot 1 the source is also the
// destination. Slot 6 (number/text conversion) and the substring slots 3 and 2 each end the
// command. The width and case slots, then resize (13), insert (14), delete (15) and the global
// reset (16), can all run in one call, in that order.
int varop(Engine& e) {
    Runtime& rt = e.script;
    if (fetch_parameters(e.script, Command::VarOp) != 0) return -1;
    const ParameterArea& p = rt.params;
    if (!p.given(0)) return 0;
    Target src = target_of(p, 0);
    Target dst = p.given(1) ? target_of(p, 1) : src;
    Variables& vars = rt.variables;
    // A missing variable on either side makes the command do nothing.
    if (!vars.exists(src.number) || !vars.exists(dst.number)) return 0;
    uint8_t src_type = vars.at(src.number).type, dst_type = vars.at(dst.number).type;

    // Conversion needs exactly one numeric side and one text side. Equal types, two numeric types
    // or an unset type report 108200.
    if (p.given(6)) {
        bool src_numeric = src_type == kInteger || src_type == kReal;
        bool dst_numeric = dst_type == kInteger || dst_type == kReal;
        if (src_type == dst_type || (src_numeric && dst_numeric) || !src_type || !dst_type)
            return report_here(e.script, 108200);
        if (src_numeric) {
            // Integers are printed with %lld and reals with %f, so 1.5 becomes "1.500000".
            char buf[512];
            if (src_type == kInteger)
                std::snprintf(buf, sizeof buf, "%lld",
                              static_cast<long long>(vars.read_integer(src.number, src.element)));
            else std::snprintf(buf, sizeof buf, "%f", vars.read_real(src.number, src.element));
            vars.write_text(dst.number, dst.element, buf);
            return 0;
        }
        // Characters other than digits, '-' and '.' report 108210. A hex text with no digits or
        // more than 16 stops silently, writing nothing.
        NumberText n = parse_number_text(vars.read_text(src.number, src.element));
        if (n.status == NumberText::Invalid) return report_here(e.script, 108210);
        if (n.status == NumberText::Failed) return 0;
        if (n.real) vars.write_real(dst.number, dst.element, n.value);
        else vars.write_integer(dst.number, dst.element, n.integer);
        return 0;
    }

    // Substring copy: slot 3 counts characters and slot 2 bytes. Slot 3 is tried first, and only
    // one of them runs.
    bool texts = src_type == kString && dst_type == kString;
    for (int slot : {3, 2}) {
        if (!p.given(slot)) continue;
        if (!texts) return report_here(e.script, 108220);
        bool characters = slot == 3;
        std::string source(vars.read_text(src.number, src.element));
        // Slot 4 is a 1-based start, raised to at least 1, so 0 and 1 both start at offset 0.
        int64_t start = p.given(4) ? std::max<int64_t>(p.number(4), 1) - 1 : 0;
        size_t begin = characters ? char_offset(source, start)
                                  : (start < int64_t(source.size()) ? size_t(start) : std::string::npos);
        // A start at or past the end reports 120010 for characters or 120110 for bytes, so an
        // empty source always reports.
        if (begin == std::string::npos || begin >= source.size())
            return report_here(e.script, characters ? 120010 : 120110);
        size_t end = source.size();
        // Slot 5 is a length; a negative one, or one reaching past the end, reports 120020 or
        // 120120. Without slot 5 the copy runs to the end. For example, bytes of "abcdef" from 2
        // for 3 give "bcd".
        if (p.given(5)) {
            int64_t count = p.number(5);
            size_t stop = count < 0 ? std::string::npos
                          : characters ? (char_offset(std::string_view(source).substr(begin), count))
                                       : (uint64_t(count) <= source.size() - begin ? size_t(count)
                                                                                   : std::string::npos);
            if (stop == std::string::npos) return report_here(e.script, characters ? 120020 : 120120);
            end = begin + stop;
        }
        vars.write_text(dst.number, dst.element, source.substr(begin, end - begin));
        return 0;
    }

    // Each given slot runs in the order 11, 12, 7, 8, 9, 10, each starting again from the source
    // and writing the destination. On one variable the changes compound; otherwise the last one
    // wins. A non-text side reports 108220.
    for (int slot : {11, 12, 7, 8, 9, 10}) {
        if (!p.given(slot)) continue;
        if (!texts) return report_here(e.script, 108220);
        std::string text(vars.read_text(src.number, src.element));
        switch (slot) {
        case 11: text = to_full_width(text); break;
        case 12: text = to_half_width(text); break;
        case 7: sjis_ascii_upper(text); break;
        case 8: upper_full(text, true); break;
        case 9: sjis_ascii_lower(text); break;
        case 10: upper_full(text, false); break;
        }
        vars.write_text(dst.number, dst.element, text);
    }

    // Resize, insert, delete and reset act on the source variable, after any width or case change
    // above.
    Variable& v = vars.at(src.number);
    // The resize operator is the assignment code stored with parameter 13.
    if (p.given(13) && resize(e, v, p.at(13).assignment, p.number(13)) != 0) return -1;
    for (int slot : {14, 15}) {
        if (!p.given(slot)) continue;
        if (!one_dimensional(e, v, slot == 14 ? "配列挿入処理をしようとしましたが、この変数は１次元配列ではありません。"
                                              : "配列削除処理をしようとしましたが、この変数は１次元配列ではありません。"))
            return -1;
        int64_t k = p.number(slot);
        // An index outside 0 to element_count - 1 is skipped without an error.
        if (k < 0 || k >= v.element_count) continue;
        size_t last = size_t(v.element_count - 1);
        // Insert shifts k to last - 1 up by one, dropping the last element, then clears k; delete
        // shifts the rest down and clears the last. For example, [1,2,3] with insert at 1 gives
        // [1,0,2], and with delete at 0 gives [2,3,0].
        if (slot == 14) {
            for (size_t i = last; i > size_t(k); --i) move_element(v, i, i - 1);
            clear_element(v, size_t(k));
        } else {
            for (size_t i = size_t(k); i < last; ++i) move_element(v, i, i + 1);
            clear_element(v, last);
        }
    }
    if (p.given(16)) {
        // Three groups of four switches: one group per type, one switch per kind byte 1 to 4.
        std::array<std::array<bool, 5>, 4> on{};
        for (int type = 1; type <= 3; ++type)
            for (int kind = 1; kind <= 4; ++kind) {
                // Slots 17 to 28 map in order, so type 2, kind 3 is slot 17 + 4 + 2 = 23. Row 0
                // and column 0 of on stay false.
                int slot = 17 + (type - 1) * 4 + (kind - 1);
                on[size_t(type)][size_t(kind)] = p.given(slot) && p.number(slot) != 0;
            }
        // A non-zero result from reset_global_variables becomes -1.
        return reset_global_variables(e.script, on) == 0 ? 0 : -1;
    }
    return 0;
}

// Writes one integer about the variable in slot 0 to the reference in slot 1, chosen by the first
// given slot among 2 to 14. The result is the type, the first character's width (2 for a lead
// byte, else 1), the dimension count, one dimension's size, the character count, or a search
// index. With no such slot nothing is written.
int varinfo(Engine& e) {
    Runtime& rt = e.script;
    if (fetch_parameters(e.script, Command::VarInfo) != 0) return -1;
    const ParameterArea& p = rt.params;
    if (!p.given(0) || !p.given(1)) return 0;
    Target var = target_of(p, 0), dst = target_of(p, 1);
    Variables& vars = rt.variables;
    if (!vars.exists(var.number)) return 0;
    const Variable& v = vars.at(var.number);
    int64_t result = 0;
    if (p.given(2)) {
        result = v.type;
    } else if (p.given(3)) {
        if (v.type != kString) return report_here(e.script, 108220);
        std::string_view text = vars.read_text(var.number, var.element);
        // Asking about the first character of an empty text reports 101450.
        if (text.empty()) return report_here(e.script, 101450);
        result = sjis_lead(uint8_t(text[0])) ? 2 : 1;
    } else if (p.given(4)) {
        result = v.dimension_count;
    } else if (int slot = [&] {
                   for (int s = 5; s <= 12; ++s)
                       if (p.given(s)) return s;
                   return 0;
               }()) {
        result = v.dimensions[size_t(slot - 5)];
    } else if (p.given(13)) {
        if (v.type != kString) return report_here(e.script, 108220);
        result = int64_t(sjis_char_count(vars.read_text(var.number, var.element)));
    } else if (p.given(14)) {
        // Finds the first element, from slot 18's start (negatives start at 0), that equals slot
        // 15, 16 or 17 for the variable's type. Slot 16 is compared as its integer converted to
        // double. The result stays -1 when nothing matches, the variable is not one-dimensional,
        // or the slot for its type is absent.
        result = -1;
        int64_t from = p.given(18) ? p.number(18) : 0;
        for (int64_t k = std::max<int64_t>(from, 0); v.dimension_count == 1 && k < v.element_count; ++k) {
            bool equal = false;
            if (v.type == kInteger && p.given(15)) equal = v.integers[size_t(k)] == p.number(15);
            else if (v.type == kReal && p.given(16))
                equal = v.reals[size_t(k)] == double(p.number(16));
            else if (v.type == kString && p.given(17)) equal = v.texts[size_t(k)] == p.text(17);
            if (equal) {
                result = k;
                break;
            }
        }
    } else {
        return 0;
    }
    // A write the store refuses reports 101140.
    if (!vars.write_integer(dst.number, dst.element, result)) return report_here(e.script, 101140);
    return 0;
}

} // namespace

// The three declarations share one template, chosen by variable type.
void bind_variable_commands(CommandTable& table) {
    table.bind(Command::Int, declare<kInteger>);
    table.bind(Command::Real, declare<kReal>);
    table.bind(Command::Str, declare<kString>);
    table.bind(Command::Let, let);
    table.bind(Command::VarOp, varop);
    table.bind(Command::VarInfo, varinfo);
}

} // namespace qelmar::script
