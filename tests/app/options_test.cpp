#include <gtest/gtest.h>

#include "app/options.h"

namespace qelmar::app {
namespace {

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

TEST(Options, OptionsWithoutTheirSubsystemAreRefused) {
    for (const char* option : {"--screenshot"}) {
        auto r = parse_command_line({"qelmar", option, "x", "game"});
        EXPECT_FALSE(r.options) << option;
        EXPECT_EQ(r.exit_status, 2) << option;
        EXPECT_NE(r.message.find("not available"), std::string::npos) << r.message;
    }
}

} // namespace
} // namespace qelmar::app
