// The engine shell: start-up, the main loop and the frame step, shutdown.
#pragma once

#include <filesystem>

#include "app/options.h"

namespace qelmar {
class Engine;
}

namespace qelmar::app {

// Runs a game from its command line; returns the process exit status.
int run_game(const Options& options);
// Prints the command codes (and default names) that no subsystem handles yet, one a line.
void print_unbound_commands();

// Takes `game` (a folder) as the game folder: the engine's paths and the file lookup's base.
// `executable` is the packed executable that carries the game, if any (its path names the
// instance).
void set_game_folder(Engine& e, const std::filesystem::path& game,
                     const std::filesystem::path& executable = {});

// Start-up routine: 0 when the engine may enter the main loop.
int startup(Engine& e);
// Alternates event handling with frame steps until the main window is gone.
void main_loop(Engine& e);
// One frame step; non-zero when the engine is to end.
int frame_step(Engine& e);
// What each main-loop iteration runs while the engine goes on: the input snapshot, then a frame
// step (its result).
int run_frame(Engine& e);
// Handles every waiting window-system event, after turning a stop signal into the quit flag; the
// scripted input due by the next frame step comes first.
void pump_events(Engine& e);
// SIGINT or SIGTERM has arrived: the quit flag is set, and the run ends as when the engine ends
// itself (the variable dump is written).
void notice_stop_signal(Engine& e);
void shutdown(Engine& e);

// Binds every subsystem's commands and system variables into the engine's tables, and the
// hooks through which the script core reaches the window system.
void bind_subsystems(Engine& e);

// Exit status of a finished run: 1 after a fatal report or a failed start-up step, 2 when the
// variable dump could not be written, else 0.
int exit_status(const Engine& e);

} // namespace qelmar::app
