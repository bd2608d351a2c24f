// SDL windows under a virtual X server (run through xvfb-run): a window takes a shape, keeps it
// and still shows pictures; without a display the test is skipped.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sdl/backend.h"

namespace qelmar::platform {
namespace {

TEST(SdlWindow, TakesAShapeAndStillShowsPictures) {
    std::string error;
    auto backend = open_sdl_backend(error);
    if (!backend) GTEST_SKIP() << "no display: " << error;
    WindowParams params;
    params.width = 64;
    params.height = 32;
    params.visible = true;
    auto window = backend->windows->create_window(params);
    ASSERT_TRUE(window);
    std::vector<uint32_t> white(64 * 32, 0xFFFFFFFF);
    window->present({reinterpret_cast<uint8_t*>(white.data()), 64, 32, 256}, 0, 0);
    EXPECT_TRUE(window->set_shape(64, 32, {{0, 0, 10, 1}, {5, 3, 20, 1}}));
    // Shaped once, the window takes new shapes without being made again.
    int id = window->id();
    EXPECT_TRUE(window->set_shape(64, 32, {{0, 0, 64, 32}}));
    EXPECT_EQ(window->id(), id);
    window->present({reinterpret_cast<uint8_t*>(white.data()), 64, 32, 256}, 3, 4);
    window->blank();
    int w = 0, h = 0;
    window->client_size(w, h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    EXPECT_TRUE(window->visible());
}

} // namespace
} // namespace qelmar::platform
