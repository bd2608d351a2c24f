// The input's command and system variables, and its part of start-up, the main loop and the
// frame step.
#pragma once

#include <string>

#include "script/runtime.h"

namespace qelmar {
class Engine;
}

namespace qelmar::input {

void bind_input(script::CommandTable& table, script::SystemVariables& variables);

// `--input` and `--record`: reads the scripted events and creates the recording. False with
// `error` set (naming the file, and the line of a malformed event).
bool open_input_files(Engine& e, std::string& error);
// Start-up: whether joysticks can be read, and how many.
void start_joysticks(Engine& e);

// Main loop, before each frame step: the input snapshot.
void take_snapshot(Engine& e);
// Before window events are handled: the scripted events due by the next frame step join them.
void post_scripted_events(Engine& e);

// Frame step: counters and press counts from the snapshot, the joysticks, cursor auto-hide.
void update(Engine& e);

} // namespace qelmar::input
