// `--record`: what the player does, written in the input-file format as it happens, so that the
// session replays headless frame step for frame step.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "input/geometry.h"
#include "input/input_file.h"

namespace qelmar::input {

class Recorder {
  public:
    // Creates (or empties) the file; nullptr with `error` set when it cannot.
    static std::unique_ptr<Recorder> open(const std::string& path, std::string& error);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void write(const InputEvent& event);
    // Window 0's mouse position at the snapshot of frame step `frame`: a move when the mouse
    // moved or the position changed. The first position without a move is where the session
    // began: it goes to frame 0, which places the cursor without a move.
    void mouse(uint64_t frame, Point position, bool moved);
    // A joystick's reading at the poll of frame step `frame`: what changed since the last one.
    void joystick(uint64_t frame, int joystick, const platform::JoystickReading& reading);
    // Hands what was written to the file; once per frame step, so that a crash loses little
    // (held back until the starting position is known).
    void flush();

  private:
    Recorder(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
    void fail();

    static constexpr std::string_view kHeader = "# qelmar input recording: FRAME EVENT ARGS\n";

    std::FILE* file_;
    std::string path_;
    std::string pending_; // written, not yet in the file
    bool placed_ = false; // the starting position is known
    bool failed_ = false;
    // What a replay has at this point.
    Point mouse_;
    std::array<platform::JoystickReading, kJoystickCount> joysticks_{};
};

} // namespace qelmar::input
