// The expression evaluator: runs the postfix expression code of an argument on a value stack and
// yields an integer, a real or a text. Nothing is allocated during normal evaluation: the stack
// is fixed and the text slots are kept from one evaluation to the next.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>


namespace qelmar::script {

class Runtime;

inline constexpr int kStackSize = 1024;
inline constexpr int kTextSlots = 1023;
inline constexpr size_t kTextSize = 4096; // a text holds at most kTextSize - 1 bytes
inline constexpr int kMaxIndexNesting = 64;
inline constexpr int kMaxDeclaredDimensions = 8;

// Evaluation modes: what the evaluation yields and how numbers are computed.
enum class EvalMode : uint8_t { Integer = 1, Real = 2, Text = 3, TextReal = 4 };

// The variable the last variable operation named.
struct VariableReference {
    int32_t number = 0;
    int64_t element = 0;
    uint8_t kind = 0;            // 0 plain, 1 backtick prefix, 2 "#" prefix
    bool reference_only = false; // the whole variable was named ("v")
};

struct StackEntry {
    int64_t i = 0;
    double d = 0;
    uint16_t text = 0; // text slot number, 0 for a number
};

struct EvaluatorState {
    std::array<StackEntry, kStackSize> stack{};
    int top = 0; // number of entries
    std::vector<std::string> slots;
    int next_slot = 1;
    EvalMode mode = EvalMode::Integer;

    struct OpenIndex {
        int32_t variable = 0;
        int base = 0; // stack position of the placeholder
        uint8_t kind = 0;
    };
    std::array<OpenIndex, kMaxIndexNesting> open{};
    int index_depth = 0;

    bool declaration_mode = false;
    std::array<int64_t, kMaxDeclaredDimensions> declared{};
    int declared_count = 0;

    bool load_time = false;    // variable operations fail and set not_constant
    bool not_constant = false;

    VariableReference ref;
    std::string scratch; // system texts are built here before they go into a slot
};

// The entry points. Each resets the evaluator state. A failed evaluation (already reported, or
// a silent conversion failure) gives -1 for numbers and an empty text.
int64_t eval_integer(Runtime& rt, std::span<const uint8_t> code);            // integer arithmetic
int64_t eval_integer_from_real(Runtime& rt, std::span<const uint8_t> code);  // real, truncated
double eval_real_from_integer(Runtime& rt, std::span<const uint8_t> code);   // integer, as real
double eval_real(Runtime& rt, std::span<const uint8_t> code);                // real arithmetic
// Text evaluation (integer or real arithmetic) into `out`; returns its length or -1.
int eval_text(Runtime& rt, std::span<const uint8_t> code, std::string& out, bool real);
// The same with a success flag: false after a failed operation.
bool evaluate(Runtime& rt, std::span<const uint8_t> code, EvalMode mode);

// By an argument's expression type (1 integer, 2 real, 3 text from integers, 4 text from reals).
int64_t eval_number_of_type(Runtime& rt, std::span<const uint8_t> code, uint8_t type);
double eval_real_of_type(Runtime& rt, std::span<const uint8_t> code, uint8_t type);
int eval_text_of_type(Runtime& rt, std::span<const uint8_t> code, uint8_t type, std::string& out);

// Text to number as the "i" operation reads it.
struct NumberText {
    enum Status { Ok, Invalid /* report 108210 */, Failed /* silent */ } status = Ok;
    bool real = false;
    int64_t integer = 0;
    double value = 0;
};
NumberText parse_number_text(std::string_view text);

} // namespace qelmar::script
