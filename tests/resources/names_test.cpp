// Logical names: normalisation and type codes.
#include <gtest/gtest.h>

#include "resources/files.h"

namespace qelmar::resources {
namespace {

TEST(Names, NormalisingLowersAsciiAndTurnsSlashesButLeavesDoubleByteCharactersAlone) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"CG/Bg01.PNG", "cg\\bg01.png"},
        {"qmbin\\QMCFG.qbn", "qmbin\\qmcfg.qbn"},
        // "ソ" is 0x83 0x5C and "Ａ" 0x82 0x60: trailing bytes equal to "\" or letters stay.
        {"A\x83\x5C/B", "a\x83\x5C\\b"},
        {"\x82\x60Z", "\x82\x60z"},
        {"\x83\x5C", "\x83\x5C"},
    };
    for (auto c : cases) {
        normalize_name(c.in);
        EXPECT_EQ(c.in, c.out);
    }
    std::string back = "a\\\x83\x5C\\b";
    backslashes_to_slashes(back);
    EXPECT_EQ(back, "a/\x83\x5C/b");
}

TEST(Names, TypeCodesComeFromTheEnding) {
    struct Case {
        const char* name;
        int code;
    } cases[] = {{"a.bmp", 1}, {"a.PNG", 2},  {"x\\a.jpg", 3}, {"a.gif", 4},
                 {"a.wav", 5}, {"a.ogg", 6},  {"a.psd", 7},    {"a.qcg", 8},
                 {"a.psb", 9}, {"a.jpeg", 0}, {"png", 0},      {"a.png.txt", 0}};
    for (const auto& c : cases) EXPECT_EQ(file_type_of(c.name), c.code) << c.name;
}

} // namespace
} // namespace qelmar::resources
