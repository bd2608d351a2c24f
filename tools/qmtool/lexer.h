// Splits one source line into tokens. A line holds one statement; "//" starts a comment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qelmar::qmtool {

enum class TokenKind {
    End,        // the end of the line
    Name,       // a name: letters, digits, "_", "." and characters outside ASCII
    Integer,    // 123, 0x7B
    Real,       // 1.5, 2e3
    Text,       // "...", '...' or %D...D: `delimiter` and the source between the delimiters
    VarNumber,  // $1000: a variable by its number
    AtNumber,   // @12: a command code or a slot number
    Annotation, // @name
    Punct,      // an operator or punctuation
    Code,       // {...}: expression code written operation by operation
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;           // the name, the number, the punctuation, or the text's source
    char delimiter = 0;         // Text
    uint64_t number = 0;        // VarNumber, AtNumber
    std::vector<uint8_t> code;  // Code
    size_t begin = 0, end = 0;  // byte offsets in the line

    bool is(std::string_view punct) const { return kind == TokenKind::Punct && text == punct; }
};

struct LexError {
    size_t offset = 0;
    std::string message;
};

// Tokenizes `line`; the last token is End. False with `error` set for a malformed line.
bool tokenize(std::string_view line, std::vector<Token>& tokens, LexError& error);

// The characters that may follow "%" as the delimiter of a text literal.
bool is_text_delimiter(char c);

// Parses the body of a {...} block (between the braces) into expression code.
bool parse_code_block(std::string_view body, std::vector<uint8_t>& code, LexError& error);
// The shortest text of a finite double that reads back as the same value; it has a "." or an
// exponent, so that it reads as a real number.
std::string real_text(double d);

// The {...} form of expression code.
std::string code_block_source(const std::vector<uint8_t>& code);

} // namespace qelmar::qmtool
