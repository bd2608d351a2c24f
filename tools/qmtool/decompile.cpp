/*
 * Turns expression bytecode back into infix source by replaying it on a stack of text nodes. Each
 * record is an opcode byte, a little-endian 16-bit length and that many operand bytes; literals
 * and variables push nodes, and operators pop theirs. Numbers, reals, texts and variables get
 * their spelling from number_text, real_text, text_literal and variable_text, and an array access
 * pushes a mark that ')' later collects. expression_source accepts the infix text only when
 * tokenizing and parsing it yields exactly the original bytes; otherwise it falls back to the
 * {...} block form.
 */
#include "qmtool/decompile.h"

#include <cmath>
#include <cstring>

#include "common/byte_reader.h"
#include "common/sjis.h"
#include "qmtool/lexer.h"
#include "qmtool/source_text.h"
#include "format/compiled_files.h"

namespace qelmar::qmtool {
namespace {

// Precedence given to literals, variables, conversions and array accesses, so operand_text leaves
// them unwrapped under any operator precedence up to this value.
constexpr int kAtom = 100;

// A partial expression: its source text and how tightly it binds, which decides whether an
// enclosing operator must parenthesize it.
struct Node {
    std::string text;
    int precedence = kAtom;
};

// A stack entry: a value, or the mark an array access ("V") leaves below its indexes.
struct Entry {
    Node node;
    bool mark = false;
    std::string variable; // for a mark: the variable as written
};

// The operand is a prefix byte (0, '`' or '#') and a little-endian 16-bit variable number; the
// number is named through the symbols as seen from scope.script, with the prefix kept in front.
std::string variable_text(const uint8_t* operand, const DecompileScope& scope) {
    std::string prefix = operand[0] == '`' ? "`" : operand[0] == '#' ? "#" : "";
    return prefix + scope.symbols.name_for(load_le16(operand + 1), scope.script);
}

// Reads a little-endian integer of the opcode's width (B 1, W 2, I 4, otherwise 8 bytes) and
// sign-extends it; when the operand length is not that width there is no text.
std::optional<std::string> number_text(uint8_t op, const uint8_t* operand, size_t length) {
    int width = op == 'B' ? 1 : op == 'W' ? 2 : op == 'I' ? 4 : 8;
    if (length != size_t(width)) return std::nullopt;
    uint64_t bits = 0;
    for (int k = 0; k < width; ++k) bits |= uint64_t(operand[k]) << (8 * k);
    // Sign extension by shifting the value to the top and back: W with bytes FF FF gives bits
    // 0xFFFF, which becomes -1 after a left shift of 48 and an arithmetic right shift of 48.
    int64_t v = width == 8 ? int64_t(bits) : int64_t(bits << (64 - 8 * width)) >> (64 - 8 * width);
    // Only the shortest form reads back as written; other widths keep their {...} form.
    std::vector<uint8_t> canonical = format::Expr::integer(v).bytes();
    // When Expr::integer would encode v with another opcode, the decimal number would compile to
    // different bytes, so the original record (opcode, 16-bit length, operand) is written as a
    // {...} block instead.
    if (canonical[0] != op) {
        std::vector<uint8_t> code{op, uint8_t(length), 0};
        code.insert(code.end(), operand, operand + length);
        return code_block_source(code);
    }
    return std::to_string(v);
}

std::optional<std::string> text_literal(const uint8_t* operand, size_t length, const DecompileScope& scope) {
    // A text operand is enclosed by the same delimiter byte at both ends; an operand shorter than
    // two bytes or with mismatched ends has no literal form.
    if (length < 2 || operand[0] != operand[length - 1]) return std::nullopt;
    char d = char(operand[0]);
    std::string_view content(reinterpret_cast<const char*>(operand + 1), length - 2);
    if (d == '"' && scope.labels) {
        // A label's name, written as the compiler writes a label reference (*NAME).
        std::string name;
        // Undoes the backslash escapes of the stored text to get the label name: \n and \t become
        // newline and tab, and any other escaped byte stands for itself. A Shift-JIS lead byte is
        // copied together with its trail byte, so a trail byte equal to a backslash is not taken
        // as an escape.
        for (size_t k = 0; k < content.size(); ++k) {
            char c = content[k];
            if (sjis_lead(uint8_t(c)) && k + 1 < content.size()) {
                name += content.substr(k++, 2);
            } else if (c == '\\' && k + 1 < content.size()) {
                char n = content[++k];
                name.push_back(n == 'n' ? '\n' : n == 't' ? '\t' : n);
            } else {
                name.push_back(c);
            }
        }
        // Rebuilds the whole 'M' record so the check below can require that the name encodes back
        // to exactly these bytes before *NAME replaces the literal.
        std::vector<uint8_t> code{'M', uint8_t(length), uint8_t(length >> 8)};
        code.insert(code.end(), operand, operand + length);
        if (scope.labels->count(name) && format::Expr::text(name).bytes() == code) {
            if (auto token = name_token(name)) return "*" + *token;
            return "*" + quote_plain(name);
        }
    }
    // Quote delimiters are written bare; any other delimiter that is_text_delimiter accepts is
    // written with a % in front of it.
    if (d == '"' || d == '\'') return d + literal_source(content, d) + d;
    if (is_text_delimiter(d)) return "%" + std::string(1, d) + literal_source(content, d) + d;
    return std::nullopt;
}

// Wraps a node in parentheses when it binds less tightly than `precedence`.
std::string operand_text(const Node& n, int precedence) {
    return n.precedence < precedence ? "(" + n.text + ")" : n.text;
}

} // namespace

// Decodes each Shift-JIS character to a code point. It accepts ASCII letters, underscore, digits
// (but not as the first character) and any code point from 0xA0 up. Code points 0x80 to 0x9F,
// other ASCII characters, undecodable bytes and an empty text all mean there is no name token.
std::optional<std::string> name_token(const std::string& sjis) {
    if (sjis.empty()) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < sjis.size();) {
        size_t n = sjis_char_len(sjis, i);
        auto c = char_of_sjis(std::string_view(sjis).substr(i, n));
        if (!c) return std::nullopt;
        bool ascii_name = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || *c == '_' ||
                          (*c >= '0' && *c <= '9' && i > 0);
        if (*c < 0x80 ? !ascii_name : *c < 0xA0) return std::nullopt;
        append_utf8(out, *c);
        i += n;
    }
    return out;
}

std::optional<std::string> decompile(const std::vector<uint8_t>& code, const DecompileScope& scope) {
    std::vector<Entry> stack;
    // Pops a finished node. It refuses when the top is an array mark, so an operator cannot take a
    // half-built array access as its operand.
    auto pop = [&](Node& out) {
        if (stack.empty() || stack.back().mark) return false;
        out = std::move(stack.back().node);
        stack.pop_back();
        return true;
    };
    size_t pos = 0;
    while (pos < code.size()) {
        if (code.size() - pos < 3) return std::nullopt;
        uint8_t op = code[pos];
        size_t length = load_le16(code.data() + pos + 1);
        if (code.size() - pos - 3 < length) return std::nullopt;
        const uint8_t* operand = code.data() + pos + 3;
        pos += 3 + length;
        Entry e;
        switch (op) {
        case 'B':
        case 'W':
        case 'I':
        case 'L': {
            auto text = number_text(op, operand, length);
            if (!text) return std::nullopt;
            e.node.text = *text;
            break;
        }
        case 'F': {
            if (length != 8) return std::nullopt;
            double d;
            uint64_t bits = load_le64(operand);
            std::memcpy(&d, &bits, sizeof d);
            // Non-finite reals get no decimal spelling here, so such code is left to the {...}
            // form.
            if (!std::isfinite(d)) return std::nullopt;
            e.node.text = real_text(d);
            break;
        }
        case 'M': {
            auto text = text_literal(operand, length, scope);
            if (!text) return std::nullopt;
            e.node.text = *text;
            break;
        }
        case 'H':
        case 'V':
        case 'v': {
            // 'H' writes the variable, 'v' writes it with empty brackets, and 'V' pushes a mark
            // that the following indexes and ')' complete.
            if (length != 3 || (operand[0] != 0 && operand[0] != '`' && operand[0] != '#')) return std::nullopt;
            std::string variable = variable_text(operand, scope);
            if (op == 'H') e.node.text = variable;
            else if (op == 'v') e.node.text = variable + "[]";
            else {
                e.mark = true;
                e.variable = variable;
            }
            break;
        }
        case ')': {
            if (length != 0) return std::nullopt;
            std::vector<Node> indexes;
            // Collects every node above the nearest mark, inserting each at the front so the
            // indexes keep their pushed order; a ')' without a mark or without any index fails.
            // Example: V a, 1, 2, ')' gives a[1][2].
            while (!stack.empty() && !stack.back().mark) {
                indexes.insert(indexes.begin(), std::move(stack.back().node));
                stack.pop_back();
            }
            if (stack.empty() || indexes.empty()) return std::nullopt;
            e.node.text = stack.back().variable;
            stack.pop_back();
            for (const Node& index : indexes) e.node.text += "[" + index.text + "]";
            break;
        }
        case 'R':
        case 's':
        case 'i': {
            Node x;
            if (length != 0 || !pop(x)) return std::nullopt;
            // 'R' negates and always parenthesizes its operand; 's' and 'i' become the str and num
            // conversions.
            e.node.text = op == 'R' ? "-(" + x.text + ")" : (op == 's' ? "str(" : "num(") + x.text + ")";
            break;
        }
        default: {
            const BinaryOperator* b = binary_operator_of_opcode(op);
            Node l, r;
            // The right operand is popped first because it was pushed last.
            if (!b || length != 0 || !pop(r) || !pop(l)) return std::nullopt;
            // The left operand is parenthesized only when it binds less tightly, the right one
            // also when it binds equally, so chains read left to right: (a - b) - c prints as a -
            // b - c, while a - (b - c) keeps its parentheses.
            e.node.text = operand_text(l, b->precedence) + " " + std::string(b->source) + " " +
                          operand_text(r, b->precedence + 1);
            e.node.precedence = b->precedence;
            break;
        }
        }
        stack.push_back(std::move(e));
    }
    // Well-formed code leaves exactly one value and no unclosed mark.
    if (stack.size() != 1 || stack[0].mark) return std::nullopt;
    return stack[0].node.text;
}

std::string expression_source(const std::vector<uint8_t>& code, const DecompileScope& scope,
                              Operand& operand) {
    // Accepts a text only when it tokenizes, parses as one expression that uses every token, and
    // yields the very bytes of code; the compiled operand is then handed back through operand. The
    // scope passes no list for label uses.
    auto compiles_to_code = [&](const std::string& text) {
        std::vector<Token> tokens;
        LexError lex;
        if (!tokenize(text, tokens, lex)) return false;
        size_t pos = 0;
        ExprScope expr_scope{scope.symbols, scope.script, nullptr};
        ExprError error;
        Operand out;
        if (!parse_expression(tokens, pos, expr_scope, out, error) || tokens[pos].kind != TokenKind::End ||
            out.code != code)
            return false;
        operand = std::move(out);
        return true;
    };
    // The infix text is used whenever it round-trips; otherwise the {...} form is tried, which
    // also fills operand.
    if (auto text = decompile(code, scope); text && compiles_to_code(*text)) return *text;
    std::string raw = code_block_source(code);
    if (!compiles_to_code(raw)) {
        // Cannot happen for the {...} form; keep the raw form anyway.
        operand = {};
        operand.code = code;
    }
    return raw;
}

} // namespace qelmar::qmtool
