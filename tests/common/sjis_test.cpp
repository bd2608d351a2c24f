#include <gtest/gtest.h>

#include "common/sjis.h"

namespace qelmar {
namespace {

// "表" is 0x95 0x5C: its trail byte is the code of the backslash.
const std::string kHyou = "\x95\x5C";

TEST(Sjis, TableMapsTheCodePage) {
    const SjisTable& t = SjisTable::get();
    struct Case {
        int code;
        char16_t unicode;
    } cases[] = {
        {0x41, u'A'},        {0x5C, u'\\'},       {0x7E, u'~'},       {0xB1, u'\uFF71'},
        {0x82A0, u'\u3042'}, {0x955C, u'\u8868'}, {0x815F, u'\uFF3C'}, {0x8740, u'\u2460'},
        {0xFA40, u'\u2170'}, {0x8160, u'\uFF5E'},
    };
    for (const auto& c : cases) {
        char16_t got = c.code < 256 ? t.single(uint8_t(c.code))
                                    : t.pair(uint8_t(c.code >> 8), uint8_t(c.code & 0xFF));
        EXPECT_EQ(got, c.unicode) << std::hex << c.code;
    }
    EXPECT_EQ(t.pair(0x82, 0x7F), 0); // not a character
}

TEST(Sjis, ConvertsBothWays) {
    std::string sjis = "\x82\xA0" + kHyou + "A\xB1";
    EXPECT_EQ(sjis_to_utf8(sjis), "あ表Aｱ");
    EXPECT_EQ(utf8_to_sjis("あ表Aｱ"), sjis);
    EXPECT_EQ(utf8_to_sjis("a😀b"), "a?b");
}

TEST(Sjis, SteppingKeepsDoubleByteCharactersWhole) {
    std::string s = kHyou + "A" + kHyou;
    EXPECT_EQ(sjis_char_count(s), 3u);
    sjis_ascii_lower(s);
    EXPECT_EQ(s, kHyou + "a" + kHyou); // the trail byte 0x5C is not a letter, the "A" is lowered
    std::string lead_with_capital_trail = "\x83\x41" "B"; // katakana "ア" has trail byte 'A'
    sjis_ascii_lower(lead_with_capital_trail);
    EXPECT_EQ(lead_with_capital_trail, "\x83\x41" "b");
    EXPECT_TRUE(sjis_iequal("\x83\x41X", "\x83\x41x"));
    EXPECT_FALSE(sjis_iequal("\x83\x41", "\x83\x61"));
    EXPECT_EQ(sjis_char_len("\x95", 0), 1u); // a lone lead byte at the end
}

} // namespace
} // namespace qelmar
