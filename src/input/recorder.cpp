/*
 * Turns the player's actions into input-file lines collected in pending_, and writes them to the
 * file on flush. The buffer starts with the header; the starting mouse position is later inserted
 * after the header at frame 0, and nothing reaches the file until placed_ is set. mouse_ and
 * joysticks_ hold what a replay would have, so only changes produce events. After a write failure,
 * further recording is dropped and the message is printed once.
 */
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
    r->pending_ = kHeader;
    return r;
}

Recorder::~Recorder() {
    // Forcing placed_ lets held-back lines reach the file even if no mouse position ever arrived.
    placed_ = true;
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
    if (!failed_) pending_ += format_input_line(event) + "\n";
}

void Recorder::mouse(uint64_t frame, Point position, bool moved) {
    // Input files bound positions (only an extreme scale could reach the bound).
    position.x = std::clamp(position.x, -kMaxCoordinate, kMaxCoordinate);
    position.y = std::clamp(position.y, -kMaxCoordinate, kMaxCoordinate);
    InputEvent e;
    e.frame = frame;
    e.type = EventType::MouseMove;
    e.x = position.x;
    e.y = position.y;
    // For example, with "3 key-down 65" already pending and a start at 100 200, the result is the
    // header, then "0 mouse-move 100 200", then the key line.
    if (!placed_ && !moved) {
        // Where the mouse was when the session began (no move): frame 0, ahead of every event.
        e.frame = 0;
        pending_.insert(kHeader.size(), format_input_line(e) + "\n");
    } else if (moved || position != mouse_) {
        write(e);
    }
    placed_ = true;
    mouse_ = position;
}

void Recorder::joystick(uint64_t frame, int j, const platform::JoystickReading& reading) {
    platform::JoystickReading& known = joysticks_[size_t(j)];
    InputEvent e;
    e.frame = frame;
    e.joystick = j;
    e.type = EventType::JoyAxis;
    for (bool y_axis : {false, true}) {
        uint32_t value = y_axis ? reading.y : reading.x;
        // joysticks_ starts zeroed, so the first non-zero axis value is recorded.
        if (value == (y_axis ? known.y : known.x)) continue;
        e.y_axis = y_axis;
        e.value = value;
        write(e);
    }
    e.type = EventType::JoyButton;
    for (int b = 0; b < kJoystickButtons; ++b) {
        uint32_t bit = 1u << b;
        // Each changed bit becomes its own event, with button numbered from 1 as the file format
        // expects.
        if ((reading.buttons ^ known.buttons) & bit) {
            e.button = b + 1;
            e.down = (reading.buttons & bit) != 0;
            write(e);
        }
    }
    known = reading;
}

void Recorder::flush() {
    // Nothing is written until the starting position is known, so it can still be inserted after
    // the header.
    if (failed_ || !placed_ || pending_.empty()) return;
    if (std::fwrite(pending_.data(), 1, pending_.size(), file_) != pending_.size() ||
        std::fflush(file_) != 0)
        fail();
    // The buffer is cleared after a failure too, and write adds nothing more once failed_ is set.
    pending_.clear();
}

} // namespace qelmar::input
