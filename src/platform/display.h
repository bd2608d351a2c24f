// Windows, their events and presentation, and message boxes: what the engine asks of the window
// system. Back-ends: sdl/ (real windows) and headless/ (everything in memory).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
    // Shows a BGRA picture (rows top-down, stride width * 4) scaled into `dest` of the client area.
    virtual void present(const uint8_t* bgra, int width, int height, Rect dest) = 0;
};

struct WindowParams {
    std::string title_utf8;
    int width = 640, height = 480;
    bool visible = false;
    bool resizable = false;
};

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Answer { Ok, Cancel, Yes, No };
enum class Icon { None, Information, Warning, Error, Question };

class Display {
  public:
    virtual ~Display() = default;
    virtual bool headless() const = 0;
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

    // A modal message box; headless answers `default_answer` after printing the text.
    virtual Answer message_box(std::string_view caption_utf8, std::string_view text_utf8,
                               Buttons buttons, Icon icon, Answer default_answer) = 0;
    // A modal box with buttons of the caller's own (index order, left to right); returns the index
    // of the button chosen, headless `default_index`, -1 when no box can be shown.
    virtual int choice_box(std::string_view caption_utf8, std::string_view text_utf8,
                           const std::vector<std::string>& buttons, int default_index) = 0;
};

// Opens the SDL back-end, or returns nullptr (with `error` set) when no display can be opened.
std::unique_ptr<Display> open_sdl_display(std::string& error);
std::unique_ptr<Display> open_headless_display();

// The one-line form of a message for a terminal: line breaks become the two characters "\n".
std::string one_line(std::string_view text);

// For the back-ends: moves the first close request of `events` into `out`; false when none waits.
bool take_close_event(std::deque<Event>& events, Event& out);

} // namespace qelmar::platform
