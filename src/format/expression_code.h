// Building expression code: the postfix programs of operations (opcode, 16-bit operand length,
// operand) that argument records carry. Used by the compiler and by tests that state scripts
// directly.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace qelmar::format {

class Expr {
  public:
    Expr() = default;
    static Expr integer(int64_t v) { return Expr().push(v); }
    static Expr real(double v) { return Expr().push_real(v); }
    static Expr text(std::string_view sjis) { return Expr().push_text(sjis); }
    static Expr variable(int number, char prefix = 0) { return Expr().var(number, prefix); }
    // Code given as it stands.
    static Expr from_bytes(std::vector<uint8_t> code) {
        Expr e;
        e.bytes_ = std::move(code);
        return e;
    }

    Expr& push(int64_t v); // the shortest of "B", "W", "I", "L"
    Expr& push_real(double v);
    Expr& push_text(std::string_view sjis, char delimiter = '"'); // escapes as the engine reads
    Expr& var(int number, char prefix = 0);       // "H": value of a variable (element 0)
    Expr& open_index(int number, char prefix = 0); // "V": an array access; indexes follow
    Expr& close_index();                           // ")"
    Expr& ref(int number, char prefix = 0);        // "v": the whole variable
    Expr& op(char opcode);                         // an operation without operand
    Expr& raw(uint8_t opcode, std::vector<uint8_t> operand);
    // Appends another expression (for building postfix code from parts).
    Expr& then(const Expr& other);

    // var[i0][i1]... with constant indexes.
    static Expr element(int number, std::initializer_list<int64_t> indexes, char prefix = 0);

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t>& bytes() { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

} // namespace qelmar::format
