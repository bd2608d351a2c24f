// Windows and their events: what the engine asks of the window system. A back-end (sdl/,
// headless/) gives one `WindowSystem`.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/surface.h"

namespace qelmar::platform {

enum class EventKind {
    Activate,
    Deactivate,
    Close,     // the user asked to close the window (or the engine posted a close)
    Move,      // x, y: new position
    Size,      // x, y: new client size
    DropFiles, // files: the dropped paths (UTF-8)
    KeyDown,   // key: Windows virtual-key number
    KeyUp,
    MouseMove, // x, y: client coordinates
    MouseDown, // button: 1 left, 2 right, 4 middle, 5 and 6 the extra buttons
    MouseUp,
    Wheel, // wheel: delta in the Windows unit (120 per notch), positive away from the user
};

struct Event {
    EventKind kind = EventKind::Close;
    int window = 0; // the `Window::id` of the window the event is for; -1: end the engine now
    int x = 0, y = 0;
    int key = 0;
    int button = 0;
    int wheel = 0;
    std::vector<std::string> files;
};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct DesktopInfo {
    int width = 1920, height = 1080, bits_per_pixel = 32, refresh_rate = 60;
};

class Window {
  public:
    virtual ~Window() = default;
    virtual int id() const = 0;
    virtual void set_title(std::string_view utf8) = 0;
    virtual void set_client_size(int width, int height) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool visible() const = 0;
    // Shows a picture scaled into `dest` of the client area.
    virtual void present(const Surface& picture, Rect dest) = 0;
    // The picture last presented, as given to `present`; false when there is none.
    virtual bool last_presented(OwnedSurface& out) const = 0;
};

struct WindowParams {
    std::string title_utf8;
    int width = 640, height = 480;
    bool visible = false;
    bool resizable = false;
};

class WindowSystem {
  public:
    virtual ~WindowSystem() = default;
    virtual DesktopInfo desktop() = 0;
    virtual std::unique_ptr<Window> create_window(const WindowParams& params) = 0;
    // Takes the next waiting event; events posted by `post` come first.
    virtual bool poll_event(Event& event) = 0;
    // Takes the next waiting close request (a window's close button, or the end of the engine
    // asked from outside) and leaves every other event waiting: used while a script runs.
    virtual bool poll_close_event(Event& event) = 0;
    virtual void post(Event event) = 0;
    // The mouse cursor in desktop pixels; false when there is none (headless).
    virtual bool cursor_position(int& x, int& y) = 0;
};

// For the back-ends: moves the first close request of `events` into `out`; false when none waits.
bool take_close_event(std::deque<Event>& events, Event& out);

} // namespace qelmar::platform
