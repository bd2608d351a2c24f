// Windows and their events: what the engine asks of the window system. A back-end (sdl/,
// headless/) gives one `WindowSystem`.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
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
    Move,      // x, y: new position of the frame's corner
    Size,      // x, y: new client size (window-system units)
    Paint,     // the window's content was lost and must be drawn again
    Maximize,  // the user maximized the window
    Minimize,  // the user minimized the window
    Restore,   // the window left the maximized or minimized state
    DropFiles, // files: the dropped paths (UTF-8)
    KeyDown,   // key: Windows virtual-key number (also for each automatic repeat)
    KeyUp,     // key: the last physical key with that number was released
    MouseMove, // x, y: client pixels (`Window::pixel_size`)
    MouseDown, // button: 1 left, 2 right, 4 middle, 5 and 6 the extra buttons
    MouseUp,
    Wheel, // wheel: delta in the Windows unit (120 per notch), positive away from the user
    Text,  // text: typed text (UTF-8)
};

struct Event {
    EventKind kind = EventKind::Close;
    int window = 0; // the `Window::id` of the window the event is for; -1: end the engine now
    int x = 0, y = 0;
    int key = 0;
    int button = 0;
    int wheel = 0;
    std::vector<std::string> files;
    std::string text;
};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct DesktopInfo {
    int width = 1920, height = 1080, bits_per_pixel = 32, refresh_rate = 60;
};

// A resolution a display offers (the depth of a 24-bit mode counts as 32, as the engine's own
// modes do).
struct DisplayMode {
    int width = 0, height = 0, bits_per_pixel = 32;
    bool operator==(const DisplayMode&) const = default;
};

// A display of the desktop: its number, its place on the desktop and its present resolution.
struct Monitor {
    int number = 0;
    Rect bounds;
    DisplayMode mode;
};

enum class Fullscreen {
    Off,
    Desktop,     // a window as large as its display, which keeps its resolution
    DisplayMode, // the display switches to the given mode, and the window covers it
};

class Window {
  public:
    virtual ~Window() = default;
    virtual int id() const = 0;
    virtual void set_title(std::string_view utf8) = 0;
    // Client sizes and window positions are in the window system's units; on a high-density
    // display these are larger than its pixels.
    virtual void set_client_size(int width, int height) = 0;
    virtual void client_size(int& width, int& height) const = 0;
    // The client area in pixels of the display: what `present` fills, and where mouse positions
    // lie (`Event`, `InputDevice`).
    virtual void pixel_size(int& width, int& height) const = 0;
    // The top-left corner of the window with its frame, in desktop coordinates.
    virtual void position(int& x, int& y) const = 0;
    virtual void set_position(int x, int y) = 0;
    // The client sizes the user may give the window by dragging its frame.
    virtual void set_size_limits(int min_width, int min_height, int max_width, int max_height) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool visible() const = 0;
    virtual bool maximized() const = 0;
    virtual bool minimized() const = 0;
    virtual void maximize() = 0;
    virtual void minimize() = 0;
    // Takes the window out of the maximized or minimized state (and shows it).
    virtual void restore() = 0;
    virtual void set_resizable(bool resizable) = 0;
    // 0 (transparent) to 1 (opaque).
    virtual void set_opacity(double opacity) = 0;
    virtual void set_always_on_top(bool on_top) = 0;
    // Brings the window to the front with the keyboard focus.
    virtual void raise() = 0;
    // Asks for the user's attention (the taskbar entry flashes) until the window is activated.
    virtual void flash() = 0;
    // Enters or leaves fullscreen (`mode` for Fullscreen::DisplayMode); false when the window
    // system refused.
    virtual bool set_fullscreen(Fullscreen kind, const DisplayMode& mode) = 0;
    // The display that holds the window's centre.
    virtual Monitor monitor() const = 0;
    // A press of the left button where `drags(x, y)` (client pixels) is true moves the window, as
    // its caption does; none (an empty function) ends that.
    virtual void set_drag_test(std::function<bool(int x, int y)> drags) = 0;
    // Shows `picture` pixel for pixel with its top-left corner at (x, y) of the client area; the
    // rest of the client area is black.
    virtual void present(const Surface& picture, int x, int y) = 0;
    // Makes the whole client area black.
    virtual void blank() = 0;
    // The client area as last presented; false when nothing was presented yet, or when the
    // back-end does not keep it.
    virtual bool last_presented(OwnedSurface& out) const = 0;
    // Gives the window the shape of the union of `rects` (each in client pixels, inside a
    // width × height picture); false when the window system cannot shape this window.
    virtual bool set_shape(int width, int height, const std::vector<Rect>& rects) = 0;
};

struct WindowParams {
    std::string title_utf8;
    int width = 640, height = 480; // the client size
    bool centred = true;           // on the desktop; else the frame's corner at (x, y)
    int x = 0, y = 0;
    bool visible = false;
    bool resizable = false;
    bool high_density = true; // pixels of a high-density display are presented one by one
};

class WindowSystem {
  public:
    virtual ~WindowSystem() = default;
    virtual DesktopInfo desktop() = 0;
    // The resolutions display `monitor` offers.
    virtual std::vector<DisplayMode> display_modes(int monitor) = 0;
    virtual void allow_screen_saver(bool allowed) = 0;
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
