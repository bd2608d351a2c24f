/*
 * Checks load_configuration, which decodes an encoded configuration against a 1920×1080 screen and
 * returns 0 or a report number: limits on size, title and frame-thread mode, values put in for
 * zero sizes and an empty title, and refusal of a cut file.
 */
#include <gtest/gtest.h>

#include "engine/configuration.h"

namespace qelmar::engine {
namespace {

TEST(Configuration, SizeTitleAndModesAreChecked) {
    // From the table, widths from 128 to 8192 and heights from 16 pass, 0×0 passes but a single
    // zero fails, titles pass up to 128 characters, and frame-thread mode 2 fails with 901020.
    struct Case {
        int width, height;
        std::string title;
        int frame_thread;
        int expected_error;
    } cases[] = {
        {640, 480, "t", 0, 0},      {0, 0, "t", 0, 0},          {127, 600, "t", 0, 901020},
        {8192, 16, "t", 0, 0},      {8193, 600, "t", 0, 901020}, {640, 15, "t", 0, 901020},
        {0, 480, "t", 0, 901020},   {640, 480, std::string(128, 'x'), 0, 0},
        {640, 480, std::string(129, 'x'), 0, 901000},            {640, 480, "t", 2, 901020},
    };
    for (const auto& c : cases) {
        format::Configuration config;
        config.width = c.width;
        config.height = c.height;
        config.title = c.title;
        config.frame_thread_mode = c.frame_thread;
        format::Configuration loaded;
        int error = load_configuration(format::encode(config), 1920, 1080, loaded);
        EXPECT_EQ(error, c.expected_error) << c.width << "x" << c.height;
    }
}

TEST(Configuration, ValuesAreTaken) {
    format::Configuration config;
    config.width = 0;
    config.height = 0;
    config.title = "";
    config.debug_mode = 0x101; // the low byte counts
    config.show_at_first_frame = 1;
    format::Configuration loaded;
    ASSERT_EQ(load_configuration(format::encode(config), 1920, 1080, loaded), 0);
    // Zero sizes take the screen's 1920×1080, and both of these give a texture limit of 2048.
    EXPECT_EQ(loaded.width, 1920);
    EXPECT_EQ(loaded.height, 1080);
    EXPECT_EQ(loaded.title, " ");
    EXPECT_EQ(loaded.debug_mode, 1);
    EXPECT_EQ(loaded.show_at_first_frame, 1);
    EXPECT_EQ(texture_limit(loaded.width), 2048);
    EXPECT_EQ(texture_limit(loaded.height), 2048);
    EXPECT_EQ(loaded.image_probe_order()[0], 1);
}

TEST(Configuration, TruncatedFileIsRefused) {
    auto bytes = format::encode(format::Configuration{});
    for (size_t cut : {size_t(0), size_t(20), size_t(77), bytes.size() - 1}) {
        format::Configuration loaded;
        EXPECT_EQ(load_configuration(std::span(bytes).first(cut), 1920, 1080, loaded), 104010) << cut;
    }
}

} // namespace
} // namespace qelmar::engine
