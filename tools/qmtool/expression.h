// Expressions of the source language: parsed from tokens and compiled to expression code (the
// postfix program the engine's evaluator runs), with the static type that chooses the argument's
// expression type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qmtool/lexer.h"
#include "qmtool/symbols.h"

namespace qelmar::qmtool {

// A binary operator of the source and its opcode; a higher precedence binds tighter.
struct BinaryOperator {
    std::string_view source;
    uint8_t opcode;
    int precedence;
};
const std::vector<BinaryOperator>& binary_operators();
const BinaryOperator* binary_operator_of_opcode(uint8_t opcode);

// A compiled expression.
struct Operand {
    std::vector<uint8_t> code;
    StaticType type = StaticType::Any;
    bool uses_real = false; // some number in it is a real: it needs real arithmetic
    // Set when the expression is a single variable reference: the variable's type byte.
    bool is_variable = false;
    uint8_t variable_type = 0;
};

// A label named in an expression (*NAME), for the check that it exists.
struct LabelUse {
    std::string name; // Shift-JIS
    size_t offset = 0;
};

struct ExprError {
    size_t offset = 0;
    std::string message;
};

// What names mean where the expression stands.
struct ExprScope {
    const Symbols& symbols;
    int script = -1; // the script whose locals are visible
    std::vector<LabelUse>* labels = nullptr;
};

// Parses an expression starting at tokens[pos] and moves `pos` past it. It ends before a token
// that cannot continue it (",", ")", an assignment operator, an annotation, the end).
bool parse_expression(const std::vector<Token>& tokens, size_t& pos, const ExprScope& scope,
                      Operand& out, ExprError& error);
// Parses a unary expression only (no binary operators at its top level).
bool parse_unary(const std::vector<Token>& tokens, size_t& pos, const ExprScope& scope,
                 Operand& out, ExprError& error);

// The expression type of an argument record for an expression: 1 integer, 2 real, 3 text,
// 4 text with real arithmetic. `text_slot`: the argument is of the string kind.
uint8_t expression_type_of(const Operand& operand, bool text_slot);

// The expression code of a text literal with the given delimiter and literal bytes.
std::vector<uint8_t> text_literal_code(char delimiter, std::string_view bytes);
// The code of an integer in the shortest form ("B", "W", "I" or "L").
std::vector<uint8_t> integer_code(int64_t value);

} // namespace qelmar::qmtool
