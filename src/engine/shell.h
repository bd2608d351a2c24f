// The engine shell's own state: counters of the main loop, paths, modes, machine facts.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/instance_lock.h"
#include "platform/stop_signals.h"
#include "platform/window.h"

namespace qelmar::engine {

struct PopupRequest {
    uint8_t menu = 0; // 0: none
    int x = 0, y = 0;
};

struct Shell {
    bool step_suspended = false;
    uint8_t restart_at_exit = 0;
    uint64_t loop_counter = 0;
    uint8_t redraw_all_countdown = 0;
    bool skip_draw = false;
    bool first_frame = false;
    PopupRequest popup;
    // The four play clocks: elapsed time is now - base while running, stop - base when stopped.
    std::array<uint32_t, 4> play_clock_base{};
    std::array<uint32_t, 4> play_clock_stop{};
    std::array<bool, 4> play_clock_running{true, true, true, true};
    platform::LocalTime start_time;
    uint64_t frames_done = 0; // frame steps completed (for --frames)

    platform::DesktopInfo desktop;
    int processor_count = 1;
    int worker_count = 1;
    int os_version = 0;
    // Texture size limits from the main window's size (or the settings file).
    int32_t texture_width_limit = 0, texture_height_limit = 0;

    // Arguments 0 to 8 (missing ones empty) and the count after the program path.
    std::array<std::string, 9> arguments;
    int argument_count = 0;

    // Packed-executable and release mode belong to the file lookup (`Files`).
    bool screensaver = false;
    // A Windows executable whose resource "QM_BIN" 148 is missing or larger than 4 bytes.
    bool executable_resource_missing = false;
    bool working_folder_not_writable = false;
    // A start-up step failed with a message of its own: the run ends with exit status 1.
    bool startup_error = false;
    // The file of --dump-vars could not be written: exit status 2 unless the run failed.
    bool variable_dump_failed = false;

    // The instance locks: the executable's until start-up has taken the folder's.
    std::unique_ptr<platform::InstanceLock> executable_lock;
    std::unique_ptr<platform::InstanceLock> folder_lock;
    // SIGINT and SIGTERM set the quit flag while the engine runs as a program.
    std::unique_ptr<platform::StopSignals> stop_signals;
};

// Paths in the engine's form (Shift-JIS, backslashes) and the real game folder.
struct Paths {
    std::filesystem::path game_folder; // absolute, on disk
    std::string module_path;           // lower-cased
    std::string executable_folder;     // the game folder, lower-cased, ending in "\"
    std::string instance_name;         // module path with ":" for "\"; names the window class
    std::string folder_instance_name;  // executable folder likewise
    std::string appdata_folder;        // no trailing "\"
    std::string documents_folder;
};

} // namespace qelmar::engine
