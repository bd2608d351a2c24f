// The source forms that carry bytes exactly: {...} expression code, text literals and plain texts.
#include <gtest/gtest.h>

#include <random>

#include "qmtool/lexer.h"
#include "qmtool/source_text.h"

namespace qelmar::qmtool {
namespace {

std::vector<uint8_t> random_bytes(std::mt19937& random, size_t most) {
    // The length ranges from 0 to most, inclusive, so empty input is covered.
    std::vector<uint8_t> bytes(random() % (most + 1));
    for (auto& b : bytes) b = uint8_t(random());
    return bytes;
}

TEST(SourceForms, AnyExpressionCodeReadsBackFromItsBlockForm) {
    // A fixed seed makes all 3000 cases the same on every run.
    std::mt19937 random(11);
    for (int n = 0; n < 3000; ++n) {
        std::vector<uint8_t> code = random_bytes(random, 40);
        // Often a run of well-formed operations, to reach the operand forms.
        if (n % 2) {
            code.clear();
            for (int k = random() % 6; k > 0; --k) {
                const char opcodes[] = "BWILFMHVv)+,\"'`{}:[]\\ ";
                // Two operation bytes in three come from the list and one in three is any byte.
                uint8_t op = uint8_t(random() % 3 ? opcodes[random() % (sizeof opcodes - 1)] : random());
                std::vector<uint8_t> operand = random_bytes(random, 10);
                // Half of the M operations get an operand that starts and ends with one of four
                // delimiter characters.
                if (op == 'M' && random() % 2) {
                    char d = "\"'|~"[random() % 4];
                    operand.insert(operand.begin(), uint8_t(d));
                    operand.push_back(uint8_t(d));
                }
                code.push_back(op);
                // The operand is at most 10 bytes, so the length fits the low byte and the high
                // byte is 0.
                code.push_back(uint8_t(operand.size()));
                code.push_back(0);
                code.insert(code.end(), operand.begin(), operand.end());
            }
        }
        std::string source = code_block_source(code);
        std::vector<Token> tokens;
        LexError error;
        ASSERT_TRUE(tokenize(source, tokens, error)) << source << ": " << error.message;
        // The whole block must lex as a single token, tokens[0], whose code must equal the input
        // bytes.
        ASSERT_EQ(tokens.size(), 2u) << source;
        EXPECT_EQ(tokens[0].code, code) << source;
    }
}

TEST(SourceForms, AnyTextReadsBackFromItsLiteralAndPlainForms) {
    std::mt19937 random(12);
    for (int n = 0; n < 3000; ++n) {
        std::vector<uint8_t> raw = random_bytes(random, 24);
        std::string bytes(raw.begin(), raw.end());
        // Text literal: the bytes between the delimiters come back as they were.
        for (char delimiter : {'"', '\'', '|'}) {
            std::string source = literal_source(bytes, delimiter);
            // The token is rebuilt around the literal: the delimiter before and after it, except
            // that '|' opens with "%|".
            std::string line = (delimiter == '|' ? "%|" : std::string(1, delimiter)) + source + delimiter;
            std::vector<Token> tokens;
            LexError error;
            ASSERT_TRUE(tokenize(line, tokens, error)) << line << ": " << error.message;
            ASSERT_EQ(tokens.size(), 2u) << line;
            std::string back;
            TextError text_error;
            // encode_literal turns the token's text back into bytes, which must equal the random
            // input exactly.
            ASSERT_TRUE(encode_literal(tokens[0].text, back, text_error)) << line << ": " << text_error.message;
            EXPECT_EQ(back, bytes) << line;
        }
        // Plain text.
        std::string quoted = quote_plain(bytes);
        std::vector<Token> tokens;
        LexError error;
        ASSERT_TRUE(tokenize(quoted, tokens, error)) << quoted;
        std::string back;
        TextError text_error;
        // decode_plain must undo quote_plain for any bytes, including quotes, backslashes and
        // NULs.
        ASSERT_TRUE(decode_plain(tokens[0].text, back, text_error)) << quoted << ": " << text_error.message;
        EXPECT_EQ(back, bytes) << quoted;
    }
}

TEST(SourceForms, ReadableWhereTheBytesAllow) {
    EXPECT_EQ(quote_plain("\x82\xA0 \"x\"\n"), "\"あ \\\"x\\\"\\n\"");
    EXPECT_EQ(literal_source("a\\nb", '"'), "a\\nb");        // the engine's escape stays
    EXPECT_EQ(literal_source("\\x", '"'), "\\x5Cx");         // \x would read as a byte
    EXPECT_EQ(literal_source("\x01", '"'), "\\x01");
    EXPECT_EQ(literal_source("\x95\x5C", '"'), "表");         // 0x5C as a trail byte is no escape
    // W has length 2 and value 5, low byte first. The eight bytes of F read as the little-endian
    // double 1.5.
    EXPECT_EQ(code_block_source({'W', 2, 0, 5, 0, 'F', 8, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}), "{W:5 F:1.5}");
    // The H operand shows the backquote, then 0x03E8 as 1000. The comma has length 0, so it takes
    // no operand.
    EXPECT_EQ(code_block_source({'H', 3, 0, '`', 0xE8, 0x03, ',', 0, 0}), "{H:`1000 ,}");
    // 0x7D is the closing brace, so as an opcode byte it is written \x7D. After its zero length,
    // the byte 'x' is shown in brackets.
    EXPECT_EQ(code_block_source({'B', 2, 0, 1, 2, 0x7D, 0, 0, 'x'}), "{B:[01 02] \\x7D [78]}");
}

} // namespace
} // namespace qelmar::qmtool
