// `--record`: what the player does, written in the input-file format as it happens, so that the
// session replays headless frame step for frame step.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>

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
    // moved or the position changed.
    void mouse(uint64_t frame, Point position, bool moved);
    // A joystick's reading at the poll of frame step `frame`: what changed since the last one.
    void joystick(uint64_t frame, int joystick, const platform::JoystickReading& reading);
    // Hands what was written to the file; once per frame step, so that a crash loses little.
    void flush();

  private:
    Recorder(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
    void fail();

    std::FILE* file_;
    std::string path_;
    bool failed_ = false;
    // What a replay has at this point.
    Point mouse_;
    std::array<platform::JoystickReading, kJoystickCount> joysticks_{};
};

} // namespace qelmar::input
