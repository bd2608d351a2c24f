/*
 * A stack machine evaluates expression bytecode in which each instruction is an opcode byte, a
 * 16-bit length read with load_le16, and that many operand bytes. Machine keeps all working state
 * in rt.eval: stack, text slots, open index frames, the last variable reference and declared
 * sizes. Callers such as LET and the declarations read rt.eval.ref and rt.eval.declared after a
 * run. A stack entry holds an integer, a double and a text slot number. The mode, and whether the
 * machine is inside an index, decide integer or real arithmetic. The public eval_* wrappers choose
 * the mode and convert the top entry to the wanted type.
 */
#include "script/evaluator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/numbers.h"
#include "common/sjis.h"
#include "script/report.h"
#include "script/runtime.h"

namespace qelmar::script {
namespace {

class Machine {
  public:
    explicit Machine(Runtime& rt) : rt_(rt), s_(rt.eval) {}

    // Each run resets the stack, slots and reference first. A record that does not fit in the
    // remaining code reports 900030, and a failing step ends the run with false. For example, the
    // bytes 'B', 1, 0, 7 push 7.
    bool run(std::span<const uint8_t> code, EvalMode mode) {
        s_.mode = mode;
        s_.top = 0;
        // Slots are numbered from 1, so text 0 in an entry means a number.
        s_.next_slot = 1;
        s_.index_depth = 0;
        s_.declared_count = 0;
        s_.ref = {};
        size_t pos = 0;
        while (pos < code.size()) {
            if (code.size() - pos < 3) return bad_code();
            uint8_t op = code[pos];
            size_t length = load_le16(code.data() + pos + 1);
            if (code.size() - pos - 3 < length) return bad_code();
            if (!step(op, code.data() + pos + 3, length)) return false;
            pos += 3 + length;
        }
        return true;
    }

    // Result accessors after a successful run.
    const StackEntry* top_entry() const { return s_.top > 0 ? &s_.stack[size_t(s_.top - 1)] : nullptr; }
    // entry.text is a 1-based slot number and is only valid when non-zero.
    std::string_view text_of(const StackEntry& entry) const { return s_.slots[entry.text - 1]; }

  private:
    // Indexes always use integers, as do the Integer and Text modes; Real and TextReal use doubles
    // outside indexes.
    bool integer_arithmetic() const {
        return s_.index_depth > 0 || s_.mode == EvalMode::Integer || s_.mode == EvalMode::Text;
    }

    bool bad_code() { return report_fail(900030); }
    bool report_fail(int code, const FormatArgs& args = {}) {
        report_here(rt_, code, args);
        return false;
    }

    bool push(StackEntry entry) {
        // A full stack is reported as bad code.
        if (s_.top >= kStackSize) return bad_code();
        s_.stack[size_t(s_.top++)] = entry;
        return true;
    }
    bool push_integer(int64_t v) { return push({v, double(v), 0}); }
    bool push_real(double v) { return push({truncate_to_int64(v), v, 0}); }
    // A number in the arithmetic of the moment.
    bool push_number(int64_t iv, double dv) {
        return integer_arithmetic() ? push_integer(iv) : push_real(dv);
    }
    // Slots are handed out in order within one run and grow on demand with kTextSize reserved. The
    // stored text stops at the first NUL and is cut to kTextSize - 1 bytes; using more than
    // kTextSlots slots reports bad code.
    bool push_text(std::string_view text) {
        if (s_.next_slot > kTextSlots) return bad_code();
        uint16_t slot = uint16_t(s_.next_slot++);
        if (s_.slots.size() < slot) {
            s_.slots.resize(slot);
            s_.slots[slot - 1].reserve(kTextSize);
        }
        std::string& target = s_.slots[slot - 1];
        target.assign(text.substr(0, std::min(text.find('\0'), kTextSize - 1)));
        return push({0, 0, slot});
    }

    bool step(uint8_t op, const uint8_t* operand, size_t length) {
        switch (op) {
        case 'B':
            if (length < 1) return bad_code();
            return push_integer(int8_t(operand[0]));
        case 'W':
            if (length < 2) return bad_code();
            return push_integer(int16_t(load_le16(operand)));
        case 'I':
            if (length < 4) return bad_code();
            return push_integer(int32_t(load_le32(operand)));
        case 'L':
            if (length < 8) return bad_code();
            return push_integer(int64_t(load_le64(operand)));
        case 'F': {
            if (length < 8) return bad_code();
            uint64_t bits = load_le64(operand);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            // In integer arithmetic a float literal is truncated, so 2.75 becomes 2.
            return push_number(truncate_to_int64(d), d);
        }
        case 'M': return text_literal(operand, length);
        case 'H':
        case 'V':
        case 'v': {
            if (length < 3) return bad_code();
            // The first operand byte picks the reference kind: 96 gives 1, 35 gives 2, any other
            // byte 0 (a plain value).
            uint8_t kind = operand[0] == 96 ? 1 : operand[0] == 35 ? 2 : 0;
            int32_t number = load_le16(operand + 1);
            // During load-time evaluation any variable marks the expression as not constant and
            // stops the run without a report.
            if (s_.load_time) {
                s_.not_constant = true;
                return false;
            }
            if (op == 'H') return variable(number, kind);
            if (op == 'V') return open_index(number, kind);
            // 'v' names a whole variable: the reference is marked reference_only and 0 is pushed.
            s_.ref = {number, 0, kind, true};
            return push_integer(0);
        }
        case ')': return close_index();
        case 'R': {
            if (s_.top < 1) return bad_code();
            StackEntry& t = s_.stack[size_t(s_.top - 1)];
            // Integer negation wraps; a text on top becomes the number 0, since its slot field is
            // cleared.
            if (integer_arithmetic()) t = {wrap_neg(t.i), double(wrap_neg(t.i)), 0};
            else t = {truncate_to_int64(-t.d), -t.d, 0};
            return true;
        }
        case 's': return to_text();
        case 'i': return to_number();
        // ',' separates operands and changes nothing.
        case ',': return true;
        case '+':
        case '-':
        case '*':
        case '/':
        case '%':
        case '=':
        case '!':
        case '>':
        case '<':
        case 'Z':
        case 'S':
        case '&':
        case '|':
        case 'A':
        case 'O':
        case '^': return binary(op);
        default: return bad_code();
        }
    }

    // The first operand byte is the closing delimiter. Reading stops at it, at a NUL, at the
    // operand's end or at kTextSize - 1 bytes. Double-byte characters are copied whole, so their
    // trail byte is never taken as the delimiter or a backslash. A backslash gives \n, \t or the
    // next byte itself.
    bool text_literal(const uint8_t* operand, size_t length) {
        if (length < 1) return bad_code();
        uint8_t delimiter = operand[0];
        std::string& text = s_.scratch;
        text.clear();
        for (size_t k = 1; k < length && text.size() < kTextSize - 1;) {
            uint8_t c = operand[k];
            if (c == 0) break;
            if (sjis_lead(c) && k + 1 < length) {
                text.push_back(char(c));
                text.push_back(char(operand[k + 1]));
                k += 2;
                continue;
            }
            if (c == delimiter) break;
            if (c == '\\') {
                if (k + 1 >= length) break;
                uint8_t n = operand[k + 1];
                text.push_back(n == 'n' ? '\n' : n == 't' ? '\t' : char(n));
                k += 2;
                continue;
            }
            text.push_back(char(c));
            ++k;
        }
        return push_text(text);
    }

    // The value of an element, pushed in the arithmetic of the moment.
    bool push_element(int32_t number, int64_t element) {
        // Elements outside the variable read as 0 or an empty text, and an untyped variable pushes
        // 0.
        if (number < kFirstScriptVariable) return push_system(number, {&element, 1});
        const Variable& v = rt_.variables.at(number);
        switch (v.type) {
        case kInteger: {
            int64_t x = v.has(element) ? v.integers[size_t(element)] : 0;
            return push_number(x, double(x));
        }
        case kReal: {
            double x = v.has(element) ? v.reals[size_t(element)] : 0;
            return push_number(truncate_to_int64(x), x);
        }
        case kString: {
            return push_text(v.has(element) ? std::string_view(v.texts[size_t(element)]) : "");
        }
        default: return push_number(0, 0);
        }
    }

    // A system variable's type comes from its entry in the variable store, or 0 without one. A
    // refused read ends the run with false.
    bool push_system(int32_t number, std::span<const int64_t> indexes) {
        uint8_t type = rt_.variables.exists(number) ? rt_.variables.at(number).type : 0;
        switch (type) {
        case kInteger: {
            int64_t v = 0;
            if (!rt_.system_variables.read_integer(rt_.host, {number, indexes}, v)) return false;
            return push_number(v, double(v));
        }
        case kReal: {
            double v = 0;
            if (!rt_.system_variables.read_real(rt_.host, {number, indexes}, v)) return false;
            return push_number(truncate_to_int64(v), v);
        }
        case kString: {
            std::string& text = s_.scratch;
            if (!rt_.system_variables.read_text(rt_.host, {number, indexes}, text)) return false;
            return push_text(text);
        }
        default: return push_number(0, 0);
        }
    }

    // Packs a reference into one integer: the element's low 32 bits stay, and the number is added
    // into the high 32 bits. Number 5 with element 3 gives 0x0000000500000003.
    static int64_t reference_value(int32_t number, int64_t element) {
        uint64_t high = uint64_t(element) >> 32;
        return int64_t((uint64_t(element) & 0xFFFFFFFFu) | ((high + uint64_t(number)) << 32));
    }

    // System variable numbers are not checked here.
    bool check_exists(int32_t number) {
        if (number >= kFirstScriptVariable && !rt_.variables.exists(number))
            return report_fail(108010, {number});
        return true;
    }

    bool variable(int32_t number, uint8_t kind) {
        if (!check_exists(number)) return false;
        s_.ref = {number, 0, kind, false};
        // At top level in declaration mode a bare name only records the variable and pushes
        // nothing, so declared_count stays 0.
        if (s_.declaration_mode && s_.index_depth == 0) return true;
        // Reference kinds push the packed reference; kind 0 pushes the value.
        if (kind != 0) return push_integer(reference_value(number, 0));
        return push_element(number, 0);
    }

    // The 0 pushed here marks where the indexes begin; the indexes are the entries above it.
    bool open_index(int32_t number, uint8_t kind) {
        if (s_.index_depth >= kMaxIndexNesting) return bad_code();
        s_.open[size_t(s_.index_depth++)] = {number, s_.top, kind};
        return push_integer(0);
    }

    bool close_index() {
        if (s_.index_depth <= 0) return bad_code();
        EvaluatorState::OpenIndex open = s_.open[size_t(--s_.index_depth)];
        // A marker at 4 with top 7 gives two indexes, at 5 and 6.
        int count = s_.top - open.base - 1;
        if (count < 0) return bad_code();
        const StackEntry* first = &s_.stack[size_t(open.base + 1)];
        for (int k = 0; k < count; ++k)
            if (first[k].text) return report_fail(160010);
        std::array<int64_t, kMaxIndexNesting> indexes{};
        if (count > kMaxIndexNesting) return bad_code();
        for (int k = 0; k < count; ++k) indexes[size_t(k)] = first[k].i;
        // The marker and indexes are popped before the value is pushed.
        s_.top = open.base;
        int32_t number = open.variable;
        if (!check_exists(number)) return false;

        // Top-level indexes in declaration mode are the dimension sizes; more than
        // kMaxDeclaredDimensions reports 107020.
        if (s_.declaration_mode && s_.index_depth == 0) {
            if (count > kMaxDeclaredDimensions) return report_fail(107020);
            for (int k = 0; k < count; ++k) s_.declared[size_t(k)] = indexes[size_t(k)];
            s_.declared_count = count;
            s_.ref = {number, 0, open.kind, false};
            return true;
        }
        // System variables get the whole index list, and the first index is kept as the element in
        // the reference.
        if (number < kFirstScriptVariable) {
            int64_t element = count > 0 ? indexes[0] : 0;
            s_.ref = {number, element, open.kind, false};
            if (open.kind != 0) return push_integer(reference_value(number, element));
            return push_system(number, {indexes.data(), size_t(count)});
        }
        int64_t element = 0;
        if (!element_of(rt_.variables.at(number), {indexes.data(), size_t(count)}, element))
            return false;
        s_.ref = {number, element, open.kind, false};
        if (open.kind != 0) return push_integer(reference_value(number, element));
        return push_element(number, element);
    }

    // The row-major element number of the indexes (the last varies fastest). Each index is
    // checked against its dimension; a dimension the variable does not have has size 0.
    bool element_of(const Variable& v, std::span<const int64_t> indexes, int64_t& element) {
        element = 0;
        if (indexes.empty()) return true;
        // Fewer indexes than dimensions would leave the missing ones to stale values.
        if (int(indexes.size()) < v.dimension_count || indexes.size() > v.dimensions.size())
            return report_fail(107020);
        // Dimensions 3 x 4 with indexes (2, 1) give 2 * 4 + 1 = 9. A negative index becomes a
        // large unsigned value and reports 107010.
        for (size_t k = 0; k < indexes.size(); ++k) {
            uint32_t size = uint32_t(v.dimensions[k]);
            uint32_t index = uint32_t(uint64_t(indexes[k]));
            if (index >= size) return report_fail(107010);
            element = element * int64_t(size) + int64_t(index);
        }
        return true;
    }

    bool to_text() {
        if (s_.top < 1) return bad_code();
        StackEntry t = s_.stack[size_t(s_.top - 1)];
        // A text stays as it is; a number becomes text in the arithmetic of the moment, %lld for
        // integers and %f for reals.
        if (t.text) return true;
        char buf[512];
        if (integer_arithmetic()) std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(t.i));
        else std::snprintf(buf, sizeof buf, "%f", t.d);
        --s_.top;
        return push_text(buf);
    }

    bool to_number() {
        if (s_.top < 1) return bad_code();
        StackEntry t = s_.stack[size_t(s_.top - 1)];
        if (!t.text) return true;
        NumberText n = parse_number_text(text_of(t));
        if (n.status == NumberText::Invalid) return report_fail(108210);
        // A failed hex parse ends the run without a report.
        if (n.status == NumberText::Failed) return false;
        --s_.top;
        return n.real ? push_number(truncate_to_int64(n.value), n.value)
                      : push_number(n.integer, double(n.integer));
    }

    // Pops the right operand and overwrites the left with the result. '+', '=' and '!' join or
    // compare two texts, and mixing a text with a number under them reports 160010. Other
    // operators treat a text operand as 0.
    bool binary(uint8_t op) {
        if (s_.top < 2) return bad_code();
        StackEntry& l = s_.stack[size_t(s_.top - 2)];
        StackEntry r = s_.stack[size_t(s_.top - 1)];
        --s_.top;
        if (op == '+' || op == '=' || op == '!') {
            if ((l.text != 0) != (r.text != 0)) return report_fail(160010);
            if (l.text) {
                std::string& left = s_.slots[l.text - 1];
                std::string_view right = text_of(r);
                if (op == '+') {
                    // A join that would reach kTextSize bytes leaves the left text unchanged.
                    if (left.size() + right.size() < kTextSize) left.append(right);
                    return true;
                }
                bool equal = left == right;
                // '=' gives 1 for equal texts and '!' gives 1 for different ones.
                int64_t v = (op == '=') == equal ? 1 : 0;
                l = {v, double(v), 0};
                return true;
            }
        }
        if (integer_arithmetic()) {
            int64_t a = l.text ? 0 : l.i, b = r.text ? 0 : r.i, v = 0;
            switch (op) {
            case '+': v = wrap_add(a, b); break;
            case '-': v = wrap_sub(a, b); break;
            case '*': v = wrap_mul(a, b); break;
            // Division and remainder by zero give 0.
            case '/': v = b == 0 ? 0 : wrap_div(a, b); break;
            case '%': v = b == 0 ? 0 : wrap_rem(a, b); break;
            case '=': v = a == b; break;
            case '!': v = a != b; break;
            case '>': v = a > b; break;
            case '<': v = a < b; break;
            case 'Z': v = a >= b; break;
            case 'S': v = a <= b; break;
            case '&': v = a != 0 && b != 0; break;
            case '|': v = a != 0 || b != 0; break;
            case 'A': v = a & b; break;
            case 'O': v = a | b; break;
            case '^': v = a ^ b; break;
            }
            l = {v, double(v), 0};
            return true;
        }
        double a = l.text ? 0 : l.d, b = r.text ? 0 : r.d, v = 0;
        switch (op) {
        case '+': v = a + b; break;
        case '-': v = a - b; break;
        case '*': v = a * b; break;
        case '/': v = b == 0 ? 0 : a / b; break;
        case '%':
        case 'A':
        case 'O':
        case '^': return true; // integer-only operations only drop the right operand
        case '=': v = a == b; break;
        case '!': v = a != b; break;
        case '>': v = a > b; break;
        case '<': v = a < b; break;
        case 'Z': v = a >= b; break;
        case 'S': v = a <= b; break;
        case '&': v = a != 0 && b != 0; break;
        case '|': v = a != 0 || b != 0; break;
        }
        l = {truncate_to_int64(v), v, 0};
        return true;
    }

    Runtime& rt_;
    EvaluatorState& s_;
};

// A failed run returns failed, which is -1 from evaluate_number. An empty stack or a text result
// gives 0. Otherwise the double or integer field is taken according to whether real arithmetic was
// used.
template <class T> T number_result(Machine& m, bool ok, bool real, T failed) {
    if (!ok) return failed;
    const StackEntry* t = m.top_entry();
    if (!t || t->text) return 0;
    if constexpr (std::is_same_v<T, double>) return real ? t->d : double(t->i);
    else return real ? truncate_to_int64(t->d) : t->i;
}

} // namespace

// A lowercase "0x" prefix reads hex digits up to the first non-digit, and none or more than 16
// marks Failed. Otherwise any character other than a digit, '-' or '.' marks Invalid. A '.' parses
// a real with strtod; without one, strtoll parses an integer. So "0x1F" gives 31, "2.5" gives the
// real 2.5 with integer 2, and "1a" is Invalid.
NumberText parse_number_text(std::string_view text) {
    NumberText n;
    if (text.substr(0, 2) == "0x") {
        uint64_t value = 0;
        size_t digits = 0;
        for (size_t k = 2; k < text.size(); ++k) {
            char c = text[k];
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0) break;
            value = value << 4 | uint64_t(d);
            ++digits;
        }
        if (digits == 0 || digits > 16) n.status = NumberText::Failed;
        n.integer = int64_t(value);
        n.value = double(value);
        return n;
    }
    bool dot = false;
    for (char c : text) {
        if (c == '.') dot = true;
        else if (!(c >= '0' && c <= '9') && c != '-') {
            n.status = NumberText::Invalid;
            return n;
        }
    }
    std::string copy(text);
    if (dot) {
        n.real = true;
        n.value = std::strtod(copy.c_str(), nullptr);
        n.integer = truncate_to_int64(n.value);
    } else {
        n.integer = std::strtoll(copy.c_str(), nullptr, 10);
        n.value = double(n.integer);
    }
    return n;
}

// The result stays on the stack in rt.eval for the caller to read.
bool evaluate(Runtime& rt, std::span<const uint8_t> code, EvalMode mode) {
    return Machine(rt).run(code, mode);
}

namespace {

// A number result in the type the caller wants, from the arithmetic of `mode`.
template <class T> T evaluate_number(Runtime& rt, std::span<const uint8_t> code, EvalMode mode) {
    Machine m(rt);
    bool ok = m.run(code, mode);
    // A failed evaluation returns -1 in the wanted type.
    return number_result<T>(m, ok, mode == EvalMode::Real, T(-1));
}

} // namespace

int64_t eval_integer(Runtime& rt, std::span<const uint8_t> code) {
    return evaluate_number<int64_t>(rt, code, EvalMode::Integer);
}

// Real arithmetic, with the result truncated to an integer.
int64_t eval_integer_from_real(Runtime& rt, std::span<const uint8_t> code) {
    return evaluate_number<int64_t>(rt, code, EvalMode::Real);
}

// Integer arithmetic, with the result widened to a double.
double eval_real_from_integer(Runtime& rt, std::span<const uint8_t> code) {
    return evaluate_number<double>(rt, code, EvalMode::Integer);
}

double eval_real(Runtime& rt, std::span<const uint8_t> code) {
    return evaluate_number<double>(rt, code, EvalMode::Real);
}

// Returns the text's length, or -1 on failure with out left empty. A number result gives an empty
// out and 0.
int eval_text(Runtime& rt, std::span<const uint8_t> code, std::string& out, bool real) {
    Machine m(rt);
    out.clear();
    if (!m.run(code, real ? EvalMode::TextReal : EvalMode::Text)) return -1;
    const StackEntry* t = m.top_entry();
    if (t && t->text) out.assign(m.text_of(*t));
    return int(out.size());
}

int64_t eval_number_of_type(Runtime& rt, std::span<const uint8_t> code, uint8_t type) {
    // Expression types 2 and 4 use real arithmetic; every other type uses integers.
    return type == 2 || type == 4 ? eval_integer_from_real(rt, code) : eval_integer(rt, code);
}

double eval_real_of_type(Runtime& rt, std::span<const uint8_t> code, uint8_t type) {
    // Types 1 and 3 use integer arithmetic; every other type uses reals.
    return type == 1 || type == 3 ? eval_real_from_integer(rt, code) : eval_real(rt, code);
}

int eval_text_of_type(Runtime& rt, std::span<const uint8_t> code, uint8_t type, std::string& out) {
    // Only type 4 formats numbers as reals while building the text.
    return eval_text(rt, code, out, type == 4);
}

} // namespace qelmar::script
