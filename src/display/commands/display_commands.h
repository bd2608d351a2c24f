// The display's commands and system variables, the window procedure of the game windows (what
// happens when the window system reports an event), and the composition and presentation stages
// of the frame step.
#pragma once

#include "script/runtime.h"

namespace qelmar {
class Engine;
}

namespace qelmar::display {

void bind_display(script::CommandTable& table, script::SystemVariables& variables);
// WINDOW, WINDOWHIDE, WINDOWGET and SCREEN (part of bind_display).
void bind_window_commands(script::CommandTable& table);

// Handles every waiting window-system event, then updates the pause state.
void pump_events(Engine& e);
// Handles the waiting close requests alone and leaves the other events waiting (while a script
// runs without yielding).
void pump_close_events(Engine& e);
// The engine pauses while the main window is inactive (unless it keeps running in the
// background); the running play clocks do not count the pause.
void update_pause(Engine& e);
// Sets the quit flag and closes the main window, which ends the main loop.
void request_close(Engine& e);

// Composes the changed areas of the layer set of every shown window. Returns 0, or -1 after a
// report.
int compose_windows(Engine& e);
// Presents every window whose picture changed (or blackens one that lost its picture), then
// resets the change state of all layers.
void present_windows(Engine& e);

} // namespace qelmar::display
