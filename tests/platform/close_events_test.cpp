// Close requests taken while a script runs: the window system's other events stay waiting.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdlib>

#include "platform/headless/backend.h"
#include "platform/sdl/backend.h"

namespace qelmar::platform {
namespace {

// A press of the A key, standing for any event that is not a close request.
SDL_Event key_down() {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_A;
    return e;
}

// A request to close one window, carrying that window's id.
SDL_Event window_close(Uint32 window) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = window;
    return e;
}

// The session-wide request to end, which names no window.
SDL_Event quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return e;
}

TEST(CloseEvents, SdlTakesTheCloseRequestsAndKeepsTheRest) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1); // a display that needs no window system
    std::string error;
    auto backend = open_sdl_backend(error);
    ASSERT_TRUE(backend) << error;
    WindowSystem* display = backend->windows.get();
    auto window = display->create_window({});
    ASSERT_TRUE(window);
    // A key press comes before each close request, so poll_close_event has to reach past events
    // that it leaves in place.
    for (SDL_Event e : {key_down(), window_close(Uint32(window->id())), key_down(), quit()})
        ASSERT_EQ(SDL_PushEvent(&e), 1);

    Event ev;
    ASSERT_TRUE(display->poll_close_event(ev));
    EXPECT_EQ(ev.kind, EventKind::Close);
    EXPECT_EQ(ev.window, window->id());
    ASSERT_TRUE(display->poll_close_event(ev));
    EXPECT_EQ(ev.kind, EventKind::Close);
    EXPECT_EQ(ev.window, -1); // the session's request to end
    EXPECT_FALSE(display->poll_close_event(ev));
    // Both key presses remain for the ordinary poll, in their order, and nothing else does.
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(display->poll_event(ev));
        EXPECT_EQ(ev.kind, EventKind::KeyDown);
    }
    EXPECT_FALSE(display->poll_event(ev));
}

TEST(CloseEvents, HeadlessTakesThePostedCloseAndKeepsTheRest) {
    // The headless backend has its own queue, filled by post, with no window system behind it.
    auto backend = open_headless_backend();
    WindowSystem* display = backend->windows.get();
    Event key, close, ev;
    key.kind = EventKind::KeyDown;
    close.kind = EventKind::Close;
    close.window = 2;
    display->post(key);
    display->post(close);
    // The close request is found behind the earlier key press, which poll_event still returns
    // afterwards.
    ASSERT_TRUE(display->poll_close_event(ev));
    EXPECT_EQ(ev.window, 2);
    EXPECT_FALSE(display->poll_close_event(ev));
    ASSERT_TRUE(display->poll_event(ev));
    EXPECT_EQ(ev.kind, EventKind::KeyDown);
}

} // namespace
} // namespace qelmar::platform
