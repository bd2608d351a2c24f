/*
 * Builds expression code by appending operations to one byte vector: an opcode byte, a 16-bit
 * operand length written low byte first, then the operand. Integers take the narrowest of four
 * encodings, texts are escaped between delimiters, and variable operations carry a prefix byte and
 * a 16-bit number. Expressions are postfix, so `then` can join parts in evaluation order, and
 * `element` builds an indexed access from open_index, constant pushes and close_index.
 */
#include "format/expression_code.h"

#include "common/byte_writer.h"
#include "common/sjis.h"

namespace qelmar::format {
namespace {

// The operand length goes into two bytes, low first, so a 5-byte operand gives 05 00.
void operation(std::vector<uint8_t>& out, uint8_t opcode, const std::vector<uint8_t>& operand) {
    out.push_back(opcode);
    out.push_back(uint8_t(operand.size()));
    out.push_back(uint8_t(operand.size() >> 8));
    out.insert(out.end(), operand.begin(), operand.end());
}

// Only the low 16 bits of the number are kept, low byte first: number 1000 with prefix 0 gives 00
// E8 03.
std::vector<uint8_t> variable_operand(int number, char prefix) {
    return {uint8_t(prefix), uint8_t(number), uint8_t(number >> 8)};
}

} // namespace

Expr& Expr::push(int64_t v) {
    ByteWriter w;
    uint8_t opcode;
    // The first range that holds the value wins: 100 and -1 give 'B' (-1 stored as the byte 255),
    // 300 gives 'W', 70000 gives 'I', and 2^40 gives 'L'.
    if (v >= INT8_MIN && v <= INT8_MAX) {
        opcode = 'B';
        w.u8(uint8_t(v));
    } else if (v >= INT16_MIN && v <= INT16_MAX) {
        opcode = 'W';
        w.u16(uint16_t(v));
    } else if (v >= INT32_MIN && v <= INT32_MAX) {
        opcode = 'I';
        w.i32(int32_t(v));
    } else {
        opcode = 'L';
        w.i64(v);
    }
    operation(bytes_, opcode, w.data());
    return *this;
}

Expr& Expr::push_real(double v) {
    ByteWriter w;
    w.f64(v);
    operation(bytes_, 'F', w.data());
    return *this;
}

Expr& Expr::push_text(std::string_view sjis, char delimiter) {
    std::vector<uint8_t> operand{uint8_t(delimiter)};
    // The loop steps by the length sjis_char_len reports, so each two-byte character is taken as
    // one unit.
    for (size_t i = 0; i < sjis.size(); i += sjis_char_len(sjis, i)) {
        // Two-byte characters are copied unchanged, so their second byte is never escaped even
        // when it equals a backslash or the delimiter.
        if (sjis_char_len(sjis, i) == 2) {
            operand.push_back(uint8_t(sjis[i]));
            operand.push_back(uint8_t(sjis[i + 1]));
            continue;
        }
        char c = sjis[i];
        if (c == '\n') {
            operand.push_back('\\');
            operand.push_back('n');
        } else if (c == '\t') {
            operand.push_back('\\');
            operand.push_back('t');
        } else if (c == '\\' || c == delimiter) {
            operand.push_back('\\');
            operand.push_back(uint8_t(c));
        } else {
            operand.push_back(uint8_t(c));
        }
    }
    operand.push_back(uint8_t(delimiter));
    operation(bytes_, 'M', operand);
    return *this;
}

Expr& Expr::var(int number, char prefix) {
    operation(bytes_, 'H', variable_operand(number, prefix));
    return *this;
}

Expr& Expr::open_index(int number, char prefix) {
    operation(bytes_, 'V', variable_operand(number, prefix));
    return *this;
}

Expr& Expr::close_index() {
    operation(bytes_, ')', {});
    return *this;
}

Expr& Expr::ref(int number, char prefix) {
    operation(bytes_, 'v', variable_operand(number, prefix));
    return *this;
}

Expr& Expr::op(char opcode) {
    operation(bytes_, uint8_t(opcode), {});
    return *this;
}

Expr& Expr::raw(uint8_t opcode, std::vector<uint8_t> operand) {
    operation(bytes_, opcode, operand);
    return *this;
}

// The other expression's bytes are copied after this one's, so a.then(b).op('+') evaluates a, then
// b, then adds them.
Expr& Expr::then(const Expr& other) {
    bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end());
    return *this;
}

// element(1000, {2, 3}) gives V with 1000, B 2, B 3, then ')'.
Expr Expr::element(int number, std::initializer_list<int64_t> indexes, char prefix) {
    Expr e;
    e.open_index(number, prefix);
    for (int64_t i : indexes) e.push(i);
    e.close_index();
    return e;
}

} // namespace qelmar::format
