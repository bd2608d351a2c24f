// Texts of the script source: UTF-8 in the source, Shift-JIS in the compiled files. Two kinds of
// quoted text exist. Plain texts (titles, names, paths, error texts) are decoded as usual. Text
// literals of expressions keep their backslash escapes, because the engine decodes those itself
// when it evaluates the literal; the compiled bytes are then exactly what the source says.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qelmar::qmtool {

// Decodes the UTF-8 character at `i` and moves `i` past it; false for a malformed sequence.
bool next_utf8(std::string_view s, size_t& i, char32_t& c);
void append_utf8(std::string& out, char32_t c);
// The number of characters before byte `offset` (for columns in messages).
size_t utf8_column(std::string_view s, size_t offset);

// The Shift-JIS bytes of a character, or nullopt when the code page has none.
std::optional<std::string> sjis_of(char32_t c);
// The character of a one- or two-byte Shift-JIS code when it converts back to the same bytes.
std::optional<char32_t> char_of_sjis(std::string_view code);

// Where converting a text failed: a byte offset into the source text and what is wrong.
struct TextError {
    size_t offset = 0;
    std::string message;
};

// Plain text: the source between the quotes, with the escapes \n \r \t \\ \" \' and \xHH.
bool decode_plain(std::string_view source, std::string& sjis, TextError& error);
// The quoted source form of plain text.
std::string quote_plain(std::string_view sjis);

// Expression text literal: the source between the delimiters. A backslash and the character
// after it are copied as they stand (the engine turns \n into a line feed, \t into a tab and drops
// any other backslash); \xHH stands for the byte HH.
bool encode_literal(std::string_view source, std::string& sjis, TextError& error);
// The source form of the bytes between a literal's delimiters (without the delimiters). Every
// byte sequence has one; `delimiter` never appears unescaped in it.
std::string literal_source(std::string_view sjis, char delimiter);

// True for a character that may appear in a name (variables, labels): ASCII letters, digits,
// "_", and every character outside ASCII.
inline bool is_name_byte(uint8_t b) {
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
           b == '_' || b >= 0x80;
}

} // namespace qelmar::qmtool
