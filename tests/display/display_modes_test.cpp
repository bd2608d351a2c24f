// The resolution of fullscreen and the file that keeps the main window's size between runs.
#include <gtest/gtest.h>

#include "display/display_modes.h"

namespace qelmar::display {
namespace {

using platform::DisplayMode;

TEST(FullscreenArea, TheSmallestModeOfTheDesktopsShapeThatHoldsThePicture) {
    struct Case {
        const char* what;
        std::vector<DisplayMode> modes;
        int logical_width, logical_height;
        bool mode_change;
        DisplayMode area;
    };
    const std::vector<DisplayMode> wide = {
        {1920, 1080, 32}, {1600, 900, 32}, {1280, 720, 32}, {1024, 768, 32}, {800, 600, 32}};
    const Case cases[] = {
        {"800 x 600 takes 1280 x 720", wide, 800, 600, true, {1280, 720, 32}},
        {"without mode changes the desktop", wide, 800, 600, false, {1920, 1080, 32}},
        // No 16:9 mode below the desktop is 1024 rows tall: the desktop's own size.
        {"1280 x 1024 keeps the desktop", wide, 1280, 1024, true, {1920, 1080, 32}},
        // 1366 x 768 has 1366000 / 768 = 1778 thousandths of width per row, the desktop 1777.
        {"another shape does not count",
         {{1920, 1080, 32}, {1366, 768, 32}}, 800, 600, true, {1920, 1080, 32}},
        {"another depth does not count",
         {{1920, 1080, 32}, {1280, 720, 16}}, 800, 600, true, {1920, 1080, 32}},
        // Kept only when smaller in both sides than the one kept before: 1600 x 900 comes first,
        // 1280 x 720 replaces it.
        {"the list's order", {{1600, 900, 32}, {1920, 1080, 32}, {1280, 720, 32}}, 640, 480, true,
         {1280, 720, 32}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fullscreen_area(c.modes, 1920, 1080, c.logical_width, c.logical_height, 32,
                                  c.mode_change),
                  c.area)
            << c.what;
}

TEST(WindowMemory, RoundTripsAndRefusesAnythingElse) {
    const WindowMemory memory{640, 480, 1000, 750};
    const std::string text = format_window_memory(memory);
    EXPECT_EQ(text, "qelmar window 1\nlogical 640 480\nclient 1000 750\n");
    EXPECT_EQ(parse_window_memory(text), memory);
    for (const char* bad : {
             "",
             "qelmar window 2\nlogical 640 480\nclient 1000 750\n",
             "qelmar window 1\nlogical 640 480\nclient 1000 750",     // no final line break
             "qelmar window 1\nlogical 640 480\nclient 1000 750\nx",  // something after it
             "qelmar window 1\nlogical 640 480\nclient 0 750\n",      // a size of 0
             "qelmar window 1\nlogical 640 480\nclient 16385 750\n",  // too large
             "qelmar window 1\nlogical 640 480\nclient -1000 750\n",
             "qelmar window 1\nlogical 640  480\nclient 1000 750\n",
             "qelmar window 1\nclient 1000 750\nlogical 640 480\n",
             "qelmar window 1\nlogical 640 480\nclient 99999999999999999999 750\n",
         })
        EXPECT_FALSE(parse_window_memory(bad)) << bad;
}

} // namespace
} // namespace qelmar::display
