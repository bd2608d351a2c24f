/*
 * Converts between the UTF-8 of script source and the Shift-JIS bytes stored in a compiled game,
 * in both directions. The decoding functions walk the source one UTF-8 character at a time with
 * next_utf8, map each character to Shift-JIS with sjis_of, and turn \xHH escapes into raw bytes;
 * errors carry the byte offset where they arose. The quoting functions go the other way. They
 * write a Shift-JIS byte or pair as its UTF-8 character only when char_of_sjis shows it converts
 * back to the same bytes, and as \xHH escapes otherwise, so every byte has a spelling in source.
 * utf8_column turns a byte offset into a character column for messages.
 */
#include "qmtool/source_text.h"

#include <cstdio>

#include "common/sjis.h"

namespace qelmar::qmtool {
namespace {

// Returns the value of one hex digit in either case, or -1 for anything else, which hex_escape
// treats as no escape.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "\xHH" at `i` (the backslash); the byte, or -1.
int hex_escape(std::string_view s, size_t i) {
    // Needs four characters from i: the backslash the caller has already seen, an x and two
    // digits. For example \x4a gives 74 and \xg1 gives -1.
    if (i + 4 > s.size() || s[i + 1] != 'x') return -1;
    int hi = hex_digit(s[i + 2]), lo = hex_digit(s[i + 3]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

void append_hex_escape(std::string& out, uint8_t b) {
    char buf[8];
    // Digits are written in upper case, so byte 10 becomes \x0A.
    std::snprintf(buf, sizeof buf, "\\x%02X", b);
    out += buf;
}

// Converts the character at `i` to Shift-JIS and appends it; false with `error` set when the
// source is not UTF-8 or the character has no Shift-JIS code.
bool append_sjis_char(std::string_view s, size_t& i, std::string& out, TextError& error) {
    size_t start = i;
    char32_t c;
    // next_utf8 moves i past the character only on success, so start keeps the offset for the
    // error.
    if (!next_utf8(s, i, c)) {
        error = {start, "the source is not valid UTF-8"};
        return false;
    }
    auto code = sjis_of(c);
    if (!code) {
        // The failing character is quoted as it stands in the source, as the bytes from start to
        // the advanced i.
        std::string shown(s.substr(start, i - start));
        error = {start, "\"" + shown + "\" has no Shift-JIS code"};
        return false;
    }
    out += *code;
    return true;
}

// Appends the character of a Shift-JIS code as UTF-8 when it converts back to the same bytes,
// else the bytes as \xHH escapes.
void append_code(std::string& out, std::string_view code) {
    auto c = char_of_sjis(code);
    // A code that maps to a character below 0x80, or that does not map back, is escaped byte by
    // byte.
    if (c && *c >= 0x80) {
        append_utf8(out, *c);
        return;
    }
    for (char b : code) append_hex_escape(out, uint8_t(b));
}

} // namespace

// Decodes one character starting at i. On success it stores the character in c and moves i past
// its bytes; on failure it leaves both unchanged. The lead byte gives the length: 0xxxxxxx is 1
// byte, 110xxxxx 2, 1110xxxx 3 and 11110xxx 4. Any other lead byte fails, stray continuation bytes
// included.
bool next_utf8(std::string_view s, size_t& i, char32_t& c) {
    if (i >= s.size()) return false;
    uint8_t b = uint8_t(s[i]);
    size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    char32_t v = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (size_t k = 1; k < n; ++k) {
        uint8_t t = uint8_t(s[i + k]);
        if ((t & 0xC0) != 0x80) return false;
        v = v << 6 | (t & 0x3F);
    }
    // Overlong forms and surrogates are not characters.
    static constexpr char32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    // For example, C0 80 decodes to 0, but a two-byte form needs at least 0x80, so it is refused.
    // ED A0 80 decodes to 0xD800, a surrogate, and is refused as well.
    if (v < kMinimum[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
    c = v;
    i += n;
    return true;
}

// Encodes through UTF-16 and utf16_to_utf8, so characters from 0x10000 up first become a surrogate
// pair: 0x1F600 gives D83D DE00.
void append_utf8(std::string& out, char32_t c) {
    std::u16string units;
    if (c >= 0x10000) {
        units.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
        units.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
        units.push_back(char16_t(c));
    }
    out += utf16_to_utf8(units);
}

// Counts the bytes before offset that are not continuation bytes, so the column counts characters
// from 0. An offset past the end counts the whole text.
size_t utf8_column(std::string_view s, size_t offset) {
    size_t column = 0;
    for (size_t i = 0; i < offset && i < s.size(); ++i)
        if ((uint8_t(s[i]) & 0xC0) != 0x80) ++column;
    return column;
}

std::optional<std::string> sjis_of(char32_t c) {
    // Characters above 0xFFFF cannot be looked up in the 16-bit table, so they have no code.
    if (c >= 0x10000) return std::nullopt;
    // NUL is mapped by hand to the single byte 0 instead of going through the table.
    if (c == 0) return std::string(1, '\0');
    int code = SjisTable::get().encode(char16_t(c));
    if (code < 0) return std::nullopt;
    // Codes below 0x100 are one byte; the others are two bytes, high byte first, so code 0x8140
    // gives the bytes 81 40.
    if (code < 0x100) return std::string(1, char(code));
    return std::string{char(code >> 8), char(code & 0xFF)};
}

// Works as the inverse of sjis_of for one code: either a single byte, or a lead byte followed by
// one more byte. Any other length, or a two-byte code whose first byte is not a lead byte, fails.
std::optional<char32_t> char_of_sjis(std::string_view code) {
    const SjisTable& t = SjisTable::get();
    char16_t c;
    if (code.size() == 1) c = t.single(uint8_t(code[0]));
    else if (code.size() == 2 && sjis_lead(uint8_t(code[0])))
        c = t.pair(uint8_t(code[0]), uint8_t(code[1]));
    else return std::nullopt;
    // A table result of 0 is treated as no character, and surrogates are refused. The round trip
    // through sjis_of then drops codes that decode but would encode to other bytes.
    if (c == 0 || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    auto back = sjis_of(c);
    if (!back || *back != code) return std::nullopt;
    return c;
}

// Builds Shift-JIS bytes from source text with the usual escapes: \xHH gives that byte, \n, \r and
// \t give their control bytes, and \\, \" and \' give the character itself. Any other escape fails
// with its offset. out is cleared first, and after a failure it holds the bytes decoded so far.
bool decode_plain(std::string_view s, std::string& out, TextError& error) {
    out.clear();
    for (size_t i = 0; i < s.size();) {
        if (s[i] != '\\') {
            if (!append_sjis_char(s, i, out, error)) return false;
            continue;
        }
        if (i + 1 >= s.size()) {
            error = {i, "a backslash ends the text"};
            return false;
        }
        char n = s[i + 1];
        // A \x without two hex digits is not a byte escape; it falls through to the switch, where
        // x is an unknown escape.
        int byte = hex_escape(s, i);
        if (byte >= 0) {
            out.push_back(char(byte));
            i += 4;
            continue;
        }
        switch (n) {
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case '\\':
        case '"':
        case '\'': out.push_back(n); break;
        default: error = {i, "unknown escape \\" + std::string(1, n)}; return false;
        }
        i += 2;
    }
    return true;
}

// Works as the inverse of decode_plain. A lead byte with a byte after it is written as one
// character or as escapes, and byte 0x0A is written as \n. The single quote is left unescaped.
std::string quote_plain(std::string_view s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        uint8_t b = uint8_t(s[i]);
        if (sjis_lead(b) && i + 1 < s.size()) {
            append_code(out, s.substr(i, 2));
            i += 2;
            continue;
        }
        switch (b) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        default:
            // Printable ASCII is written as it is; any other single byte goes through append_code,
            // which writes a character only when it maps back to that byte.
            if (b >= 0x20 && b < 0x7F) out.push_back(char(b));
            else append_code(out, s.substr(i, 1));
        }
        ++i;
    }
    return out + "\"";
}

// Unlike decode_plain, only \xHH becomes a raw byte. Any other backslash is kept in the output,
// with the character after it converted to Shift-JIS, so \n stays the two bytes backslash and n.
bool encode_literal(std::string_view s, std::string& out, TextError& error) {
    out.clear();
    for (size_t i = 0; i < s.size();) {
        if (s[i] != '\\') {
            if (!append_sjis_char(s, i, out, error)) return false;
            continue;
        }
        int byte = hex_escape(s, i);
        if (byte >= 0) {
            out.push_back(char(byte));
            i += 4;
            continue;
        }
        // A backslash at the very end has no character to keep beside it.
        if (i + 1 >= s.size()) {
            error = {i, "a backslash ends the text"};
            return false;
        }
        out.push_back('\\');
        ++i;
        if (!append_sjis_char(s, i, out, error)) return false;
    }
    return true;
}

// Works as the inverse of encode_literal, writing bytes as source text to go between delimiter
// characters. The delimiter itself, control bytes and 0x7F are written as \xHH.
std::string literal_source(std::string_view s, char delimiter) {
    std::string out;
    for (size_t k = 0; k < s.size();) {
        uint8_t c = uint8_t(s[k]);
        if (sjis_lead(c) && k + 1 < s.size()) {
            append_code(out, s.substr(k, 2));
            k += 2;
            continue;
        }
        if (c == '\\') {
            // An escape pair is written as it stands, unless the source would read it another
            // way (\x starts a byte escape) or the next byte is not a printable character.
            uint8_t n = k + 1 < s.size() ? uint8_t(s[k + 1]) : 0;
            if (k + 1 < s.size() && n >= 0x20 && n < 0x7F && n != 'x') {
                out.push_back('\\');
                out.push_back(char(n));
                k += 2;
            } else {
                append_hex_escape(out, c);
                ++k;
            }
            continue;
        }
        // A byte from 0x80 up that did not start a pair is written as its character when it maps
        // back, and as an escape otherwise.
        if (c >= 0x20 && c < 0x7F && c != uint8_t(delimiter)) out.push_back(char(c));
        else if (c >= 0x80 && c != uint8_t(delimiter)) append_code(out, s.substr(k, 1));
        else append_hex_escape(out, c);
        ++k;
    }
    return out;
}

} // namespace qelmar::qmtool
