// The display's commands and system variables, and the window procedure of the game windows:
// what happens when the window system reports an event.
#pragma once

#include "script/runtime.h"

namespace qelmar {
class Engine;
}

namespace qelmar::display {

void bind_display(script::CommandTable& table, script::SystemVariables& variables);

// Handles every waiting window-system event.
void pump_events(Engine& e);
// Handles the waiting close requests alone and leaves the other events waiting (while a script
// runs without yielding).
void pump_close_events(Engine& e);
// Sets the quit flag and closes the main window, which ends the main loop.
void request_close(Engine& e);
// Shows each window's picture in its present size.
void present_windows(Engine& e);

} // namespace qelmar::display
