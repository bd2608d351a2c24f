// Input files (`--input`, `--record`): one event a line, `FRAME EVENT ARGS`, taking effect in
// the input snapshot that frame step FRAME samples. docs/input-files.md describes the format.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "input/input_codes.h"
#include "platform/input.h"

namespace qelmar::input {

enum class EventType : uint8_t {
    KeyDown,
    KeyUp,
    MouseMove,
    MouseDown,
    MouseUp,
    MouseWheel,
    JoyButton,
    JoyAxis,
    Text,
    Close,
};

// One event; the fields its type uses are set.
struct InputEvent {
    uint64_t frame = 0;
    EventType type = EventType::Close;
    int key = 0;         // key-down, key-up: virtual-key number, 1 to 255
    int x = 0, y = 0;    // mouse-move: window 0's logical pixels
    int button = 0;      // mouse-down, mouse-up: 1 left, 2 right, 4 middle, 5 x1, 6 x2;
                         // joy-button: 1 to 32
    int notches = 0;     // mouse-wheel: positive forward
    int joystick = 0;    // joy-button, joy-axis: 0 to 15
    bool down = false;   // joy-button
    bool y_axis = false; // joy-axis: the y axis, else x
    uint32_t value = 0;  // joy-axis: 0 to 65535
    std::string text;    // text: UTF-8
};

inline constexpr int kMaxWheelNotches = 273; // 273 × 120 still fits the 16-bit wheel delta
inline constexpr int kMaxCoordinate = 1000000;
inline constexpr size_t kMaxInputFileSize = 64u << 20;

enum class LineKind { Event, Empty, Error };

// Reads one line (without its line break); on an error `error` says what is wrong.
LineKind parse_input_line(std::string_view line, InputEvent& out, std::string& error);
// The line of an event, without the line break.
std::string format_input_line(const InputEvent& event);

struct InputFileError {
    size_t line = 0; // from 1
    std::string message;
};

// A whole input file: checked at once, then handed out frame step by frame step. It also keeps
// the scripted joysticks, which the engine reads in place of real ones.
class InputScript {
  public:
    // nullptr, with `error` set, when a line is malformed or the frames go backwards.
    static std::unique_ptr<InputScript> parse(std::string text, InputFileError& error);

    // The next event due by frame step `frame`, in the order of the file.
    bool next_due(uint64_t frame, InputEvent& out);

    void apply_joystick(const InputEvent& event); // joy-button, joy-axis
    const platform::JoystickReading& joystick(int j) const { return joysticks_[size_t(j)]; }

  private:
    explicit InputScript(std::string text) : text_(std::move(text)) {}
    // Reads ahead to the next event; false at the end.
    bool read_next();

    std::string text_;
    size_t position_ = 0;
    bool has_next_ = false;
    InputEvent next_;
    std::array<platform::JoystickReading, kJoystickCount> joysticks_{};
};

// Reads a file (at most kMaxInputFileSize bytes) into `text`; false with `error` set.
bool read_input_file(const std::string& path, std::string& text, std::string& error);

} // namespace qelmar::input
