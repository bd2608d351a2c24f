/*
 * Checks parse_command_line, which returns filled Options for a usable command line, and no
 * options with exit status 2 for an unusable value.
 */
#include <gtest/gtest.h>

#include "app/options.h"

namespace qelmar::app {
namespace {

// Options take their value after "=" or as the next argument; the first word that is not an option
// is the game, and all words after it are game arguments.
TEST(Options, ParsesTheContract) {
    auto r = parse_command_line({"qelmar", "--headless", "--virtual-time", "--frames", "60",
                                 "--key=abc", "--dump-vars", "v.json", "--input", "in.txt",
                                 "--record=out.txt", "game", "/info", "x"});
    ASSERT_TRUE(r.options);
    const Options& o = *r.options;
    EXPECT_TRUE(o.headless);
    EXPECT_TRUE(o.virtual_time);
    EXPECT_EQ(*o.frames, 60u);
    EXPECT_EQ(o.key, "abc");
    EXPECT_EQ(o.dump_vars, "v.json");
    EXPECT_EQ(o.input_file, "in.txt");
    EXPECT_EQ(o.record_file, "out.txt");
    EXPECT_EQ(o.game, "game");
    EXPECT_EQ(o.game_arguments, (std::vector<std::string>{"/info", "x"}));
}

TEST(Options, DefaultsAndSeparator) {
    // "--" ends the options, so "--headless" becomes a game argument; with no game given the game
    // is empty and the key defaults to "qmbin".
    auto r = parse_command_line({"qelmar", "--", "--headless"});
    ASSERT_TRUE(r.options);
    EXPECT_FALSE(r.options->headless);
    EXPECT_EQ(r.options->game, "");
    EXPECT_EQ(r.options->key, "qmbin");
    EXPECT_EQ(r.options->game_arguments, std::vector<std::string>{"--headless"});
}

TEST(Options, AudioCaptureNeedsAFile) {
    auto r = parse_command_line({"qelmar", "--audio-capture", "mix.wav", "game"});
    ASSERT_TRUE(r.options);
    EXPECT_EQ(r.options->audio_capture, "mix.wav");
    EXPECT_EQ(r.options->game, "game");
    r = parse_command_line({"qelmar", "--audio-capture"});
    EXPECT_FALSE(r.options);
    EXPECT_EQ(r.exit_status, 2);
}

TEST(Options, ScreenshotsAreRepeatableAndNeedAStepAndAFile) {
    // The frame is split from the file at the first colon, so "dir/b:c.png" keeps its own colon;
    // values without a colon, with frame 0, with a non-number or negative frame, or with an empty
    // part are refused.
    auto r = parse_command_line(
        {"qelmar", "--screenshot", "3:a.png", "--screenshot=10:dir/b:c.png", "game"});
    ASSERT_TRUE(r.options);
    ASSERT_EQ(r.options->screenshots.size(), 2u);
    EXPECT_EQ(r.options->screenshots[0].frame, 3u);
    EXPECT_EQ(r.options->screenshots[0].file, "a.png");
    EXPECT_EQ(r.options->screenshots[1].frame, 10u);
    EXPECT_EQ(r.options->screenshots[1].file, "dir/b:c.png");
    for (const char* value : {"5", "0:a.png", "x:a.png", "4:", ":a.png", "-1:a.png"}) {
        auto bad = parse_command_line({"qelmar", "--screenshot", value, "game"});
        EXPECT_FALSE(bad.options) << value;
        EXPECT_EQ(bad.exit_status, 2) << value;
    }
}

} // namespace
} // namespace qelmar::app
