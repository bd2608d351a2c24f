/*
 * Compiles source-language expressions from the lexer's tokens into the postfix expression code,
 * one operation record after another. parse_expression and parse_unary each build a fresh Parser
 * over the caller's tokens and position. binary climbs operator precedence, unary and primary
 * parse the operands, and each right operand's code is appended after the left one's, which keeps
 * the output postfix. Each Operand carries a static type and a flag for real arithmetic: combine
 * uses them to reject mixing texts and numbers, and expression_type_of later turns them into an
 * argument's type byte. Parsing stops at the first failure, which is stored with its source offset
 * in the shared ExprError.
 */
#include "qmtool/expression.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "qmtool/source_text.h"
#include "format/compiled_files.h"

namespace qelmar::qmtool {
namespace {

// Writes one operation record: the opcode byte, the operand length as two bytes with the low byte
// first, then the operand bytes. A 3-byte operand gives opcode, 3, 0, then the three bytes.
void append_operation(std::vector<uint8_t>& code, uint8_t opcode,
                      const std::vector<uint8_t>& operand = {}) {
    code.push_back(opcode);
    code.push_back(uint8_t(operand.size()));
    code.push_back(uint8_t(operand.size() >> 8));
    code.insert(code.end(), operand.begin(), operand.end());
}

// Any counts as numeric, so an operand of unknown type passes every number check.
bool numeric(StaticType t) { return t != StaticType::Str; }

class Parser {
  public:
    Parser(const std::vector<Token>& tokens, size_t& pos, const ExprScope& scope, ExprError& error)
        : t_(tokens), pos_(pos), scope_(scope), error_(error) {}

    // Parses one operand, then keeps taking binary operators whose precedence is at least
    // min_precedence. The right side is parsed with precedence + 1, so operators of equal
    // precedence group to the left. In "a - b - c", the first '-' (8) calls binary(9) for b, which
    // stops at the second '-'; a-b is combined first, and c is combined with that result
    // afterwards.
    bool binary(int min_precedence, Operand& out) {
        Nesting nesting(*this);
        // The depth counter bounds recursion through nested parentheses and repeated minus signs;
        // Nesting decrements it again on every return path.
        if (depth_ > kMaxNesting) return fail(t_[pos_].begin, "the expression is nested too deeply");
        if (!unary(out)) return false;
        while (true) {
            const Token& tok = t_[pos_];
            const BinaryOperator* op = nullptr;
            // Only an exact match with an operator's source text continues the expression; any
            // other token (",", ")", the end) ends it without an error.
            if (tok.kind == TokenKind::Punct)
                for (const auto& candidate : binary_operators())
                    if (tok.text == candidate.source) op = &candidate;
            if (!op || op->precedence < min_precedence) return true;
            ++pos_;
            Operand right;
            if (!binary(op->precedence + 1, right)) return false;
            if (!combine(*op, out, right, tok.begin)) return false;
        }
    }

    bool unary(Operand& out) {
        Nesting nesting(*this);
        if (depth_ > kMaxNesting) return fail(t_[pos_].begin, "the expression is nested too deeply");
        const Token& tok = t_[pos_];
        // A '-' directly before a number literal is folded into the literal, so "-5" compiles to
        // one integer constant. Folding also lets the lowest 64-bit value be written, because
        // number accepts the magnitude 2^63 only when the literal is negative.
        if (!tok.is("-")) return primary(out);
        ++pos_;
        const Token& next = t_[pos_];
        if (next.kind == TokenKind::Integer || next.kind == TokenKind::Real) {
            ++pos_;
            return number(next, true, out);
        }
        if (!unary(out)) return false;
        if (!numeric(out.type)) return fail(tok.begin, "a text cannot be negated");
        // Any other operand is negated at run time by the 'R' operation placed after its code.
        append_operation(out.code, 'R');
        out.is_variable = false;
        return true;
    }

  private:
    static constexpr int kMaxNesting = 256;
    struct Nesting {
        explicit Nesting(Parser& p) : p(p) { ++p.depth_; }
        ~Nesting() { --p.depth_; }
        Parser& p;
    };

    // Every caller returns false right after this, so the stored error is the one from the
    // innermost failure.
    bool fail(size_t offset, std::string message) {
        error_ = {offset, std::move(message)};
        return false;
    }

    bool expect(std::string_view punct) {
        if (t_[pos_].is(punct)) {
            ++pos_;
            return true;
        }
        return fail(t_[pos_].begin, "'" + std::string(punct) + "' is expected");
    }

    // '+', '==' and '!=' accept two texts or two numbers. Because Any pairs with either, "mixed"
    // means a definite text against a definite number. Equality gives Int, and '+' gives Str when
    // a text is involved. Every other operator needs numbers: the arithmetic and bitwise opcodes
    // (+ - * / % A O ^) keep the numeric type from arithmetic(), while logical and ordering
    // operators give Int. The code is laid out as left, right, opcode, so "a*b" compiles to
    // code(a) code(b) '*'.
    bool combine(const BinaryOperator& op, Operand& left, const Operand& right, size_t offset) {
        StaticType l = left.type, r = right.type, result;
        bool text_operands = l == StaticType::Str || r == StaticType::Str;
        bool mixed = (l == StaticType::Str && r != StaticType::Str && r != StaticType::Any) ||
                     (r == StaticType::Str && l != StaticType::Str && l != StaticType::Any);
        std::string symbol(op.source);
        if (op.opcode == '+' || op.opcode == '=' || op.opcode == '!') {
            if (mixed)
                return fail(offset, "'" + symbol + "' needs two texts or two numbers (str() and num() convert)");
            if (op.opcode != '+') result = StaticType::Int;
            else if (text_operands) result = StaticType::Str;
            else result = arithmetic(l, r);
        } else {
            if (text_operands) return fail(offset, "'" + symbol + "' needs numbers, not texts");
            bool arithmetic_op = std::strchr("+-*/%AO^", op.opcode) != nullptr;
            result = arithmetic_op ? arithmetic(l, r) : StaticType::Int;
        }
        left.code.insert(left.code.end(), right.code.begin(), right.code.end());
        append_operation(left.code, op.opcode);
        left.type = result;
        left.uses_real = left.uses_real || right.uses_real;
        left.is_variable = false;
        return true;
    }

    // Real wins over everything else, two unknown operands stay Any, and anything else is Int; for
    // example, Int with Any gives Int.
    static StaticType arithmetic(StaticType l, StaticType r) {
        if (l == StaticType::Real || r == StaticType::Real) return StaticType::Real;
        if (l == StaticType::Any && r == StaticType::Any) return StaticType::Any;
        return StaticType::Int;
    }

    // A real literal goes through strtod. An integer goes through strtoull with base 0, so the
    // literal's own prefix picks the base. A hex literal may hold any 64-bit pattern, at most 16
    // digits after "0x" (18 characters), so 0xFFFFFFFFFFFFFFFF becomes -1. Other integers must fit
    // a signed 64-bit value: up to 2^63-1, or 2^63 when negated.
    bool number(const Token& tok, bool negative, Operand& out) {
        out = {};
        if (tok.kind == TokenKind::Real) {
            double d = std::strtod(tok.text.c_str(), nullptr);
            if (negative) d = -d;
            format::Expr e = format::Expr::real(d);
            out.code = e.bytes();
            out.type = StaticType::Real;
            out.uses_real = true;
            return true;
        }
        bool hex = tok.text.size() > 1 && (tok.text[1] == 'x' || tok.text[1] == 'X');
        errno = 0;
        uint64_t magnitude = std::strtoull(tok.text.c_str(), nullptr, 0);
        if (errno != 0 || (hex && tok.text.size() > 18))
            return fail(tok.begin, "the number does not fit in 64 bits");
        if (!hex && magnitude > (negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1))
            return fail(tok.begin, "the number does not fit in 64 bits");
        // Negation is done in unsigned arithmetic, so the magnitude 2^63 wraps to the lowest int64
        // value without signed overflow.
        out.code = integer_code(int64_t(negative ? uint64_t(0) - magnitude : magnitude));
        out.type = StaticType::Int;
        return true;
    }

    bool primary(Operand& out) {
        const Token& tok = t_[pos_];
        switch (tok.kind) {
        case TokenKind::Integer:
        case TokenKind::Real: ++pos_; return number(tok, false, out);
        case TokenKind::Text: {
            ++pos_;
            std::string bytes;
            TextError text_error;
            // On a literal error, the offset first moves past the opening delimiter: one byte for
            // " and ', two bytes for other delimiters. The offset inside the literal is then added
            // to that.
            if (!encode_literal(tok.text, bytes, text_error))
                return fail(tok.begin + 1 + (tok.delimiter == '"' || tok.delimiter == '\'' ? 0 : 1) +
                                text_error.offset,
                            text_error.message);
            // The bytes plus the two delimiter bytes must fit the 16-bit operand length of the 'M'
            // record.
            if (bytes.size() > 0xFFFF - 2) return fail(tok.begin, "the text is too long");
            out = {};
            out.code = text_literal_code(tok.delimiter, bytes);
            out.type = StaticType::Str;
            return true;
        }
        // A Code token brings ready expression bytes, which are used unchanged and typed Any.
        case TokenKind::Code:
            ++pos_;
            out = {};
            out.code = tok.code;
            return true;
        case TokenKind::VarNumber:
        case TokenKind::Name: return variable(0, out);
        case TokenKind::Punct:
            if (tok.is("(")) {
                ++pos_;
                // Parentheses restart at precedence 0 and clear is_variable, so "(x)" is not taken
                // as a bare variable reference.
                if (!binary(0, out)) return false;
                out.is_variable = false;
                return expect(")");
            }
            // The ` or # character itself becomes the prefix byte of the variable operation. The
            // result is typed Int whatever the variable's own type.
            if (tok.is("`") || tok.is("#")) {
                ++pos_;
                const Token& next = t_[pos_];
                if (next.kind != TokenKind::Name && next.kind != TokenKind::VarNumber)
                    return fail(next.begin, "a variable is expected after " + tok.text);
                if (!variable(uint8_t(tok.text[0]), out)) return false;
                out.type = StaticType::Int; // a reference value
                out.uses_real = false;
                return true;
            }
            // In operand position, '*' starts a label name rather than a multiplication.
            if (tok.is("*")) return label(out);
            break;
        default: break;
        }
        return fail(tok.begin, tok.kind == TokenKind::End ? "an expression is expected"
                                                          : "an expression is expected here");
    }

    bool label(Operand& out) {
        const Token& star = t_[pos_];
        const Token& name = t_[pos_ + 1];
        // The name must touch the star, as in "*start". A quoted name is read by decode_plain and
        // a bare name by encode_literal; both give Shift-JIS bytes.
        if (name.begin != star.end || (name.kind != TokenKind::Name && name.kind != TokenKind::Text))
            return fail(star.begin, "a label name is expected right after *");
        pos_ += 2;
        std::string sjis;
        TextError text_error;
        bool ok = name.kind == TokenKind::Text ? decode_plain(name.text, sjis, text_error)
                                               : encode_literal(name.text, sjis, text_error);
        if (!ok) return fail(name.begin + text_error.offset, text_error.message);
        if (sjis.size() > 255) return fail(name.begin, "a label name has at most 255 bytes");
        // Labels are recorded only when the scope supplies a list. The label compiles to an
        // ordinary text constant.
        if (scope_.labels) scope_.labels->push_back({sjis, name.begin});
        out = {};
        out.code = format::Expr::text(sjis).bytes();
        out.type = StaticType::Str;
        return true;
    }

    // str(x) appends 's' and needs a number; num(x) appends 'i' and needs a text; both also accept
    // Any. The argument is compiled before its type is checked, so a type error points at the
    // function name.
    bool function(const Token& name, Operand& out) {
        bool to_text = name.text == "str";
        pos_ += 2; // the name and "("
        if (!binary(0, out)) return false;
        if (!expect(")")) return false;
        if (to_text && !numeric(out.type)) return fail(name.begin, "str() takes a number");
        if (!to_text && out.type != StaticType::Str && out.type != StaticType::Any)
            return fail(name.begin, "num() takes a text");
        append_operation(out.code, to_text ? 's' : 'i');
        out.type = to_text ? StaticType::Str : StaticType::Int;
        out.is_variable = false;
        return true;
    }

    bool variable(uint8_t prefix, Operand& out) {
        const Token& tok = t_[pos_];
        // str and num act as functions only when "(" follows directly and there is no reference
        // prefix; otherwise they are looked up as variable names.
        if (prefix == 0 && tok.kind == TokenKind::Name && (tok.text == "str" || tok.text == "num") &&
            t_[pos_ + 1].is("("))
            return function(tok, out);
        VariableSymbol symbol;
        if (tok.kind == TokenKind::VarNumber) {
            if (tok.number > 65535) return fail(tok.begin, "variable numbers go from 0 to 65535");
            symbol.number = int(tok.number);
            StaticType t = scope_.symbols.type_of(symbol.number);
            // A variable written by number takes its type byte from the symbol table: 1 int, 2
            // real, 3 text, and 0 for any other type.
            symbol.type = t == StaticType::Int ? 1 : t == StaticType::Real ? 2 : t == StaticType::Str ? 3 : 0;
        } else {
            auto found = scope_.symbols.find(tok.text, scope_.script);
            if (!found) return fail(tok.begin, "unknown variable '" + tok.text + "'");
            symbol = *found;
        }
        ++pos_;
        // The operand is the prefix byte (0 for a plain read) followed by the variable number, low
        // byte first.
        std::vector<uint8_t> operand{prefix, uint8_t(symbol.number), uint8_t(symbol.number >> 8)};
        out = {};
        out.is_variable = true;
        out.variable_type = symbol.type;
        out.type = static_type_of(symbol.type);
        out.uses_real = out.type == StaticType::Real;
        // There are three forms. A bare "x" compiles to one 'H' record. "x[]" compiles to 'v' and
        // is typed Int. "x[1][2]" compiles to 'V', then the code of each index, then a closing ')'
        // record. is_variable stays set for all three forms.
        if (!t_[pos_].is("[")) {
            append_operation(out.code, 'H', operand);
            return true;
        }
        if (t_[pos_ + 1].is("]")) {
            pos_ += 2;
            append_operation(out.code, 'v', operand);
            out.type = StaticType::Int;
            out.uses_real = false;
            return true;
        }
        append_operation(out.code, 'V', operand);
        while (t_[pos_].is("[")) {
            size_t at = t_[pos_].begin;
            ++pos_;
            Operand index;
            if (!binary(0, index)) return false;
            if (!numeric(index.type)) return fail(at, "an index is a number");
            out.code.insert(out.code.end(), index.code.begin(), index.code.end());
            if (!expect("]")) return false;
        }
        append_operation(out.code, ')');
        return true;
    }

    const std::vector<Token>& t_;
    size_t& pos_;
    const ExprScope& scope_;
    ExprError& error_;
    int depth_ = 0;
};

} // namespace

// Precedence runs from 1 for "||" up to 9 for "*", "/" and "%". Ordering comparisons bind tighter
// than equality, and the bitwise operators sit between equality and "&&". The table is built once,
// on first use, and its views point at string literals.
const std::vector<BinaryOperator>& binary_operators() {
    static const std::vector<BinaryOperator> ops = {
        {"||", '|', 1}, {"&&", '&', 2}, {"|", 'O', 3}, {"^", '^', 4}, {"&", 'A', 5},
        {"==", '=', 6}, {"!=", '!', 6}, {"<", '<', 7}, {"<=", 'S', 7}, {">", '>', 7},
        {">=", 'Z', 7}, {"+", '+', 8}, {"-", '-', 8}, {"*", '*', 9}, {"/", '/', 9},
        {"%", '%', 9},
    };
    return ops;
}

// Returns null for opcodes that have no source operator, such as 'R' or 'H'.
const BinaryOperator* binary_operator_of_opcode(uint8_t opcode) {
    for (const auto& op : binary_operators())
        if (op.opcode == opcode) return &op;
    return nullptr;
}

bool parse_expression(const std::vector<Token>& tokens, size_t& pos, const ExprScope& scope,
                      Operand& out, ExprError& error) {
    // Starting at precedence 0 accepts every binary operator.
    return Parser(tokens, pos, scope, error).binary(0, out);
}

bool parse_unary(const std::vector<Token>& tokens, size_t& pos, const ExprScope& scope,
                 Operand& out, ExprError& error) {
    return Parser(tokens, pos, scope, error).unary(out);
}

// Int without reals gives 1. A comparison such as "1.5 < x" is Int with uses_real and gives 2.
// str(1.5) is Str with uses_real and gives 4. An operand of type Any falls back on the slot kind.
uint8_t expression_type_of(const Operand& operand, bool text_slot) {
    switch (operand.type) {
    case StaticType::Real: return 2;
    case StaticType::Str: return operand.uses_real ? 4 : 3;
    case StaticType::Int: return operand.uses_real ? 2 : 1;
    case StaticType::Any: break;
    }
    if (operand.uses_real) return text_slot ? 4 : 2;
    return text_slot ? 3 : 1;
}

// The delimiter surrounds the bytes inside the 'M' operand. Delimiter '"' with bytes "ab" gives M,
// 4, 0, '"', 'a', 'b', '"'.
std::vector<uint8_t> text_literal_code(char delimiter, std::string_view bytes) {
    std::vector<uint8_t> operand{uint8_t(delimiter)};
    operand.insert(operand.end(), bytes.begin(), bytes.end());
    operand.push_back(uint8_t(delimiter));
    std::vector<uint8_t> code;
    append_operation(code, 'M', operand);
    return code;
}

std::vector<uint8_t> integer_code(int64_t value) { return format::Expr::integer(value).bytes(); }

} // namespace qelmar::qmtool
