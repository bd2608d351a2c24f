#include <gtest/gtest.h>

#include "common/format.h"

namespace qelmar {
namespace {

TEST(FormatMessage, FormatsLikePrintf) {
    struct Case {
        const char* templ;
        FormatArgs args;
        const char* expected;
    } cases[] = {
        {"[%s]ファイル", {"a.txt"}, "[a.txt]ファイル"},
        {"%d/%5d/%-3d|", {7, 42, 1}, "7/   42/1  |"},
        {"%I64d %lld", {int64_t(1) << 40, int64_t(-5)}, "1099511627776 -5"},
        {"%d", {int64_t(1) << 40}, "0"}, // a 32-bit conversion sees the low half
        {"%x %X %u", {255, 255, -1}, "ff FF 4294967295"},
        {"100%%", {}, "100%"},
        {"%f", {1.5}, "1.500000"},
        {"%s %d", {}, " 0"},             // missing arguments print as nothing / 0
        {"%d %s", {"text", 5}, "0 5"},   // mismatched kinds never crash
        {"%y%", {}, "%y%"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_message(c.templ, c.args), c.expected) << c.templ;
}

TEST(FormatMessage, CutsAtTheLimitWithoutSplittingACharacter) {
    std::string text(1022, 'a');
    text += "\x82\xA0"; // a double-byte character across the limit of 1023
    EXPECT_EQ(format_message("%s", {text}).size(), 1022u);
}

} // namespace
} // namespace qelmar
