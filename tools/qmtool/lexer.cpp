/*
 * Splits one source line into tokens, and turns {...} expression-code blocks into bytes and back
 * again. tokenize skips spaces and then picks a token kind from the first character, stopping at
 * the line's end or at "//", and always appends an End token. For a {...} block it first finds the
 * closing } while skipping quoted operands, then parse_code_block encodes the body as records: an
 * operation byte, a 16-bit little-endian operand length, then the operand bytes. code_block_source
 * is the inverse; it prints typed operands only where their bytes have the shape the parser
 * produces, and hex otherwise. Every error carries a byte offset into the line.
 */
#include "qmtool/lexer.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/byte_reader.h"
#include "qmtool/source_text.h"

namespace qelmar::qmtool {
namespace {

// The first matching entry wins, so each two-character operator comes before its one-character
// prefix; otherwise "+=" would lex as "+" followed by "=".
constexpr std::string_view kPuncts[] = {
    "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "==", "!=", "<=", ">=", "&&", "||",
    "+",  "-",  "*",  "/",  "%",  "&",  "|",  "^",  "<",  ">",  "=",  "(",  ")",  "[",
    "]",  ",",  ":",  "`",  "#",  "!",
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Callers first check is_hex; `c | 0x20` lowercases 'A'-'F', so both 'B' and 'b' give 11.
int hex_value(char c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The end of a text literal whose opening delimiter is at `start`: the position of the closing
// delimiter, or npos. A backslash takes the next character with it.
size_t text_end(std::string_view s, size_t start, char delimiter) {
    // A backslash skips the character after it, so in "a\"b" only the final quote closes the text.
    for (size_t i = start + 1; i < s.size(); ++i) {
        if (s[i] == '\\') ++i;
        else if (s[i] == delimiter) return i;
    }
    return std::string_view::npos;
}

// Reads a number at `i`: an Integer or Real token, or an error.
bool read_number(std::string_view s, size_t& i, Token& t, LexError& error) {
    size_t start = i;
    t.kind = TokenKind::Integer;
    // A hexadecimal literal never becomes Real; in "0x1e5" the 'e' is a hex digit.
    if (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        i += 2;
        while (i < s.size() && is_hex(s[i])) ++i;
        if (i == start + 2) {
            error = {start, "a hexadecimal number needs digits"};
            return false;
        }
    } else {
        while (i < s.size() && is_digit(s[i])) ++i;
        // A '.' counts only when a digit follows it, so "1." stops before the '.', and the check
        // below then rejects it.
        if (i + 1 < s.size() && s[i] == '.' && is_digit(s[i + 1])) {
            t.kind = TokenKind::Real;
            ++i;
            while (i < s.size() && is_digit(s[i])) ++i;
        }
        // An exponent needs at least one digit: "2e3" and "2e-3" are Real, while in "2e" the
        // number stops at 'e' and is rejected below.
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            size_t k = i + 1;
            if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
            if (k < s.size() && is_digit(s[k])) {
                t.kind = TokenKind::Real;
                i = k;
                while (i < s.size() && is_digit(s[i])) ++i;
            }
        }
    }
    // A number may not run straight into a name or a '.', so "12ab" and "1.5.2" are errors rather
    // than two tokens.
    if (i < s.size() && (is_name_byte(uint8_t(s[i])) || s[i] == '.')) {
        error = {i, "unexpected character after a number"};
        return false;
    }
    t.text = std::string(s.substr(start, i - start));
    return true;
}

// ---- {...} blocks ----

bool is_opcode_char(char c) {
    // Printable, non-space ASCII, except the characters that delimit blocks, operands, text and
    // escapes.
    return c > ' ' && c < 0x7F && !std::strchr("{}[]:\"'\\", c);
}

// Reads "[...]" starting at the '['. Spaces may appear anywhere, even inside a pair, so "[0a ff]"
// gives 0A FF and "[0 1]" gives 01; an odd digit count or a missing ']' is reported at the '['.
bool read_hex_bytes(std::string_view s, size_t& i, std::vector<uint8_t>& out, LexError& error) {
    size_t start = i++;
    int pending = -1;
    for (; i < s.size() && s[i] != ']'; ++i) {
        if (is_space(s[i])) continue;
        if (!is_hex(s[i])) {
            error = {i, "bytes in [...] are hexadecimal digits"};
            return false;
        }
        int d = hex_value(s[i]);
        if (pending < 0) {
            pending = d;
        } else {
            out.push_back(uint8_t(pending * 16 + d));
            pending = -1;
        }
    }
    if (i >= s.size() || pending >= 0) {
        error = {start, "[...] needs pairs of hexadecimal digits and a closing ]"};
        return false;
    }
    ++i;
    return true;
}

// An integer operand of `width` bytes: signed decimal, or hexadecimal bits.
bool read_int_operand(std::string_view s, size_t& i, int width, std::vector<uint8_t>& out,
                      LexError& error) {
    size_t start = i;
    bool negative = i < s.size() && s[i] == '-';
    if (negative) ++i;
    Token t;
    if (i >= s.size() || !is_digit(s[i]) || !read_number(s, i, t, error) ||
        t.kind != TokenKind::Integer) {
        // read_number may already have set a more precise message; the generic one is used only
        // when `error` is still empty.
        if (error.message.empty()) error = {start, "an integer operand is expected"};
        return false;
    }
    bool hex = t.text.size() > 2 && (t.text[1] == 'x' || t.text[1] == 'X');
    errno = 0;
    // Base 0 lets strtoull read the 0x prefix, and errno reports values past 64 bits.
    uint64_t magnitude = std::strtoull(t.text.c_str(), nullptr, 0);
    int bits = width * 8;
    bool fits;
    uint64_t value;
    // A hexadecimal operand is raw bits and may fill the whole width; a decimal one must fit the
    // signed range. With width 1, 0xFF and -128 are both accepted (the latter gives 2^64-128,
    // whose low byte is 0x80), 255 is rejected, and "-0x1" is rejected because of `!hex`.
    if (hex && !negative) {
        fits = errno == 0 && (bits == 64 || magnitude < (uint64_t(1) << bits));
        value = magnitude;
    } else {
        uint64_t limit = uint64_t(1) << (bits - 1); // magnitude of the most negative value
        fits = errno == 0 && !hex && (negative ? magnitude <= limit : magnitude < limit);
        value = negative ? uint64_t(0) - magnitude : magnitude;
    }
    if (!fits) {
        error = {start, "the operand does not fit in " + std::to_string(width) + " bytes"};
        return false;
    }
    // Stored little-endian, low byte first.
    for (int k = 0; k < width; ++k) out.push_back(uint8_t(value >> (8 * k)));
    return true;
}

bool read_operand(std::string_view s, size_t& i, uint8_t op, std::vector<uint8_t>& out,
                  LexError& error) {
    // Any operation's operand may be written as raw hex bytes, whatever its type.
    if (i < s.size() && s[i] == '[') return read_hex_bytes(s, i, out, error);
    switch (op) {
    case 'B': return read_int_operand(s, i, 1, out, error);
    case 'W': return read_int_operand(s, i, 2, out, error);
    case 'I': return read_int_operand(s, i, 4, out, error);
    case 'L': return read_int_operand(s, i, 8, out, error);
    case 'F': {
        size_t start = i;
        if (i < s.size() && s[i] == '-') ++i;
        Token t;
        if (i >= s.size() || !is_digit(s[i]) || !read_number(s, i, t, error)) {
            if (error.message.empty()) error = {start, "a number operand is expected"};
            return false;
        }
        // The text is parsed with its sign, and the double's bit pattern is stored as 8
        // little-endian bytes.
        double d = std::strtod(std::string(s.substr(start, i - start)).c_str(), nullptr);
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        for (int k = 0; k < 8; ++k) out.push_back(uint8_t(bits >> (8 * k)));
        return true;
    }
    case 'H':
    case 'V':
    case 'v': {
        size_t start = i;
        uint8_t prefix = 0;
        // The optional ` or # is kept as the first operand byte (0 when absent), followed by the
        // number as 16 bits: "#300" gives 23 2C 01.
        if (i < s.size() && (s[i] == '`' || s[i] == '#')) prefix = uint8_t(s[i++]);
        uint32_t n = 0;
        size_t digits = 0;
        // The loop stops as soon as `n` passes 65535, so `n` cannot overflow and values such as
        // 70000 are caught.
        for (; i < s.size() && is_digit(s[i]) && n <= 65535; ++i, ++digits) n = n * 10 + uint32_t(s[i] - '0');
        if (digits == 0 || n > 65535) {
            error = {start, "a variable number from 0 to 65535 is expected"};
            return false;
        }
        out.insert(out.end(), {prefix, uint8_t(n), uint8_t(n >> 8)});
        return true;
    }
    case 'M': {
        if (i >= s.size()) break;
        char delimiter = s[i];
        size_t open = i;
        // "%" followed by a delimiter character uses that character; otherwise only " and ' open a
        // text, and anything else falls through to the hex-only error.
        if (delimiter == '%' && i + 1 < s.size() && is_text_delimiter(s[i + 1])) delimiter = s[++open];
        else if (delimiter != '"' && delimiter != '\'') break;
        size_t close = text_end(s, open, delimiter);
        if (close == std::string_view::npos) {
            error = {i, "the text has no closing delimiter"};
            return false;
        }
        std::string bytes;
        TextError text_error;
        if (!encode_literal(s.substr(open + 1, close - open - 1), bytes, text_error)) {
            error = {open + 1 + text_error.offset, text_error.message};
            return false;
        }
        // The delimiters are stored around the encoded bytes, so code_block_source can recover
        // which one was used.
        out.push_back(uint8_t(delimiter));
        out.insert(out.end(), bytes.begin(), bytes.end());
        out.push_back(uint8_t(delimiter));
        i = close + 1;
        return true;
    }
    default: break;
    }
    // Operations with no typed form, and M without text, need the [...] form.
    error = {i, "this operand is written as [hexadecimal bytes]"};
    return false;
}

void append_hex(std::string& out, const uint8_t* p, size_t n) {
    out += "[";
    char buf[4];
    for (size_t k = 0; k < n; ++k) {
        // Lowercase hex separated by spaces; the 4-byte buffer fits " ff" and the terminator.
        std::snprintf(buf, sizeof buf, k ? " %02x" : "%02x", p[k]);
        out += buf;
    }
    out += "]";
}

} // namespace

// `c != 0` is needed because strchr would find the string's terminator.
bool is_text_delimiter(char c) { return c != 0 && std::strchr("!&).,/:;<>?@[]^|}~", c); }

bool tokenize(std::string_view s, std::vector<Token>& tokens, LexError& error) {
    tokens.clear();
    size_t i = 0;
    while (true) {
        while (i < s.size() && is_space(s[i])) ++i;
        // "//" is checked only where a token could start, so inside a text literal it is taken as
        // part of the text.
        if (i >= s.size() || s.substr(i, 2) == "//") break;
        Token t;
        t.begin = i;
        char c = s[i];
        if (is_digit(c)) {
            if (!read_number(s, i, t, error)) return false;
        } else if (is_name_byte(uint8_t(c))) {
            t.kind = TokenKind::Name;
            // A '.' joins a name only when a name byte follows it: "a.b" is one name, while "a."
            // ends before the '.', which is then rejected as an unexpected character.
            while (i < s.size() && (is_name_byte(uint8_t(s[i])) ||
                                    (s[i] == '.' && i + 1 < s.size() && is_name_byte(uint8_t(s[i + 1])))))
                ++i;
            t.text = std::string(s.substr(t.begin, i - t.begin));
            size_t k = 0;
            char32_t ch;
            // Name bytes include non-ASCII bytes, so the name is checked as UTF-8, and the error
            // points to the first bad byte.
            while (k < t.text.size())
                if (!next_utf8(t.text, k, ch)) {
                    error = {t.begin + k, "the source is not valid UTF-8"};
                    return false;
                }
        } else if (c == '"' || c == '\'' || (c == '%' && i + 1 < s.size() && is_text_delimiter(s[i + 1]))) {
            size_t open = c == '%' ? i + 1 : i;
            t.kind = TokenKind::Text;
            t.delimiter = s[open];
            size_t close = text_end(s, open, t.delimiter);
            if (close == std::string_view::npos) {
                error = {i, "the text has no closing " + std::string(1, t.delimiter)};
                return false;
            }
            // The text is kept as raw source between the delimiters; escapes are not decoded here.
            t.text = std::string(s.substr(open + 1, close - open - 1));
            i = close + 1;
        } else if ((c == '$' || c == '@') && i + 1 < s.size() && is_digit(s[i + 1])) {
            t.kind = c == '$' ? TokenKind::VarNumber : TokenKind::AtNumber;
            size_t start = ++i;
            while (i < s.size() && is_digit(s[i])) ++i;
            // At most nine digits, so the value stays below 10^9.
            if (i - start > 9) {
                error = {t.begin, "the number is too large"};
                return false;
            }
            t.number = std::strtoull(std::string(s.substr(start, i - start)).c_str(), nullptr, 10);
            t.text = std::string(s.substr(t.begin, i - t.begin));
        } else if (c == '@' && i + 1 < s.size() && is_name_byte(uint8_t(s[i + 1]))) {
            t.kind = TokenKind::Annotation;
            size_t start = ++i;
            while (i < s.size() && is_name_byte(uint8_t(s[i]))) ++i;
            t.text = std::string(s.substr(start, i - start));
        } else if (c == '{') {
            // The block ends at the first "}" outside a quoted operand.
            size_t k = i + 1;
            while (k < s.size() && s[k] != '}') {
                // After ':' any operand that starts a text is skipped whole, so a '}' inside text
                // such as {M:"}"} does not end the block.
                if (s[k] == ':' && k + 1 < s.size()) {
                    size_t open = k + 1;
                    char d = s[open];
                    if (d == '%' && open + 1 < s.size() && is_text_delimiter(s[open + 1])) d = s[++open];
                    else if (d != '"' && d != '\'') d = 0;
                    if (d) {
                        size_t close = text_end(s, open, d);
                        if (close == std::string_view::npos) {
                            error = {k + 1, "the text has no closing delimiter"};
                            return false;
                        }
                        k = close + 1;
                        continue;
                    }
                }
                ++k;
            }
            if (k >= s.size()) {
                error = {i, "the {...} block has no closing }"};
                return false;
            }
            t.kind = TokenKind::Code;
            LexError inner;
            // The inner offset is relative to the block's body, so i + 1 maps it back into the
            // line.
            if (!parse_code_block(s.substr(i + 1, k - i - 1), t.code, inner)) {
                error = {i + 1 + inner.offset, inner.message};
                return false;
            }
            i = k + 1;
        } else {
            t.kind = TokenKind::Punct;
            for (std::string_view p : kPuncts) {
                if (s.substr(i, p.size()) == p) {
                    t.text = std::string(p);
                    break;
                }
            }
            // No punctuation matched, so `text` is still empty.
            if (t.text.empty()) {
                error = {i, "unexpected character '" + std::string(1, c) + "'"};
                return false;
            }
            i += t.text.size();
        }
        t.end = i;
        tokens.push_back(std::move(t));
    }
    // The End token sits at the line's end or at the start of a comment.
    Token end;
    end.begin = end.end = i;
    tokens.push_back(end);
    return true;
}

bool parse_code_block(std::string_view s, std::vector<uint8_t>& code, LexError& error) {
    code.clear();
    size_t i = 0;
    while (true) {
        while (i < s.size() && is_space(s[i])) ++i;
        if (i >= s.size()) return true;
        if (s[i] == '[') {
            if (!read_hex_bytes(s, i, code, error)) return false;
            continue;
        }
        uint8_t op;
        if (s[i] == '\\') {
            // The escape needs a lowercase 'x' and exactly two hex digits, such as \x01.
            if (i + 4 > s.size() || s[i + 1] != 'x' || !is_hex(s[i + 2]) || !is_hex(s[i + 3])) {
                error = {i, "an operation is a character or \\xHH"};
                return false;
            }
            op = uint8_t(hex_value(s[i + 2]) * 16 + hex_value(s[i + 3]));
            i += 4;
        } else if (is_opcode_char(s[i])) {
            op = uint8_t(s[i++]);
        } else {
            error = {i, "unexpected character in {...}"};
            return false;
        }
        std::vector<uint8_t> operand;
        if (i < s.size() && s[i] == ':') {
            ++i;
            if (!read_operand(s, i, op, operand, error)) return false;
        }
        // After an operation or operand, only a space or the end may follow, so "B:1C" is an
        // error.
        if (i < s.size() && !is_space(s[i])) {
            error = {i, "operations in {...} are separated by spaces"};
            return false;
        }
        // The length is stored in 16 bits; only a long [...] or text operand can exceed it.
        if (operand.size() > 0xFFFF) {
            error = {i, "the operand is too long"};
            return false;
        }
        code.push_back(op);
        // "B:-1" is encoded as 42 01 00 FF.
        code.push_back(uint8_t(operand.size()));
        code.push_back(uint8_t(operand.size() >> 8));
        code.insert(code.end(), operand.begin(), operand.end());
    }
}

std::string code_block_source(const std::vector<uint8_t>& code) {
    std::string out = "{";
    size_t pos = 0;
    while (pos < code.size()) {
        out += out.size() > 1 ? " " : "";
        size_t left = code.size() - pos;
        // A trailing record shorter than 3 bytes, or one whose length runs past the end, is
        // printed as a single hex block of all remaining bytes, which parse_code_block reads back
        // as the same bytes.
        size_t length = left >= 3 ? load_le16(code.data() + pos + 1) : 0;
        if (left < 3 || left - 3 < length) {
            append_hex(out, code.data() + pos, left);
            break;
        }
        uint8_t op = code[pos];
        const uint8_t* operand = code.data() + pos + 3;
        if (is_opcode_char(char(op))) {
            out.push_back(char(op));
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", op);
            out += buf;
        }
        pos += 3 + length;
        if (length == 0) continue;
        out += ":";
        int width = op == 'B' ? 1 : op == 'W' ? 2 : op == 'I' ? 4 : op == 'L' ? 8 : 0;
        if (width && length == size_t(width)) {
            uint64_t v = 0;
            for (int k = 0; k < width; ++k) v |= uint64_t(operand[k]) << (8 * k);
            // Shifting left and then arithmetically right sign-extends: with width 1, the byte FF
            // becomes -1, which read_int_operand turns back into FF.
            int64_t sv = width == 8 ? int64_t(v) : int64_t(v << (64 - 8 * width)) >> (64 - 8 * width);
            out += std::to_string(sv);
        } else if (op == 'F' && length == 8) {
            double d;
            uint64_t bits = load_le64(operand);
            std::memcpy(&d, &bits, sizeof d);
            // Infinities and NaN are written as hex, because the lexer cannot read them back as
            // numbers.
            if (std::isfinite(d)) out += real_text(d);
            else append_hex(out, operand, length);
        } else if ((op == 'H' || op == 'V' || op == 'v') && length == 3 &&
                   (operand[0] == 0 || operand[0] == '`' || operand[0] == '#')) {
            if (operand[0]) out.push_back(char(operand[0]));
            out += std::to_string(load_le16(operand + 1));
        } else if (op == 'M' && length >= 2 && operand[0] == operand[length - 1] &&
                   (operand[0] == '"' || operand[0] == '\'' || is_text_delimiter(char(operand[0])))) {
            char d = char(operand[0]);
            // Delimiters other than " and ' need the "%" prefix to read back.
            if (d != '"' && d != '\'') out += "%";
            out.push_back(d);
            out += literal_source(std::string_view(reinterpret_cast<const char*>(operand + 1), length - 2), d);
            out.push_back(d);
        } else {
            append_hex(out, operand, length);
        }
    }
    return out + "}";
}

std::string real_text(double d) {
    char buf[64];
    // Tries 15, 16 and then 17 significant digits and keeps the first that reads back exactly; 0.1
    // stops at 15 as "0.1".
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, d);
        if (std::strtod(buf, nullptr) == d) break;
    }
    std::string text = buf;
    // "%g" can drop the point, so 3.0 would print as "3"; ".0" is added to make it read as Real.
    // Text that already has an exponent, or the 'n' of "inf" or "nan", is left as it is.
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

} // namespace qelmar::qmtool
