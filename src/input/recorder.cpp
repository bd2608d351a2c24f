#include "input/recorder.h"

#include <algorithm>

namespace qelmar::input {

std::unique_ptr<Recorder> Recorder::open(const std::string& path, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        error = "cannot create the file";
        return nullptr;
    }
    std::unique_ptr<Recorder> r(new Recorder(file, path));
    if (std::fputs("# qelmar input recording: FRAME EVENT ARGS\n", file) < 0) r->fail();
    return r;
}

Recorder::~Recorder() {
    flush();
    std::fclose(file_);
}

void Recorder::fail() {
    if (!failed_)
        std::fprintf(stderr, "qelmar: cannot write the recording '%s'; recording stops\n",
                     path_.c_str());
    failed_ = true;
}

void Recorder::write(const InputEvent& event) {
    if (failed_) return;
    std::string line = format_input_line(event) + "\n";
    if (std::fputs(line.c_str(), file_) < 0) fail();
}

void Recorder::mouse(uint64_t frame, Point position, bool moved) {
    // Input files bound positions (only an extreme scale could reach the bound).
    position.x = std::clamp(position.x, -kMaxCoordinate, kMaxCoordinate);
    position.y = std::clamp(position.y, -kMaxCoordinate, kMaxCoordinate);
    if (!moved && position == mouse_) return;
    mouse_ = position;
    InputEvent e;
    e.frame = frame;
    e.type = EventType::MouseMove;
    e.x = position.x;
    e.y = position.y;
    write(e);
}

void Recorder::joystick(uint64_t frame, int j, const platform::JoystickReading& reading) {
    platform::JoystickReading& known = joysticks_[size_t(j)];
    InputEvent e;
    e.frame = frame;
    e.joystick = j;
    e.type = EventType::JoyAxis;
    for (bool y_axis : {false, true}) {
        uint32_t value = y_axis ? reading.y : reading.x;
        if (value == (y_axis ? known.y : known.x)) continue;
        e.y_axis = y_axis;
        e.value = value;
        write(e);
    }
    e.type = EventType::JoyButton;
    for (int b = 0; b < kJoystickButtons; ++b) {
        uint32_t bit = 1u << b;
        if ((reading.buttons ^ known.buttons) & bit) {
            e.button = b + 1;
            e.down = (reading.buttons & bit) != 0;
            write(e);
        }
    }
    known = reading;
}

void Recorder::flush() {
    if (!failed_ && std::fflush(file_) != 0) fail();
}

} // namespace qelmar::input
