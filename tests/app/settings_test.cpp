/*
 * Tests EngineSettings. Defaults hold when no file exists, and apply_engine_settings reads a file
 * of little-endian 32-bit words. make_save_folder picks the save path from word 21 and two base
 * folders. The words helper builds such a file, zero-filled except for the given indexes, so every
 * unlisted word counts as a set value 0.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/settings.h"
#include "common/byte_writer.h"

namespace qelmar::engine {
namespace {

// Pairs are applied in order, so a later pair with the same index overwrites an earlier one; count
// sets the file length in words.
std::vector<uint8_t> words(std::initializer_list<std::pair<int, int32_t>> set, size_t count = 32) {
    std::vector<int32_t> w(count, 0);
    for (auto [index, value] : set) w[size_t(index)] = value;
    ByteWriter out;
    for (int32_t v : w) out.i32(v);
    return out.data();
}

TEST(EngineSettings, DefaultsWithoutTheFile) {
    EngineSettings s;
    EXPECT_EQ(s.movie_method, 1);
    EXPECT_EQ(s.worker_limit, 4);
    EXPECT_EQ(s.fullscreen_scaling, 1); // fit
    EXPECT_TRUE(s.sse_allowed && s.sse2_allowed);
    EXPECT_EQ(s.drawing_level, 0);
    EXPECT_FALSE(s.gpu_drawing);
    EXPECT_TRUE(s.bilinear);
    EXPECT_EQ(s.texture_size_a, 0);
}

TEST(EngineSettings, WordsApplyOneByOne) {
    EngineSettings s;
    // Word 0 = 0 turns movie_method to 0, while 9 in the second case leaves it at 1.
    apply_engine_settings(s, words({{0, 0}, {4, 0}, {7, 3}, {8, 3}, {10, 1}, {22, 1}}));
    EXPECT_EQ(s.movie_method, 0);
    EXPECT_EQ(s.worker_limit, 1);
    EXPECT_EQ(s.fullscreen_scaling, 0); // word 7 = 3: no scaling, kept as 0
    EXPECT_EQ(s.drawing_level, 0);
    EXPECT_FALSE(s.bilinear);
    EXPECT_EQ(s.settings_switch, 1);
    EXPECT_TRUE(s.composition_off);
    EXPECT_TRUE(s.display_mode_change); // word 6 = 0: on
    EXPECT_EQ(s.texture_size_a, 512);
    EXPECT_EQ(s.texture_size_b, 256);

    EngineSettings t;
    // Word 4 = 7 leaves worker_limit at 4, where 0 made it 1.
    apply_engine_settings(t, words({{4, 7}, {7, 4}, {8, 0}, {0, 9}}));
    EXPECT_EQ(t.worker_limit, 4);
    EXPECT_EQ(t.fullscreen_scaling, 1); // word 7 = 4 is not listed: fit stays
    EXPECT_EQ(t.drawing_level, 3);
    EXPECT_TRUE(t.gpu_drawing);
    EXPECT_EQ(t.movie_method, 1);

    EngineSettings shortfile; // missing words read as 0: word 4 = 0 means one worker
    // Two words make an 8-byte file.
    apply_engine_settings(shortfile, words({{0, 0}}, 2));
    EXPECT_EQ(shortfile.worker_limit, 1);
}

// Word 21 picks the mode. Mode 0 gives the relative save\, modes 1 to 3 build on the data folder
// or the documents folder, and 7 falls back to mode 0.
TEST(SaveFolder, ModesBuildTheFolder) {
    struct Case {
        int mode;
        const char* expected;
    } cases[] = {
        {0, "save\\"},
        {1, "\\data\\MySoftware_SaveData\\MyGame\\save\\"},
        {2, "\\docs\\MySoftware_SaveData\\MyGame\\save\\"},
        {3, "\\docs\\My Games\\MySoftware_SaveData\\MyGame\\save\\"},
        {7, "save\\"},
    };
    for (const auto& c : cases) {
        SaveFolder f = make_save_folder(words({{21, c.mode}}), "\\data", "\\docs");
        EXPECT_EQ(f.path, c.expected) << c.mode;
        EXPECT_EQ(f.mode, c.mode == 7 ? 0 : c.mode);
    }
    // An empty file reads word 21 as 0, the relative folder.
    EXPECT_EQ(make_save_folder({}, "\\data", "\\docs").path, "save\\");
}

} // namespace
} // namespace qelmar::engine
