// Logical names: normalisation, type codes, and paths resolved as the object trees resolve them.
#include <gtest/gtest.h>

#include "common/object_path.h"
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
    } cases[] = {{"a.bmp", 1}, {"a.PNG", 2}, {"x\\a.jpg", 3}, {"a.gif", 4}, {"a.wav", 5},
                 {"a.ogg", 6}, {"a.psd", 7}, {"a.qcg", 8},    {"a.psb", 9}, {"a.jpeg", 0},
                 {"png", 0},   {"a.png.txt", 0}};
    for (const auto& c : cases) EXPECT_EQ(file_type_of(c.name), c.code) << c.name;
}

TEST(ObjectPaths, ResolveAgainstTheCurrentFolder) {
    struct Case {
        const char* name;
        const char* folder;
        bool spaces_allowed;
        const char* path;
        bool group, space;
    } cases[] = {
        {"bg01", "", false, "bg01", false, false},
        {"bg01", "W0/menu", false, "W0/menu/bg01", false, false},
        {"a b", "", false, "a b", false, false}, // a plain name is not walked
        {"cg/bg01.png", "", true, "cg/bg01.png", false, false},
        {"/cg/x", "W0", false, "W0/cg/x", false, false},
        {":cg/x", "W0", false, "cg/x", false, false},
        {":/cg/x", "W0", false, "cg/x", false, false},
        {"a/./b/../c", "", false, "a/c", false, false},
        {"../../a.png", "W0", false, "a.png", false, false},
        {"a/b/", "", false, "a/b", true, false},
        {".hidden/x.", "", false, ".hidden/x.", false, false},
        {"cg/my bg.png", "", true, "cg/my bg.png", false, false},
        {"cg/my bg.png", "", false, "", false, true},
        // Double-byte characters are never split ("ソ" ends in the byte of "\").
        {"\x83\x5C/../\x83\x5C.png", "", false, "\x83\x5C.png", false, false},
    };
    for (const auto& c : cases) {
        auto r = resolve_object_path(c.name, c.folder, c.spaces_allowed);
        EXPECT_EQ(r.path, c.path) << c.name;
        EXPECT_EQ(r.group, c.group) << c.name;
        EXPECT_EQ(r.space, c.space) << c.name;
    }
}

} // namespace
} // namespace qelmar::resources
